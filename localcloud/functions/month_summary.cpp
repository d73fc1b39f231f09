/*
 * Condenses a calendar month of per-machine day records into one JSON summary with production,
 * fleet averages and the leading machines and workers. month_before() sets the month's bounds in
 * the factory's time zone; month_summary() takes them with day records already gathered, adds them
 * up per machine and has the workers added up separately. Both rankings go through one helper and
 * compare unrounded ratios, with rounding left to the output. Nothing is kept between calls.
 */
#include "functions/month_summary.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "common/civil_time.hpp"

namespace lc::functions {
namespace {
using history::MachineDay;
using nlohmann::json;

constexpr std::size_t kTopCount = 3;

// Halves round away from zero, so 93.75 becomes 93.8.
double one_decimal(double v) { return std::round(v * 10) / 10; }
double hours(std::int64_t minutes) {
  return one_decimal(static_cast<double>(minutes) / 60.0);
}
// A whole of zero gives 0 instead of a division by zero; 450 of 480 minutes gives 93.8.
double percent(std::int64_t part, std::int64_t whole) {
  return whole > 0 ? one_decimal(100.0 * static_cast<double>(part) /
                                 static_cast<double>(whole))
                   : 0.0;
}

// Goes through the zone for each date, so the start and end of a month may have different UTC
// offsets when the clocks change in between.
std::int64_t local_midnight(const TimeZone &zone, CivilDate d) {
  return zone.utc_from_local(days_from_civil(d) * kDayMs);
}

// A machine's sums for the month; `days_on` counts the day records with any power-on time.
struct MachineMonth {
  std::int64_t power_on = 0, run = 0;
  int rolls = 0, days_on = 0;
};

struct WorkerMonth {
  int id = 0;
  std::int64_t power_on = 0, run = 0;
  int shifts = 0;
};

// Takes the rows by value and sorts its own copy. Full ties keep their incoming order, and fewer
// than `kTopCount` rows are returned as they are.
template <class Row, class Better>
std::vector<Row> top_of(std::vector<Row> rows, Better better) {
  std::stable_sort(rows.begin(), rows.end(), better);
  if (rows.size() > kTopCount)
    rows.resize(kTopCount);
  return rows;
}

// Adds up each worker's minutes across all machines, then ranks by run time over power-on time.
json top_workers(const std::vector<std::vector<MachineDay>> &days,
                 const std::map<int, std::string> &names) {
  std::map<int, WorkerMonth> workers;
  for (const auto &machine : days)
    for (const MachineDay &d : machine)
      for (const MachineDay::Worker &minutes : d.workers) {
        WorkerMonth &w = workers[minutes.id];
        w.id = minutes.id;
        w.power_on += minutes.power_on_minutes;
        w.run += minutes.run_minutes;
      }
  // A shift worked is a factory day on which the worker was signed in.
  std::map<int, std::set<std::int64_t>> worked;
  for (const auto &machine : days)
    for (const MachineDay &d : machine)
      for (const MachineDay::Worker &minutes : d.workers)
        if (minutes.power_on_minutes > 0)
          worked[minutes.id].insert(d.day_ms);
  std::vector<WorkerMonth> rows;
  for (auto &[id, w] : workers)
    if (w.power_on > 0) {
      w.shifts = static_cast<int>(worked[id].size());
      rows.push_back(w);
    }
  json out = json::array();
  for (const WorkerMonth &w :
       top_of(rows, [](const WorkerMonth &a, const WorkerMonth &b) {
         // Ratios of 0.9012 and 0.9014 both show as 90.1 but still rank apart. Equal ratios go to
         // the worker with more power-on time.
         const double ra = static_cast<double>(a.run) / a.power_on;
         const double rb = static_cast<double>(b.run) / b.power_on;
         return ra != rb ? ra > rb : a.power_on > b.power_on;
       })) {
    // A worker without a known name stays in the ranking with a null name.
    const auto name = names.find(w.id);
    out.push_back({{"workerId", w.id},
                   {"displayName",
                    name != names.end() ? json(name->second) : json(nullptr)},
                   {"avgEfficiencyPct", percent(w.run, w.power_on)},
                   {"powerOnHours", hours(w.power_on)},
                   {"runHours", hours(w.run)},
                   {"shiftCount", w.shifts}});
  }
  return out;
}

} // namespace

// `back` counts months before the local month of `now_ms`: 0 is the current one, 1 the one before.
CalendarMonth month_before(const TimeZone &zone, std::int64_t now_ms,
                           int back) {
  static constexpr std::array<const char *, 12> kNames = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  const CivilDate today =
      civil_from_days(floor_to(zone.local_ms(now_ms), kDayMs) / kDayMs);
  // Months are numbered from year 0 so that subtracting crosses years by itself. March 2025 with
  // `back` 3 gives 24300 + 3 - 1 - 3 = 24299, which splits into year 2024 and remainder 11,
  // December.
  int index = today.year * 12 + static_cast<int>(today.month) - 1 - back;
  const auto first_of = [](int i) {
    return CivilDate{i / 12, static_cast<unsigned>(i % 12) + 1, 1};
  };
  const CivilDate first = first_of(index);
  // The end is the next month's first midnight, so neighbouring months meet without a gap or
  // overlap.
  return {
      local_midnight(zone, first), local_midnight(zone, first_of(index + 1)),
      std::string(kNames[first.month - 1]) + " " + std::to_string(first.year)};
}

// `days[i]` must hold the days of `machines[i]`; the machine loop stops at the shorter of the two
// lists.
json month_summary(const CalendarMonth &month, bool limited,
                   const std::vector<SummaryMachine> &machines,
                   const std::vector<std::vector<MachineDay>> &days,
                   const std::map<int, std::string> &worker_names) {
  std::int64_t power_on = 0, run = 0;
  int rolls = 0, active = 0;
  struct Ranked {
    std::size_t index;
    MachineMonth m;
  };
  std::vector<Ranked> ranked;
  // Rounding absorbs clock changes: a 31-day month with one 23-hour day lasts 30.96 days and still
  // counts as 31.
  const auto month_days = static_cast<int>(
      std::lround(static_cast<double>(month.end_ms - month.start_ms) / kDayMs));
  for (std::size_t i = 0; i < machines.size() && i < days.size(); ++i) {
    MachineMonth m;
    for (const MachineDay &d : days[i]) {
      m.power_on += d.power_on_minutes;
      m.run += d.run_minutes;
      m.rolls += d.completed_rolls;
      m.days_on += d.power_on_minutes > 0 ? 1 : 0;
    }
    // Added before the activity check, so rolls recorded without power-on time still count in the
    // factory's total.
    rolls += m.rolls;
    // Only machines with power-on time are active and ranked, so the ratios below have a nonzero
    // divisor.
    if (m.power_on <= 0)
      continue;
    ++active;
    power_on += m.power_on;
    run += m.run;
    ranked.push_back({i, m});
  }
  json top_machines = json::array();
  for (const Ranked &r : top_of(ranked, [](const Ranked &a, const Ranked &b) {
         const double ea = static_cast<double>(a.m.run) / a.m.power_on;
         const double eb = static_cast<double>(b.m.run) / b.m.power_on;
         return ea != eb ? ea > eb : a.m.rolls > b.m.rolls;
       })) {
    // `index` leads back to the machine's identity after sorting. Use is partial when even one day
    // lacks power-on time, such as 30 days on out of 31.
    const SummaryMachine &sm = machines[r.index];
    top_machines.push_back({{"slaveUid", sm.node},
                            {"gatewayUid", sm.gateway},
                            {"name", sm.name},
                            {"efficiencyPct", percent(r.m.run, r.m.power_on)},
                            {"completedRolls", r.m.rolls},
                            {"powerOnHours", hours(r.m.power_on)},
                            {"partialMonthUse", r.m.days_on < month_days}});
  }
  // Hours per active machine: 1000 minutes over three machines give 5.6.
  const auto average = [active](std::int64_t minutes) {
    return active > 0
               ? one_decimal(static_cast<double>(minutes) / 60.0 / active)
               : 0.0;
  };
  // Fleet efficiency comes from the summed minutes, so long-running machines weigh more: 100 of
  // 100 and 0 of 300 minutes give 25, not 50. Stop hours are powered time without running; time
  // switched off isn't in them.
  return {
      {"label", month.label},
      {"limitedData", limited},
      {"production",
       {{"completedRolls", rolls},
        {"activeMachineCount", active},
        {"rollsPerActiveMachine",
         active > 0 ? one_decimal(static_cast<double>(rolls) / active) : 0.0}}},
      {"fleet",
       {{"efficiencyPct", percent(run, power_on)},
        {"avgPowerOnHours", average(power_on)},
        {"avgRunHours", average(run)},
        {"avgStopHours", average(power_on - run)}}},
      {"topOperators", top_workers(days, worker_names)},
      {"topMachines", std::move(top_machines)}};
}

} // namespace lc::functions
