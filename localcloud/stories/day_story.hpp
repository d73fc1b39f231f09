#pragma once
// The story of one production day, as the dashboard's day-story strip and
// player read it: rolls against the usual, shift against shift, where the
// floor's time went, the machines and workers worth naming and what to look at
// today. Built from the simulator's history one machine at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/civil_time.hpp"
#include "common/time_zone.hpp"
#include "factory/shift_calendar.hpp"
#include "reports/report_scope.hpp"

namespace lc::stories {

struct StorySources {
  const reports::ReportSources &sources;
  std::string factory_id;
  std::vector<reports::ReportMachine> machines;
  factory::ShiftTimetable timetable;
  TimeZone zone = TimeZone::utc();
  // The first simulated instant: a day that starts before it is part counted.
  std::optional<std::int64_t> origin_ms;
};

// "factory_configs/{factory}/day_stories/{YYYY-MM-DD}".
std::string day_story_path(const std::string &factory_id, CivilDate date);

// The stories of the days before, newest first, as plain JSON: the usual rolls
// and speeds and the machine of the day's streak are read from them.
nlohmann::json build_day_story(const StorySources &s, CivilDate date,
                               std::int64_t now_ms,
                               const std::vector<nlohmann::json> &earlier);

} // namespace lc::stories
