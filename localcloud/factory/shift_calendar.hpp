#pragma once
// The factory's shift timetable: wall-clock shifts in the factory zone,
// possibly crossing midnight, with optional no-shift blocks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/civil_time.hpp"
#include "common/time_zone.hpp"

namespace lc::factory {

struct ShiftDef {
  std::string name;  // "A", "B", "C" by position
  std::string label; // stored label, else name + " Shift"
  int start_min = 0;
  int end_min = 0;
};

struct ShiftTimetable {
  std::vector<ShiftDef> shifts;
  std::vector<std::pair<int, int>> no_shift; // minutes of day
  std::string timezone = kDemoZone;
};

struct ShiftOccurrence {
  int index;
  std::string name;
  std::string label;
  std::string timing; // "6:00 AM–2:00 PM"
  std::int64_t start_ms;
  std::int64_t end_ms;
};

// "H:MM" / "HH:MM" (optionally ":SS" and anything after) into minutes of the
// day; clamps the hour to 0..23 and the minute to 0..59 like the front end
// does.
std::optional<int> clock_minutes(const std::string &text);
std::string clock_text12(int minutes);

// Reads the stored timetable (`shifts`, `shift_count`, `no_shift_periods`,
// `timezone`); a document without shifts gives the three default shifts.
ShiftTimetable parse_shift_timetable(const nlohmann::json &doc);

std::optional<ShiftOccurrence> occurrence_on(const ShiftTimetable &t,
                                             const TimeZone &zone,
                                             std::size_t index, CivilDate date);
std::vector<ShiftOccurrence>
occurrences_on(const ShiftTimetable &t, const TimeZone &zone, CivilDate date);
// The occurrence holding the instant, outside the no-shift blocks.
std::optional<ShiftOccurrence> current_shift(const ShiftTimetable &t,
                                             const TimeZone &zone,
                                             std::int64_t now_ms);
CivilDate zoned_date(const TimeZone &zone, std::int64_t utc_ms);

} // namespace lc::factory
