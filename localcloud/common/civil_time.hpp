#pragma once
// Calendar days and day keys for epoch milliseconds (ISO texts:
// common/clock.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.hpp"

namespace lc {

struct CivilDate {
  int year;
  unsigned month; // 1..12
  unsigned day;   // 1..31
};

std::int64_t days_from_civil(CivilDate d);
CivilDate civil_from_days(std::int64_t days);
// "YYYY-MM-DD" into a date; none when malformed or not a real day.
std::optional<CivilDate> parse_day_key(std::string_view text);
std::string day_key(CivilDate d);

constexpr std::int64_t kSecondMs = 1000;
constexpr std::int64_t kMinuteMs = 60 * kSecondMs;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;

constexpr std::int64_t floor_to(std::int64_t ms, std::int64_t step) {
  std::int64_t r = ms % step;
  return r < 0 ? ms - r - step : ms - r;
}

} // namespace lc
