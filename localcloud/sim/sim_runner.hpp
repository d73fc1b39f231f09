#pragma once
// Runs the simulated factory inside the local cloud: back-fills the weeks
// before now on start, then follows the wall clock (sped up by the time scale)
// on its own thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "common/time_zone.hpp"
#include "history/history_db.hpp"
#include "sim/simulator.hpp"

namespace lc::sim {

struct RunnerOptions {
  double time_scale = 1.0;
  std::int64_t backfill_ms = 35LL * 24 * 60 * 60 * 1000;
  // The newest weeks of a fresh course kept in full; before them the machines
  // only run and keep their daily totals.
  std::int64_t full_history_ms = 35LL * 24 * 60 * 60 * 1000;
  SimOptions sim;
  std::function<std::int64_t()> wall_clock_ms; // default: the system clock
  // Called with the simulated now after the back-fill and after every step,
  // while the simulator stands still (what follows the machines runs here).
  std::function<void(std::int64_t)> after_advance;
};

// Where a fresh data folder's course starts: the first day of the month two
// months before `now_ms` in the factory's zone, so that it holds two whole
// months; never more than 92 days back.
std::int64_t course_origin(const TimeZone &zone, std::int64_t now_ms);

struct BackfillReport {
  std::int64_t from_ms = 0;
  std::int64_t to_ms = 0;
  double seconds = 0;
  // The simulated now the factory's clock starts from, at wall time to_ms.
  std::int64_t sim_ms = 0;
};

class SimRunner {
public:
  SimRunner(factory::FactorySpec spec, history::SimSink &sink,
            history::HistoryDb &history, RunnerOptions options = {});
  ~SimRunner();

  // Places the machines at the stored origin (a new one `backfill_ms` back for
  // a fresh data folder) and back-fills up to now, skipping what an earlier run
  // already wrote.
  BackfillReport prepare();
  void start_thread();
  void stop();

  // The simulated clock: the wall clock, sped up from the moment of `prepare`.
  std::int64_t sim_now() const;
  // Runs the simulator up to the simulated now (the thread calls it; tests may
  // too).
  void catch_up();

  std::string apply_scenario(const ScenarioRequest &r);
  // Safe from any thread, also from store listeners: the next step picks it up.
  void set_shift_timetable(const factory::ShiftTimetable &t);
  // Calls `fn` with the simulator while it stands still.
  void inspect(const std::function<void(const Simulator &)> &fn) const;

private:
  std::int64_t wall_now() const;
  void take_timetable();

  history::SimSink &sink_;
  history::HistoryDb &history_;
  RunnerOptions options_;
  Simulator sim_;
  mutable std::mutex mutex_;
  std::int64_t wall_at_start_ = 0;
  std::int64_t sim_at_start_ = 0;
  std::thread thread_;
  std::mutex wait_mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::mutex timetable_mutex_;
  std::optional<factory::ShiftTimetable> pending_timetable_;
};

} // namespace lc::sim
