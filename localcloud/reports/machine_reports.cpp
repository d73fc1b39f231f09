// The per-machine rollups: overall, shift comparison, production efficiency
// and the efficiency ranking.
#include <algorithm>
#include <map>

#include "reports/report_builders.hpp"
#include "sim/civil_time.hpp"

namespace lc::reports {
namespace {

// The figures of one machine (or the fleet) that these reports show.
struct Rollup {
  std::int64_t run_ms = 0, stop_ms = 0, unknown_ms = 0, offline_ms = 0;
  std::int64_t counts = 0;
  std::int64_t speed_run_ms = 0;
  double revolutions = 0;
  int rolls = 0, completed = 0, fault_stops = 0;
  bool has_minutes = false;

  void add(const MachineTimeline &t) {
    run_ms += t.run_ms;
    stop_ms += t.stop_ms;
    unknown_ms += t.unknown_ms;
    offline_ms += t.offline_ms;
    counts += t.counts;
    speed_run_ms += t.speed_run_ms;
    revolutions += t.revolutions;
    rolls += static_cast<int>(t.rolls.size());
    completed += static_cast<int>(
        std::count_if(t.rolls.begin(), t.rolls.end(),
                      [](const RollRecord &r) { return r.completed; }));
    fault_stops += t.fault_stops;
    has_minutes = has_minutes || t.has_minutes;
  }
  std::optional<double> efficiency() const {
    if (run_ms + stop_ms <= 0)
      return std::nullopt;
    return 100.0 * static_cast<double>(run_ms) /
           static_cast<double>(run_ms + stop_ms);
  }
  std::optional<double> average_rpm() const {
    if (speed_run_ms <= 0)
      return std::nullopt;
    return revolutions / (static_cast<double>(speed_run_ms) / sim::kMinuteMs);
  }
};

Rollup rollup(const MachineTimeline &t) {
  Rollup r;
  r.add(t);
  return r;
}

// Figures of a machine without a minute in the window are unknown, not zero.
std::vector<Cell> rollup_cells(const Rollup &r) {
  if (!r.has_minutes)
    return {duration_ms(0),  duration_ms(0),  duration_ms(r.offline_ms),
            Cell::missing(), Cell::missing(), Cell::missing(),
            Cell::missing(), Cell::missing()};
  return {duration_ms(r.run_ms),
          duration_ms(r.stop_ms),
          duration_ms(r.offline_ms),
          percent_or_missing(r.efficiency()),
          Cell::count(r.counts),
          Cell::count(r.rolls),
          number_or_missing(r.average_rpm(), 1),
          Cell::count(r.fault_stops)};
}

const std::vector<std::string> kRollupColumns = {
    "Run",    "Stop",  "Offline",         "Efficiency",
    "Counts", "Rolls", "Avg speed (RPM)", "Fault stops"};

std::vector<std::string> machine_columns(std::vector<std::string> more) {
  std::vector<std::string> c = {"Machine", "Gateway"};
  c.insert(c.end(), more.begin(), more.end());
  return c;
}

std::vector<Cell> machine_row(const ReportMachine &m, std::vector<Cell> cells) {
  std::vector<Cell> row = {Cell::of_text(machine_label(m)),
                           Cell::of_text(m.gateway)};
  row.insert(row.end(), cells.begin(), cells.end());
  return row;
}

std::vector<Cell> fleet_row(std::vector<Cell> cells) {
  std::vector<Cell> row = {Cell::of_text("All machines"), Cell::of_text("")};
  row.insert(row.end(), cells.begin(), cells.end());
  return row;
}

void fleet_facts(Section &s, const Rollup &fleet, std::size_t machines) {
  s.facts = {{"Machines", Cell::count(static_cast<std::int64_t>(machines))},
             {"Run", duration_ms(fleet.run_ms)},
             {"Stop", duration_ms(fleet.stop_ms)},
             {"Offline", duration_ms(fleet.offline_ms)},
             {"Efficiency", percent_or_missing(fleet.efficiency())},
             {"Counts", Cell::count(fleet.counts)},
             {"Rolls", Cell::count(fleet.rolls)}};
}

} // namespace

ReportDocument build_overall(const ReportScope &scope,
                             const ReportSources &sources) {
  ReportDocument doc = document_header(scope);
  const WorkerNames names(scope, sources);
  Table machines = make_table("Machines", machine_columns(kRollupColumns),
                              "No machines in this report.");
  Table workers =
      make_table("Workers by machine", {"Machine", "Worker", "Time", "Counts"},
                 "No worker was signed in.", true, "Workers");
  Rollup fleet;
  TimelineParts parts;
  parts.stops = parts.rolls = parts.workers = true;
  each_timeline(scope, sources, scope.windows.at(0), parts,
                [&](const ReportMachine &m, const MachineTimeline &t) {
                  const Rollup r = rollup(t);
                  fleet.add(t);
                  machines.rows.push_back(machine_row(m, rollup_cells(r)));
                  std::map<int, std::pair<std::int64_t, std::int64_t>> by;
                  for (const WorkerSpan &w : t.workers)
                    if (w.worker > 0) {
                      by[w.worker].first += w.worked_ms;
                      by[w.worker].second += w.counts;
                    }
                  for (const auto &[id, time] : by)
                    workers.rows.push_back({Cell::of_text(machine_label(m)),
                                            Cell::of_text(names(id)),
                                            duration_ms(time.first),
                                            Cell::count(time.second)});
                });
  machines.rows.push_back(fleet_row(rollup_cells(fleet)));
  Section summary = make_section("Fleet");
  fleet_facts(summary, fleet, scope.machines.size());
  doc.sections.push_back(std::move(summary));
  doc.sections.push_back(make_section("Machines", {std::move(machines)}));
  doc.sections.push_back(make_section("Workers", {std::move(workers)}));
  return doc;
}

} // namespace lc::reports
