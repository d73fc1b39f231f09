/*
 * Checks which date a production day carries and when it starts and ends, both from an instant
 * (production_day_at) and from a date (production_day). The timetables come from
 * parse_shift_timetable, and the expected bounds are written in UTC.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "factory/production_day.hpp"

using namespace lc;
using namespace lc::factory;

TEST(ProductionDay, RunsFromTheFirstShiftToTheSameTimeNextDay) {
  const TimeZone ist = *TimeZone::load("Asia/Kolkata");
  const ShiftTimetable defaults =
      parse_shift_timetable(nlohmann::json::object());
  // The first listed shift starts at 20:00 and the second at 07:30, which is 02:00 UTC, so taking
  // the first entry would give a wrong start.
  const ShiftTimetable late = parse_shift_timetable(
      nlohmann::json{{"shifts",
                      {{{"start_time", "20:00"}, {"end_time", "04:00"}},
                       {{"start_time", "07:30"}, {"end_time", "15:30"}}}}});
  struct Case {
    const char *what;
    const ShiftTimetable *t;
    const char *at;
    const char *date, *start, *end;
  } cases[] = {
      {"a morning at 06:00 IST", &defaults, "2026-12-15T01:00:00Z",
       "2026-12-15", "2026-12-15T00:30:00Z", "2026-12-16T00:30:00Z"},
      {"the night shift's small hours belong to the day before", &defaults,
       "2026-12-15T00:00:00Z", "2026-12-14", "2026-12-14T00:30:00Z",
       "2026-12-15T00:30:00Z"},
      {"the earliest start, not the first listed", &late,
       "2026-12-15T03:00:00Z", "2026-12-15", "2026-12-15T02:00:00Z",
       "2026-12-16T02:00:00Z"},
  };
  // In the second case 00:00 UTC is 05:30 IST, before the 06:00 start, so the day is still the
  // 14th.
  for (const Case &c : cases) {
    const ProductionDay d = production_day_at(*c.t, ist, *parse_rfc3339(c.at));
    EXPECT_EQ(day_key(d.date), c.date) << c.what;
    EXPECT_EQ(d.start_ms, *parse_rfc3339(c.start)) << c.what;
    EXPECT_EQ(d.end_ms, *parse_rfc3339(c.end)) << c.what;
  }
}

TEST(ProductionDay, FollowsTheWallClockAcrossADaylightChange) {
  const TimeZone london = *TimeZone::load("Europe/London");
  const ShiftTimetable defaults =
      parse_shift_timetable(nlohmann::json::object());
  // 29 March 2026: clocks go forward at 01:00, so the day is 23 hours long.
  const ProductionDay d =
      production_day(defaults, london, *parse_day_key("2026-03-28"));
  // 06:00 is the same as UTC on the 28th but 05:00 UTC on the 29th; adding a fixed 24 hours would
  // end the day an hour late.
  EXPECT_EQ(d.start_ms, *parse_rfc3339("2026-03-28T06:00:00Z"));
  EXPECT_EQ(d.end_ms, *parse_rfc3339("2026-03-29T05:00:00Z"));
}
