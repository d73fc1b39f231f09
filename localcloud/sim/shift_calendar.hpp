#pragma once
// The factory's shift timetable: wall-clock shifts in the factory zone,
// possibly crossing midnight, with optional no-shift blocks.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/civil_time.hpp"
#include "sim/time_zone.hpp"

namespace lc::sim {

struct ShiftDef {
  std::string name;  // "A", "B", "C" by position
  std::string label; // stored label, else name + " Shift"
  int startMin = 0;
  int endMin = 0;
};

struct ShiftTimetable {
  std::vector<ShiftDef> shifts;
  std::vector<std::pair<int, int>> noShift; // minutes of day
  std::string timezone = "Asia/Kolkata";
};

struct ShiftOccurrence {
  int index;
  std::string name;
  std::string label;
  std::string timing; // "6:00 AM–2:00 PM"
  std::int64_t startMs;
  std::int64_t endMs;
};

// "H:MM" / "HH:MM" (optionally ":SS" and anything after) into minutes of the
// day; clamps the hour to 0..23 and the minute to 0..59 like the front end
// does.
std::optional<int> clockMinutes(const std::string &text);
std::string clockText12(int minutes);

// Reads the stored timetable (`shifts`, `shift_count`, `no_shift_periods`,
// `timezone`); a document without shifts gives the three default shifts.
ShiftTimetable parseShiftTimetable(const nlohmann::json &doc);

std::optional<ShiftOccurrence> occurrenceOn(const ShiftTimetable &t,
                                            const TimeZone &zone,
                                            std::size_t index, CivilDate date);
std::vector<ShiftOccurrence>
occurrencesOn(const ShiftTimetable &t, const TimeZone &zone, CivilDate date);
// The occurrence holding the instant, outside the no-shift blocks.
std::optional<ShiftOccurrence>
currentShift(const ShiftTimetable &t, const TimeZone &zone, std::int64_t nowMs);
CivilDate zonedDate(const TimeZone &zone, std::int64_t utcMs);

} // namespace lc::sim
