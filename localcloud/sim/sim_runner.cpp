#include "sim/sim_runner.hpp"

#include <algorithm>

#include "common/civil_time.hpp"

namespace lc::sim {

std::int64_t course_origin(const TimeZone &zone, std::int64_t now_ms) {
  const CivilDate today =
      civil_from_days(floor_to(zone.local_ms(now_ms), kDayMs) / kDayMs);
  const int month = today.year * 12 + static_cast<int>(today.month) - 1 - 2;
  const CivilDate first{month / 12, static_cast<unsigned>(month % 12) + 1, 1};
  return std::max(now_ms - 92 * kDayMs,
                  zone.utc_from_local(days_from_civil(first) * kDayMs));
}

SimRunner::SimRunner(factory::FactorySpec spec, history::SimSink &sink,
                     history::HistoryDb &history, RunnerOptions options)
    : sink_(sink), history_(history), options_(std::move(options)),
      sim_(std::move(spec), sink, options_.sim) {
  if (options_.time_scale <= 0)
    options_.time_scale = 1;
}

SimRunner::~SimRunner() { stop(); }

std::int64_t SimRunner::wall_now() const {
  if (options_.wall_clock_ms)
    return options_.wall_clock_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

BackfillReport SimRunner::prepare() {
  std::lock_guard lock(mutex_);
  const std::int64_t now = wall_now();
  const std::string seed_key = "seed";
  const std::string seed = std::to_string(options_.sim.seed);
  std::int64_t origin = floor_to(now - options_.backfill_ms, kHourMs);
  // A data folder keeps its origin and seed, so every start replays the same
  // course and writes only what is newer than the last stored minute.
  const auto stored_origin = history_.meta("origin_ms");
  const auto stored_seed = history_.meta(seed_key);
  std::int64_t quiet = 0;
  if (stored_origin && stored_seed == seed) {
    origin = std::stoll(*stored_origin);
    quiet = history_.latest_minute();
  } else {
    history_.set_meta("origin_ms", std::to_string(origin));
    history_.set_meta(seed_key, seed);
    quiet = std::max<std::int64_t>(
        0, floor_to(now - options_.full_history_ms, kHourMs));
    if (quiet <= origin)
      quiet = 0;
  }
  const auto started = std::chrono::steady_clock::now();
  take_timetable();
  sim_.start(origin, quiet);
  sim_.backfill(floor_to(now, kSecondMs));
  BackfillReport report{
      origin, floor_to(now, kSecondMs),
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count()};
  // The clock counts from the start of the back-fill: counting from its end
  // would leave the factory behind the wall clock by the back-fill's duration
  // for good.
  wall_at_start_ = report.to_ms;
  sim_at_start_ = report.sim_ms = sim_.now();
  if (options_.after_advance)
    options_.after_advance(sim_.now());
  return report;
}

std::int64_t SimRunner::sim_now() const {
  const double elapsed =
      static_cast<double>(wall_now() - wall_at_start_) * options_.time_scale;
  return sim_at_start_ + static_cast<std::int64_t>(elapsed);
}

void SimRunner::catch_up() {
  std::lock_guard lock(mutex_);
  take_timetable();
  const std::int64_t target = sim_now();
  if (target <= sim_.now())
    return;
  sink_.begin_bulk();
  sim_.advance_to(target);
  sink_.end_bulk();
  if (options_.after_advance)
    options_.after_advance(sim_.now());
}

void SimRunner::start_thread() {
  thread_ = std::thread([this] {
    std::unique_lock lock(wait_mutex_);
    while (!stopping_) {
      lock.unlock();
      catch_up();
      lock.lock();
      wake_.wait_for(lock, std::chrono::milliseconds(200),
                     [this] { return stopping_; });
    }
  });
}

void SimRunner::stop() {
  {
    std::lock_guard lock(wait_mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

std::string SimRunner::apply_scenario(const ScenarioRequest &r) {
  std::lock_guard lock(mutex_);
  // A timetable saved before the scenario is in force when it applies, so the
  // next step does not hand its machine over to another shift's plan.
  take_timetable();
  sink_.begin_bulk();
  // The scenario starts at the simulated now, not where the last step ended.
  if (sim_now() > sim_.now())
    sim_.advance_to(sim_now());
  std::string answer = sim_.apply_scenario(r);
  sink_.end_bulk();
  return answer;
}

void SimRunner::set_shift_timetable(const factory::ShiftTimetable &t) {
  std::lock_guard lock(timetable_mutex_);
  pending_timetable_ = t;
}

void SimRunner::take_timetable() {
  std::lock_guard lock(timetable_mutex_);
  if (pending_timetable_)
    sim_.set_shift_timetable(*pending_timetable_);
  pending_timetable_.reset();
}

void SimRunner::inspect(
    const std::function<void(const Simulator &)> &fn) const {
  std::lock_guard lock(mutex_);
  fn(sim_);
}

} // namespace lc::sim
