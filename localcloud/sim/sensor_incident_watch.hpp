#pragma once
// Opens a speed-sensor incident when a machine's accepted reading says it runs
// while its speed has not been measured for a minute, and closes it after five
// measured minutes or when the machine stops. The incidents are documents of
// the factory that only the local cloud writes.
#include <cstdint>
#include <map>
#include <string>

#include "history/sink.hpp"
#include "sim/machine.hpp"

namespace lc::sim {

constexpr std::int64_t kIncidentOpenAfterMs = 60'000;
constexpr std::int64_t kIncidentCloseAfterMs = 5 * 60'000;

class SensorIncidentWatch {
public:
  explicit SensorIncidentWatch(std::string factory_id)
      : factory_id_(std::move(factory_id)) {}

  // Takes up the incidents an earlier run left open, one per machine: the
  // newest stays open for the readings to close, older copies close at `t`.
  void resume(history::SimSink &sink, std::int64_t t);
  // One accepted reading of a machine at `t`.
  void look(history::SimSink &sink, const factory::MachineIdentity &machine,
            const MachineSnapshot &reading, std::int64_t t);

private:
  struct Track {
    std::int64_t unmeasured_since = 0;
    std::int64_t measured_since = 0;
    std::string open_id;
  };

  void open(history::SimSink &sink, const factory::MachineIdentity &machine,
            Track &track, std::int64_t t);
  void close(history::SimSink &sink, Track &track, std::int64_t t);

  std::string factory_id_;
  std::map<std::string, Track> tracks_;
};

} // namespace lc::sim
