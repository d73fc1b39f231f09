/*
 * Checks day keys, time zone conversion and shift lookup against fixed instants. The shift test
 * builds on the other two: a UTC instant is turned into local time by the zone and then placed in
 * a timetable, either the defaults or one with a stated no-shift block.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/civil_time.hpp"
#include "sim/shift_calendar.hpp"
#include "sim/time_zone.hpp"

using namespace lc::sim;

TEST(CivilTime, DayKeysAreRealDays) {
  EXPECT_EQ(day_key(civil_from_days(days_from_civil({2026, 12, 15}))),
            "2026-12-15");
  EXPECT_EQ(days_from_civil({1970, 1, 1}), 0);
  EXPECT_TRUE(parse_day_key("2028-02-29"));
  for (const char *bad :
       {"", "2026-02-30", "2026-12-1", "2026/12/15", "2026-12-15T00"})
    EXPECT_FALSE(parse_day_key(bad)) << bad;
}

TEST(TimeZone, ReadsOffsetsAndResolvesSkippedAndRepeatedWallTimes) {
  auto kolkata = TimeZone::load("Asia/Kolkata");
  ASSERT_TRUE(kolkata);
  // India is 5 h 30 min ahead of UTC, so the offset is positive: 19,800,000 ms.
  EXPECT_EQ(kolkata->offset_ms_at(*lc::parse_rfc3339("2026-12-15T00:00:00Z")),
            5 * kHourMs + 30 * kMinuteMs);

  auto london = TimeZone::load("Europe/London");
  ASSERT_TRUE(london);
  // 2026-03-29 01:00 local does not exist (clocks go 01:00 -> 02:00): the first
  // instant after the jump.
  const std::int64_t skipped =
      days_from_civil({2026, 3, 29}) * kDayMs + 90 * kMinuteMs;
  // The 90 minutes name 01:30, inside the skipped hour; the answer is the jump itself, 01:00Z.
  EXPECT_EQ(london->utc_from_local(skipped),
            *lc::parse_rfc3339("2026-03-29T01:00:00Z"));
  // 2026-10-25 01:30 local happens twice: the earlier one.
  const std::int64_t repeated =
      days_from_civil({2026, 10, 25}) * kDayMs + 90 * kMinuteMs;
  // The first 01:30 is still on summer time, one hour ahead, hence 00:30Z; the second would be
  // 01:30Z.
  EXPECT_EQ(london->utc_from_local(repeated),
            *lc::parse_rfc3339("2026-10-25T00:30:00Z"));

  // Names shaped like file paths, unknown zones and the empty name give no zone.
  for (const char *bad : {"../etc/passwd", "Asia/../../etc", "/etc/passwd",
                          "Nowhere/City", "Etc//UTC", ""})
    EXPECT_FALSE(TimeZone::load(bad)) << bad;
}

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
  auto b = current_shift(
      defaults, zone,
      *lc::parse_rfc3339("2026-12-15T08:30:00Z")); // 14:00 IST exactly
  ASSERT_TRUE(b);
  // A shift's start belongs to it, so 14:00 exactly is already B.
  EXPECT_EQ(b->name, "B");
  EXPECT_EQ(b->timing, "2:00 PM\u201310:00 PM");

  const ShiftTimetable two = parse_shift_timetable(nlohmann::json{
      {"shifts",
       {{{"start_time", "06:00"}, {"end_time", "14:00"}},
        {{"start_time", "14:00"}, {"end_time", "22:00"}}}},
      {"no_shift_periods", {{{"start_time", "22:00"}, {"end_time", "06:00"}}}},
      {"shift_count", 2}});
  EXPECT_FALSE(current_shift(
      two, zone, *lc::parse_rfc3339("2026-12-15T17:30:00Z"))); // 23:00 IST
  EXPECT_EQ(clock_minutes("6:30 PM"), 390);
  // An hour past 23 is held at 23 and the minutes are kept: 1390.
  EXPECT_EQ(clock_minutes("25:10"), 23 * 60 + 10);
  EXPECT_FALSE(clock_minutes("noon"));
}
