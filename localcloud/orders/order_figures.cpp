/*
 * Works out an order's percent, roll count and due status with plain arithmetic on the arguments,
 * keeping nothing between calls.
 */
#include "orders/order_figures.hpp"

#include <cmath>

#include "common/civil_time.hpp"

namespace lc::orders {

std::optional<double> order_percent(double target_g, double made_g) {
  if (!(target_g > 0))
    return std::nullopt;
  const double made = made_g > 0 ? made_g : 0;
  // Rounding alone would call 999.6 g of 1,000 g 100 percent, so the next line holds it at 99.9;
  // 1,500 g gives 150.
  const double pct = std::round(made / target_g * 1000) / 10;
  return made < target_g && pct >= 100 ? 99.9 : pct;
}

std::int64_t rolls_needed(std::int64_t target_g, std::int64_t sample_g) {
  if (target_g <= 0 || sample_g <= 0)
    return 0;
  // 10,000 g in rolls of 3,000 g: 12,999 / 3,000 gives 4.
  return (target_g + sample_g - 1) / sample_g;
}

nlohmann::json due_figures(const nlohmann::json &due_date, std::int64_t today,
                           std::optional<std::int64_t> at_pace_day) {
  if (!due_date.is_string())
    return nullptr;
  const auto day = parse_day_key(due_date.get<std::string>());
  if (!day)
    return nullptr;
  const std::int64_t due = days_from_civil(*day);
  // The due day itself is not yet behind.
  const char *status = today > due                         ? "behind"
                       : at_pace_day && *at_pace_day > due ? "at_risk"
                                                           : "on_track";
  return {{"date", due_date}, {"days_left", due - today}, {"status", status}};
}

} // namespace lc::orders
