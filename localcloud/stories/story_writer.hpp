#pragma once
// Writes the factory's day stories as the simulated days end: each day 45
// minutes after it ends, the last 8 days at first start, and a day whose
// story was marked stale again soon after. Builds on its own thread, so the
// simulated factory never waits for a story.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/civil_time.hpp"
#include "reports/report_scope.hpp"

namespace lc::stories {

struct WriterOptions {
  std::int64_t delay_ms = 45 * kMinuteMs; // after the day's end
  int first_days = 8;
};

class StoryWriter {
public:
  StoryWriter(reports::ReportSources sources, std::string factory_id,
              std::vector<reports::ReportMachine> machines,
              WriterOptions options = {});
  ~StoryWriter();
  StoryWriter(const StoryWriter &) = delete;
  StoryWriter &operator=(const StoryWriter &) = delete;

  void start_thread();
  void stop();
  // Notes the simulated now; the thread writes whatever became due.
  void after_advance(std::int64_t now_ms);
  // Writes every day due at `now_ms` on the caller's thread (tests, the
  // thread itself).
  void write_due(std::int64_t now_ms);

  // A sentence when the day cannot be told at `now_ms` (not ended, or before
  // the history starts); empty when it can.
  std::string refusal(CivilDate date, std::int64_t now_ms) const;
  // Builds the day's story now and answers the document written.
  nlohmann::json build(CivilDate date, std::int64_t now_ms);
  // Marks the day's story stale (building it when there is none yet); the
  // thread tells it again soon after. Answers the document as it stands.
  nlohmann::json mark_stale(CivilDate date, std::int64_t now_ms);

private:
  std::optional<nlohmann::json> stored(CivilDate date) const;
  std::optional<std::int64_t> origin_ms() const;
  void run();

  reports::ReportSources sources_;
  std::string factory_id_;
  std::vector<reports::ReportMachine> machines_;
  WriterOptions options_;
  std::mutex build_mutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::int64_t now_ms_ = 0;
  bool stopping_ = false;
  std::set<std::int64_t> stale_days_; // days since 1970-01-01
  std::thread thread_;
};

} // namespace lc::stories
