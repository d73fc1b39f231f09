/*
 * Finds the UTC bounds of a production day, either for a date or for an instant. production_day_at
 * only works out the date and leaves the bounds to production_day, so both use the same first
 * shift start.
 */
#include "factory/production_day.hpp"

#include <algorithm>

namespace lc::factory {
namespace {

// Minutes of the day the earliest shift starts at; midnight without shifts.
int first_start_min(const ShiftTimetable &t) {
  if (t.shifts.empty())
    return 0;
  return std::min_element(t.shifts.begin(), t.shifts.end(),
                          [](const ShiftDef &a, const ShiftDef &b) {
                            return a.start_min < b.start_min;
                          })
      ->start_min;
}

} // namespace

ProductionDay production_day(const ShiftTimetable &t, const TimeZone &zone,
                             CivilDate date) {
  const std::int64_t offset = first_start_min(t) * kMinuteMs;
  const std::int64_t day = days_from_civil(date);
  // Each bound is converted from local time by itself, so a day with a clock change may last 23 or
  // 25 hours.
  return {date, zone.utc_from_local(day * kDayMs + offset),
          zone.utc_from_local((day + 1) * kDayMs + offset)};
}

ProductionDay production_day_at(const ShiftTimetable &t, const TimeZone &zone,
                                std::int64_t utc_ms) {
  // With a first start at 06:00, 05:30 becomes 23:30 of the day before and so gets the earlier
  // date.
  const std::int64_t local =
      zone.local_ms(utc_ms) - first_start_min(t) * kMinuteMs;
  return production_day(t, zone,
                        civil_from_days(floor_to(local, kDayMs) / kDayMs));
}

} // namespace lc::factory
