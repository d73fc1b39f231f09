#pragma once
// Where the simulated factory writes: the document store, the realtime tree and
// the history tables. The local cloud implements it on its store; tests keep it
// in memory.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lc::history {

// One minute of one machine, as the history answers it.
struct MinuteRow {
  std::string gateway;
  std::string node;
  std::int64_t ts = 0;      // the minute, epoch ms
  std::optional<int> rpm10; // none when the speed was not measured
  std::string quality;      // rpm_quality
  bool eligible = true;     // operational_state_eligible
  bool running = false;     // operational_running
  std::int64_t result1 = 0;
  std::int64_t total = 0;
  int state = 0;
  std::uint32_t faults = 0;
  std::int64_t preset1 = 0;
  int operator_id =
      0; // kept for the stop analysis, not part of the answered row
};

// One machine over one factory-local day: the minutes it was switched on and
// reachable (power-on), those of them it ran, and the rolls it completed; and
// the same minutes per worker signed in on it. Minutes nobody could see count
// in neither clock.
struct MachineDay {
  std::string gateway;
  std::string node;
  std::int64_t day_ms = 0; // the day's first instant
  std::int64_t power_on_minutes = 0;
  std::int64_t run_minutes = 0;
  int completed_rolls = 0;
  struct Worker {
    int id = 0;
    std::int64_t power_on_minutes = 0;
    std::int64_t run_minutes = 0;
  };
  std::vector<Worker> workers;
};

// A fault, state or roll event of one panel (or a recorder gap the simulator
// marked), also kept as a document under
// device_telemetry/{gateway}/slave_analytics/{node}/{collection}/{id}.
struct EventRecord {
  enum class Kind { Fault, State, Roll, RecorderGap };
  std::string gateway;
  std::string node;
  Kind kind = Kind::Fault;
  std::int64_t ts = 0;
  std::int64_t seq = 0; // panel_seq
  std::string key;      // fault key, state kind, roll status
  bool onset = true;
  bool blip = false;
  int session = 0;       // recorder session and clock segment
  int worker_id = 0;     // who is signed in after the event
  bool recorder = false; // written by the panel's own recorder
  std::string binding; // recorder binding (32 hex) and ring generation (8 hex)
  std::string ring_gen;
  // Rolls: the roll's start, the counter at the doff, the set value, the
  // percentage. Recorder gaps: startMs .. endMs.
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::int64_t counter_before = 0;
  std::int64_t set_value = 0;
  double pct = 0;

  const char *collection() const;
  std::string
  id() const; // "<13-digit ts>-<7-digit seq>": ids sort in time order
  std::string path() const;
  nlohmann::json data() const; // the document fields
};

class SimSink {
public:
  virtual ~SimSink() = default;
  // Replaces the whole document (plain JSON values; times as numbers or ISO
  // text).
  virtual void write_document(const std::string &path,
                              const nlohmann::json &data) = 0;
  virtual std::optional<nlohmann::json>
  read_document(const std::string &path) = 0;
  // The documents directly inside a collection, by path.
  virtual std::map<std::string, nlohmann::json>
  list_documents(const std::string &collection) = 0;
  // Sets a realtime value with fan-out to listeners.
  virtual void set_realtime(const std::string &path,
                            const nlohmann::json &value) = 0;
  virtual void append_history_row(const MinuteRow &row) = 0;
  virtual void append_event(const EventRecord &event) = 0;
  // Replaces the machine's totals of that day.
  virtual void append_machine_day(const MachineDay &) {}
  // Brackets a long run of writes (the back-fill) so the store can batch them.
  virtual void begin_bulk() {}
  virtual void end_bulk() {}
};

} // namespace lc::history
