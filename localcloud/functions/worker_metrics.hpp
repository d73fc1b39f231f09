#pragma once
// The service figures of one worker sign-in, from its machine's event log and
// minute rows: faults and roll cuts begun and ended inside it (those that
// began before it or are still open are only counted aside), and the time the
// machine stood with this worker signed in, no fault and no roll waiting.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/sink.hpp"

namespace lc::functions {

struct SignInFacts {
  std::string id;
  int worker_id = 0;
  std::string gateway_uid;
  std::string slave_uid;
  std::int64_t start_ms = 0;
  std::optional<std::int64_t> end_ms; // set for a completed sign-in
  bool open = false;                  // "active" without an end
};

struct MetricsInput {
  SignInFacts sign_in;
  std::int64_t now_ms = 0;
  // Fault events from a day before the sign-in to its end, ascending.
  std::vector<sim::EventRecord> faults;
  std::vector<sim::MinuteRow> rows; // the sign-in's minutes
  bool recorder_gap = false;        // a gap touches the sign-in
};

nlohmann::json worker_shift_metrics(const MetricsInput &in);

} // namespace lc::functions
