/*
 * Checks how an instant is matched to a shift and how clock text is read. Timetables from
 * parse_shift_timetable go to current_shift with a zone and a UTC instant.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/civil_time.hpp"
#include "common/time_zone.hpp"
#include "factory/shift_calendar.hpp"

using namespace lc;
using namespace lc::factory;

TEST(ShiftCalendar, FindsTheRunningShiftAcrossMidnightAndInNoShiftBlocks) {
  const TimeZone zone = *TimeZone::load("Asia/Kolkata");
  const ShiftTimetable defaults =
      parse_shift_timetable(nlohmann::json::object());
  ASSERT_EQ(defaults.shifts.size(), 3u);
  // 02:00 IST on 15 Dec is C of 14 Dec, from 22:00 IST on the 14th.
  auto c =
      current_shift(defaults, zone, *lc::parse_rfc3339("2026-12-14T20:30:00Z"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "C");
  EXPECT_EQ(c->start_ms, *lc::parse_rfc3339("2026-12-14T16:30:00Z"));
  EXPECT_EQ(c->end_ms, *lc::parse_rfc3339("2026-12-15T00:30:00Z"));
  // 14:00 is both the end of A and the start of B. B is expected, so a shift's end is exclusive
  // and its start inclusive.
  auto b = current_shift(
      defaults, zone,
      *lc::parse_rfc3339("2026-12-15T08:30:00Z")); // 14:00 IST exactly
  ASSERT_TRUE(b);
  EXPECT_EQ(b->name, "B");
  EXPECT_EQ(b->timing, "2:00 PM\u201310:00 PM");

  const ShiftTimetable two = parse_shift_timetable(nlohmann::json{
      {"shifts",
       {{{"start_time", "06:00"}, {"end_time", "14:00"}},
        {{"start_time", "14:00"}, {"end_time", "22:00"}}}},
      {"no_shift_periods", {{{"start_time", "22:00"}, {"end_time", "06:00"}}}},
      {"shift_count", 2}});
  // 23:00 is past the second shift's end and inside the block that runs over midnight.
  EXPECT_FALSE(current_shift(
      two, zone, *lc::parse_rfc3339("2026-12-15T17:30:00Z"))); // 23:00 IST
  // Text after the minutes is ignored, PM included: 6 * 60 + 30 = 390.
  EXPECT_EQ(clock_minutes("6:30 PM"), 390);
  EXPECT_EQ(clock_minutes("25:10"), 23 * 60 + 10);
  EXPECT_FALSE(clock_minutes("noon"));
}
