#pragma once
// The order's headline figures, as the progress document carries them and
// the page words them: percent, rolls needed and the due status.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace lc::orders {

// Made / target × 100 to one decimal; 99.9 while anything is left, however
// close; none without a positive target.
std::optional<double> order_percent(double target_g, double made_g);
// Rolls of the weighed roll's weight it takes to make the target (rounded up).
std::int64_t rolls_needed(std::int64_t target_g, std::int64_t sample_g);

// {date, days_left, status}: "behind" once the due day has passed, "at_risk"
// when the pace estimate ends after it, else "on_track". Days are factory
// days (days since the epoch of the factory's calendar); null without a due
// date.
nlohmann::json due_figures(const nlohmann::json &due_date, std::int64_t today,
                           std::optional<std::int64_t> at_pace_day);

} // namespace lc::orders
