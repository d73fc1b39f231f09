#pragma once
// A production day: from the start of the day's first shift to the same wall
// time of the next day, so a night shift that ends next morning stays with the
// day it started on.
#include <cstdint>
#include <optional>

#include "common/civil_time.hpp"
#include "common/time_zone.hpp"
#include "factory/shift_calendar.hpp"

namespace lc::factory {

struct ProductionDay {
  CivilDate date;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

ProductionDay production_day(const ShiftTimetable &t, const TimeZone &zone,
                             CivilDate date);
// The production day holding the instant.
ProductionDay production_day_at(const ShiftTimetable &t, const TimeZone &zone,
                                std::int64_t utc_ms);

} // namespace lc::factory
