/*
 * Checks day keys, zone offsets and the turning of wall times into instants against fixed dates.
 * The helper at reads an expected instant from text and wall builds the local side in
 * milliseconds, so both ends of a conversion compare as plain integers. Names other than UTC are
 * loaded from the system's zone files, so these cases need the files on the machine that runs
 * them.
 */
#include <gtest/gtest.h>

#include "common/civil_time.hpp"
#include "common/clock.hpp"
#include "common/time_zone.hpp"

using namespace lc;

namespace {

// Meant for literals known to parse, since the result is dereferenced unchecked.
std::int64_t at(const char *rfc3339) { return *parse_rfc3339(rfc3339); }

// A wall time as epoch milliseconds of the local calendar.
std::int64_t wall(CivilDate date, int hour, int minute) {
  // No zone takes part: 02:30 on 1970-01-02 is 86400000 + 7200000 + 1800000 = 95400000, whichever
  // zone a case pairs it with.
  return days_from_civil(date) * kDayMs + hour * kHourMs + minute * kMinuteMs;
}

} // namespace

TEST(CivilTime, DayKeysAreRealDays) {
  EXPECT_EQ(day_key(civil_from_days(days_from_civil({2026, 12, 15}))),
            "2026-12-15");
  EXPECT_EQ(days_from_civil({1970, 1, 1}), 0);
  // 2028 is a leap year, so this day exists, while 2026-02-30 below has the right form but names
  // no day.
  EXPECT_TRUE(parse_day_key("2028-02-29"));
  for (const char *bad :
       {"", "2026-02-30", "2026-12-1", "2026/12/15", "2026-12-15T00"})
    EXPECT_FALSE(parse_day_key(bad)) << bad;
}

TEST(TimeZone, ReadsOffsetsPastTheLastListedChange) {
  struct Case {
    const char *zone;
    const char *instant;
    std::int64_t offset;
  };
  const Case cases[] = {
      {kDemoZone, "2026-12-15T00:00:00Z", 5 * kHourMs + 30 * kMinuteMs},
      {"Asia/Kolkata", "1990-06-01T00:00:00Z", 5 * kHourMs + 30 * kMinuteMs},
      // Past the changes a zone file lists, its closing rule decides.
      {"Europe/Berlin", "2040-07-01T12:00:00Z", 2 * kHourMs},
      {"Europe/Berlin", "2040-12-01T12:00:00Z", kHourMs},
      {"Europe/Berlin", "2026-07-01T12:00:00Z", 2 * kHourMs},
      {"America/New_York", "2045-07-04T12:00:00Z", -4 * kHourMs},
      {"UTC", "2040-07-01T12:00:00Z", 0},
  };
  for (const Case &c : cases) {
    const auto zone = TimeZone::load(c.zone);
    // ASSERT ends the test here, because the lines below dereference the optional.
    ASSERT_TRUE(zone) << c.zone;
    EXPECT_EQ(zone->name(), c.zone);
    EXPECT_EQ(zone->offset_ms_at(at(c.instant)), c.offset)
        << c.zone << " " << c.instant;
    // New York's offset of -4 hours, for example, turns 12:00 UTC into 08:00 local.
    EXPECT_EQ(zone->local_ms(at(c.instant)), at(c.instant) + c.offset);
  }
  EXPECT_EQ(TimeZone::utc().offset_ms_at(at("2040-07-01T12:00:00Z")), 0);
}

TEST(TimeZone, ResolvesSkippedAndRepeatedWallTimes) {
  struct Case {
    const char *zone;
    std::int64_t local;
    const char *instant;
  };
  const Case cases[] = {
      // Clocks go 02:00 -> 03:00: 02:30 does not exist, the first instant
      // after the jump (03:00 CEST).
      {"Europe/Berlin", wall({2026, 3, 29}, 2, 30), "2026-03-29T01:00:00Z"},
      {"Europe/London", wall({2026, 3, 29}, 1, 30), "2026-03-29T01:00:00Z"},
      // Clocks go 03:00 -> 02:00: 02:30 happens twice, the earlier one (CEST).
      {"Europe/Berlin", wall({2026, 10, 25}, 2, 30), "2026-10-25T00:30:00Z"},
      {"Europe/London", wall({2026, 10, 25}, 1, 30), "2026-10-25T00:30:00Z"},
      // Around the changes, and with the milliseconds kept.
      {"Europe/Berlin", wall({2026, 3, 29}, 1, 59), "2026-03-29T00:59:00Z"},
      {"Europe/Berlin", wall({2026, 3, 29}, 3, 0), "2026-03-29T01:00:00Z"},
      {"Europe/Berlin", wall({2026, 10, 25}, 3, 0), "2026-10-25T02:00:00Z"},
      {"Europe/Berlin", wall({2040, 7, 1}, 8, 0) + 250,
       "2040-07-01T06:00:00.250Z"},
      {kDemoZone, wall({2026, 12, 15}, 6, 0), "2026-12-15T00:30:00Z"},
  };
  for (const Case &c : cases) {
    const auto zone = TimeZone::load(c.zone);
    ASSERT_TRUE(zone) << c.zone;
    EXPECT_EQ(zone->utc_from_local(c.local), at(c.instant))
        << c.zone << " " << c.instant;
  }
  // The repeated 02:30 is both instants an hour apart: each reads back as it.
  const auto berlin = *TimeZone::load("Europe/Berlin");
  const std::int64_t repeated = wall({2026, 10, 25}, 2, 30);
  // 00:30 UTC plus two hours and 01:30 UTC plus one hour both read 02:30, so going back from local
  // time has to pick one.
  EXPECT_EQ(berlin.local_ms(at("2026-10-25T00:30:00Z")), repeated);
  EXPECT_EQ(berlin.local_ms(at("2026-10-25T01:30:00Z")), repeated);
  // Nothing reads back as the skipped 02:30: the jump lands on 03:00.
  EXPECT_EQ(berlin.local_ms(at("2026-03-29T01:00:00Z")),
            wall({2026, 3, 29}, 3, 0));
}

TEST(TimeZone, RefusesUnknownAndMalformedNames) {
  // The names fail at different steps: a leading, doubled or trailing slash, a dot, a colon or a
  // space breaks the shape; "Europe" and "localtime" have no slash; "Nowhere/City" gets past both
  // checks and fails for want of a file.
  for (const char *bad : {"../etc/passwd", "Asia/../../etc", "/etc/passwd",
                          "Nowhere/City", "Etc//UTC", "", "Europe", "Europe/",
                          "Fixed/UTC+05:30:00", "Europe/Berlin ", "localtime"})
    EXPECT_FALSE(TimeZone::load(bad)) << bad;
  EXPECT_TRUE(is_zone_name_shape("America/Argentina/Buenos_Aires"));
  EXPECT_TRUE(is_zone_name_shape("Etc/GMT+5"));
  // The limit is 64 characters, so 65 is the shortest length refused.
  EXPECT_FALSE(is_zone_name_shape(std::string(65, 'a')));
}
