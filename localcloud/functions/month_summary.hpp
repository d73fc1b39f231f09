#pragma once
// The month-against-month performance summary: one calendar month of the
// machines' daily totals added up into the fleet averages and the top workers
// and machines.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/time_zone.hpp"
#include "history/sink.hpp"

namespace lc::functions {

struct SummaryMachine {
  std::string gateway;
  std::string node;
  std::string name;
};

struct CalendarMonth {
  std::int64_t start_ms = 0; // factory-local midnight of its first day
  std::int64_t end_ms = 0;   // of the next month's first day
  std::string label;         // "November 2026"
};

// The calendar month `back` months before the one holding `now_ms`.
CalendarMonth month_before(const TimeZone &zone, std::int64_t now_ms, int back);

// The month's answer, from every machine's days in it. `limited` marks a
// month the history does not fully cover.
nlohmann::json
month_summary(const CalendarMonth &month, bool limited,
              const std::vector<SummaryMachine> &machines,
              const std::vector<std::vector<history::MachineDay>> &days,
              const std::map<int, std::string> &worker_names);

} // namespace lc::functions
