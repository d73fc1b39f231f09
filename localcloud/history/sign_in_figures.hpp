#pragma once
// The service figures of one worker sign-in, from its machine's fault edges and
// minute rows: faults and roll cuts begun and ended inside it (those that
// began before it or are still open are only counted aside), and the time the
// machine stood with this worker signed in, no fault and no roll waiting.
// The simulator sums them while a sign-in runs and stores them when it closes;
// getWorkerShiftMetrics sums them from the history, so the two agree.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "history/sink.hpp"

namespace lc::history {

struct SignInFacts {
  std::string id;
  int worker_id = 0;
  std::string gateway_uid;
  std::string slave_uid;
  std::int64_t start_ms = 0;
  std::optional<std::int64_t> end_ms; // set for a completed sign-in
  bool open = false;                  // "active" without an end
};

class SignInFigures {
public:
  explicit SignInFigures(SignInFacts facts) : facts_(std::move(facts)) {}

  // Fault edges in time order, from before the sign-in (onsets still open at
  // its start) to its end.
  void add_fault_edge(const EventRecord &e);
  // Minute rows in time order, none after the sign-in's end or now.
  void add_row(const MinuteRow &row);
  void mark_recorder_gap() { recorder_gap_ = true; }
  void close(std::int64_t end_ms);

  const SignInFacts &facts() const { return facts_; }
  // The figures as known at `now_ms` (version 1).
  nlohmann::json answer(std::int64_t now_ms) const;

private:
  struct Edge {
    std::int64_t ts = 0;
    std::string key;
    bool onset = true;
  };
  SignInFacts facts_;
  std::vector<Edge> edges_;
  std::optional<std::int64_t> last_row_ms_;
  std::int64_t no_reason_ms_ = 0;
  bool recorder_gap_ = false;
};

} // namespace lc::history
