#pragma once
// One machine over one window, read from the history: where its time went
// (run, stop, offline), its stops with their reasons, rolls, speed, set values
// and workers. Every report type is built from these, one machine at a time,
// so a month of a large fleet never sits in memory at once.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reports/report_scope.hpp"

namespace lc::reports {

struct TimeSpan {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::int64_t length() const { return end_ms - start_ms; }
};

struct StopSpan : TimeSpan {
  std::string reason; // a fault key, "roll_complete", "no_reason",
                      // "no_worker" or "offline"
};

struct RollRecord {
  std::int64_t start_ms = 0;
  std::int64_t doff_ms = 0;
  std::int64_t set_value = 0;
  std::int64_t counter = 0; // at the doff
  double pct = 0;
  bool completed = false;
  std::optional<std::int64_t> duration_ms;
};

struct SetChange {
  std::int64_t at_ms = 0;
  std::int64_t from = 0;
  std::int64_t to = 0;
};

struct SpeedRange : TimeSpan {
  double rpm = 0; // the median that opened the range
};

struct WorkerSpan : TimeSpan {
  int worker = 0;             // 0: nobody signed in
  std::int64_t worked_ms = 0; // heard time inside the span
  std::int64_t counts = 0;
};

struct Handover {
  std::int64_t at_ms = 0;
  int from = 0;
  int to = 0;
};

struct MachineTimeline {
  TimeSpan window; // the end held at now
  bool has_minutes = false;
  // run + stop + unknown + offline = the window's length.
  std::int64_t run_ms = 0, stop_ms = 0, unknown_ms = 0, offline_ms = 0;
  std::int64_t counts = 0;       // lifetime-counter steps made in the window
  std::int64_t speed_run_ms = 0; // running with a measured speed of 5 RPM+
  double revolutions = 0;
  double top_rpm = 0; // the fastest measured running minute
  std::vector<TimeSpan> offline;
  std::vector<StopSpan> stops; // by start; offline periods included
  int fault_stops = 0;         // stops with a fault reason
  std::vector<RollRecord> rolls;
  std::vector<SetChange> set_changes;
  std::vector<SpeedRange> speeds;
  std::vector<WorkerSpan> workers;
  std::vector<Handover> handovers;
  // (minute, counts made up to it), kept with the workers.
  std::vector<std::pair<std::int64_t, std::int64_t>> count_marks;

  std::int64_t powered_ms() const { return run_ms + stop_ms + unknown_ms; }
  // Counts made between two instants, to the minute; needs the workers read.
  std::int64_t counts_between(std::int64_t from, std::int64_t to) const;
};

// What a report needs beyond the time figures; the rest is not read.
struct TimelineParts {
  bool stops = false;
  bool rolls = false;
  bool speeds = false;
  bool set_changes = false;
  bool workers = false;
};

MachineTimeline read_timeline(const history::HistoryDb &history,
                              const ReportMachine &machine,
                              const ReportWindow &window, std::int64_t now_ms,
                              const TimelineParts &parts);

// Whether the machine has any minute in [start, end].
bool has_minutes_in(const history::HistoryDb &history,
                    const ReportMachine &machine, std::int64_t start_ms,
                    std::int64_t end_ms);

// A roll is complete at 95 % of its set value.
bool roll_completed(std::int64_t counter, std::int64_t set_value);

} // namespace lc::reports
