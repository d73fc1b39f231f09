#pragma once
// The month-against-month performance summary: each machine's daily totals
// from its minute rows and roll events, and one calendar month of them added
// up into the fleet averages and the top workers and machines.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/time_zone.hpp"
#include "history/history_db.hpp"

namespace lc::functions {

struct WorkerMinutes {
  std::int64_t power_on = 0;
  std::int64_t run = 0;
};

// One machine over one factory-local day. A minute counts as powered on when
// the machine was switched on and reachable; minutes nobody could see count
// in neither clock.
struct MachineDay {
  std::int64_t day_start_ms = 0;
  std::int64_t power_on_minutes = 0;
  std::int64_t run_minutes = 0;
  int completed_rolls = 0;
  std::map<int, WorkerMinutes> workers; // by worker id, while signed in
};

struct SummaryMachine {
  std::string gateway;
  std::string node;
  std::string name;
};

// The factory-local days that start in [from, to), with their totals.
std::vector<MachineDay> machine_days(const history::HistoryDb &history,
                                     const SummaryMachine &machine,
                                     const TimeZone &zone, std::int64_t from_ms,
                                     std::int64_t to_ms);

struct CalendarMonth {
  std::int64_t start_ms = 0; // factory-local midnight of its first day
  std::int64_t end_ms = 0;   // of the next month's first day
  std::string label;         // "November 2026"
};

// The calendar month `back` months before the one holding `now_ms`.
CalendarMonth month_before(const TimeZone &zone, std::int64_t now_ms, int back);

// The month's answer, from every machine's days in it. `limited` marks a
// month the history does not fully cover.
nlohmann::json month_summary(const CalendarMonth &month, bool limited,
                             const std::vector<SummaryMachine> &machines,
                             const std::vector<std::vector<MachineDay>> &days,
                             const std::map<int, std::string> &worker_names);

} // namespace lc::functions
