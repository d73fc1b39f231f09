#include "sim/sim_runner.hpp"

#include "sim/civil_time.hpp"

namespace lc::sim {

SimRunner::SimRunner(FactorySpec spec, SimSink &sink, HistoryDb &history,
                     RunnerOptions options)
    : sink_(sink), history_(history), options_(std::move(options)),
      sim_(std::move(spec), sink, options_.sim) {
  if (options_.timeScale <= 0)
    options_.timeScale = 1;
}

SimRunner::~SimRunner() { stop(); }

std::int64_t SimRunner::wallNow() const {
  if (options_.wallClockMs)
    return options_.wallClockMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

BackfillReport SimRunner::prepare() {
  std::lock_guard lock(mutex_);
  const std::int64_t now = wallNow();
  const std::string seedKey = "seed";
  const std::string seed = std::to_string(options_.sim.seed);
  std::int64_t origin = floorTo(now - options_.backfillMs, kHourMs);
  // A data folder keeps its origin and seed, so every start replays the same
  // course and writes only what is newer than the last stored minute.
  const auto storedOrigin = history_.meta("origin_ms");
  const auto storedSeed = history_.meta(seedKey);
  std::int64_t quiet = 0;
  if (storedOrigin && storedSeed == seed) {
    origin = std::stoll(*storedOrigin);
    quiet = history_.latestMinute();
  } else {
    history_.setMeta("origin_ms", std::to_string(origin));
    history_.setMeta(seedKey, seed);
  }
  const auto started = std::chrono::steady_clock::now();
  takeTimetable();
  sim_.start(origin, quiet);
  sim_.backfill(floorTo(now, kSecondMs));
  BackfillReport report{
      origin, floorTo(now, kSecondMs),
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count()};
  // The clock counts from the start of the back-fill: counting from its end
  // would leave the factory behind the wall clock by the back-fill's duration
  // for good.
  wallAtStart_ = report.toMs;
  simAtStart_ = sim_.now();
  return report;
}

std::int64_t SimRunner::simNow() const {
  const double elapsed =
      static_cast<double>(wallNow() - wallAtStart_) * options_.timeScale;
  return simAtStart_ + static_cast<std::int64_t>(elapsed);
}

void SimRunner::catchUp() {
  std::lock_guard lock(mutex_);
  takeTimetable();
  const std::int64_t target = simNow();
  if (target <= sim_.now())
    return;
  sink_.beginBulk();
  sim_.advanceTo(target);
  sink_.endBulk();
}

void SimRunner::startThread() {
  thread_ = std::thread([this] {
    std::unique_lock lock(waitMutex_);
    while (!stopping_) {
      lock.unlock();
      catchUp();
      lock.lock();
      wake_.wait_for(lock, std::chrono::milliseconds(200),
                     [this] { return stopping_; });
    }
  });
}

void SimRunner::stop() {
  {
    std::lock_guard lock(waitMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

std::string SimRunner::applyScenario(const ScenarioRequest &r) {
  std::lock_guard lock(mutex_);
  sink_.beginBulk();
  // The scenario starts at the simulated now, not where the last step ended.
  if (simNow() > sim_.now())
    sim_.advanceTo(simNow());
  std::string answer = sim_.applyScenario(r);
  sink_.endBulk();
  return answer;
}

void SimRunner::setShiftTimetable(const ShiftTimetable &t) {
  std::lock_guard lock(timetableMutex_);
  pendingTimetable_ = t;
}

void SimRunner::takeTimetable() {
  std::lock_guard lock(timetableMutex_);
  if (pendingTimetable_)
    sim_.setShiftTimetable(*pendingTimetable_);
  pendingTimetable_.reset();
}

void SimRunner::inspect(
    const std::function<void(const Simulator &)> &fn) const {
  std::lock_guard lock(mutex_);
  fn(sim_);
}

} // namespace lc::sim
