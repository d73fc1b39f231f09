#pragma once
// Where the simulated factory writes: the document store, the realtime tree and the
// history tables. The local cloud implements it on its store; tests keep it in memory.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace lc::sim {

// One minute of one machine, as the history answers it.
struct MinuteRow {
  std::string gateway;
  std::string node;
  std::int64_t ts = 0;        // the minute, epoch ms
  std::optional<int> rpm10;   // none when the speed was not measured
  std::string quality;        // rpm_quality
  bool eligible = true;       // operational_state_eligible
  bool running = false;       // operational_running
  std::int64_t result1 = 0;
  std::int64_t total = 0;
  int state = 0;
  std::uint32_t faults = 0;
  std::int64_t preset1 = 0;
  int operatorId = 0;  // kept for the stop analysis, not part of the answered row
};

// A fault, state or roll event of one panel, also kept as a document under
// device_telemetry/{gateway}/slave_analytics/{node}/{collection}/{id}.
struct EventRecord {
  std::string gateway;
  std::string node;
  std::string collection;  // "fault_events", "state_events", "roll_events"
  std::string id;
  std::int64_t ts = 0;
  std::string key;  // fault key, state kind or roll status
  nlohmann::json data;

  std::string path() const {
    return "device_telemetry/" + gateway + "/slave_analytics/" + node + "/" + collection + "/" + id;
  }
};

class SimSink {
 public:
  virtual ~SimSink() = default;
  // Replaces the whole document (plain JSON values; times as numbers or ISO text).
  virtual void writeDocument(const std::string& path, const nlohmann::json& data) = 0;
  virtual std::optional<nlohmann::json> readDocument(const std::string& path) = 0;
  // Sets a realtime value with fan-out to listeners.
  virtual void setRealtime(const std::string& path, const nlohmann::json& value) = 0;
  virtual void appendHistoryRow(const MinuteRow& row) = 0;
  virtual void appendEvent(const EventRecord& event) = 0;
  // Brackets a long run of writes (the back-fill) so the store can batch them.
  virtual void beginBulk() {}
  virtual void endBulk() {}
};

}  // namespace lc::sim
