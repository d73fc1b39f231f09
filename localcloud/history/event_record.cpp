/*
 * Turns one event record into a stored document: kind picks the collection, ts and seq form the
 * id, and path joins both under the gateway and node. The same kind picks the fields that data
 * writes, so a new kind needs a case in both switches.
 */
#include <cstdio>

#include "common/clock.hpp"
#include "history/sink.hpp"

namespace lc::history {

const char *EventRecord::collection() const {
  switch (kind) {
  case Kind::Fault:
    return "fault_events";
  case Kind::State:
    return "state_events";
  case Kind::Roll:
    return "roll_events";
  case Kind::RecorderGap:
    return "recorder_gaps";
  }
  // Reached only when kind holds a value outside the enumerators.
  return "fault_events";
}

// Zero padding makes ids sort as text in (ts, seq) order while ts fits 13 digits and seq 7: ts
// 1700000000000 with seq 42 gives "1700000000000-0000042". Two full 64-bit numbers still fit the
// buffer.
std::string EventRecord::id() const {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%013lld-%07lld", static_cast<long long>(ts),
                static_cast<long long>(seq));
  return buf;
}

std::string EventRecord::path() const {
  return "device_telemetry/" + gateway + "/slave_analytics/" + node + "/" +
         collection() + "/" + id();
}

nlohmann::json EventRecord::data() const {
  using nlohmann::json;
  switch (kind) {
  case Kind::Fault: {
    json d = {{"fault", key},
              {"onset", onset},
              {"ts", ts},
              {"timestamp", format_rfc3339(ts)},
              {"blip", blip},
              {"panel_seq", seq},
              {"recorded_by", recorder ? "panel" : "gateway"}};
    // These fields are present only for events the panel recorded itself; session fills two of
    // them.
    if (recorder)
      d.update({{"recorder_binding", binding},
                {"ring_gen", ring_gen},
                {"recorder_session", session},
                {"clock_segment", session}});
    return d;
  }
  case Kind::State:
    return {{"kind", key},
            {"panel_seq", seq},
            {"ts", ts},
            {"timestamp", format_rfc3339(ts)},
            {"recorded_by", recorder ? "panel" : "gateway"},
            {"worker_id", worker_id}};
  // A roll is stamped at its end, so ts 1000000 with start_ms 400000 lasts 600000 ms.
  case Kind::Roll:
    return {{"ts", ts},
            {"start_ms", start_ms},
            {"duration_ms", ts - start_ms},
            {"counter_before", counter_before},
            {"set_value", set_value},
            {"pct", pct},
            {"status", key},
            {"source", "counter_reset"},
            {"panel_seq", seq}};
  case Kind::RecorderGap:
    return {{"start_ms", start_ms}, {"end_ms", end_ms}};
  }
  return json::object();
}

} // namespace lc::history
