#pragma once
// One knitting machine with its panel, advanced on the simulated clock. Every
// random choice is drawn at a change of phase from the machine's own generator
// and the speed wobble comes from a hash of the minute, so the course does not
// depend on the step size.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "factory/machine_identity.hpp"
#include "factory/rng.hpp"
#include "sim/scenario.hpp"

namespace lc::sim {

enum class RpmQuality { Measured, SignalOnly, Unavailable };
const char *rpm_quality_text(RpmQuality q);

struct MachineSnapshot {
  std::int64_t at_ms = 0;
  double rpm = 0; // one decimal
  RpmQuality quality = RpmQuality::Measured;
  bool eligible = true; // operational_state_eligible
  bool operational_running = false;
  std::int64_t count1 = 0;
  std::int64_t target1 = 0;
  std::int64_t total_count = 0;
  int state = 0; // 0 stopped, 1 running or starting, 2 inching
  std::uint32_t faults = 0;
  bool online = true;
  int misses = 0;
  int completed_rolls = 0;
  // The panel's counters of shifts A, B and C.
  std::array<std::int64_t, 3> shift_counts{};
  int operator_id = 0;
  bool starting = false;
  bool pulse_seen = false;
  bool roll_end_stop = false;
  bool held = false;
  int boot_count = 1;
  std::int64_t uptime_s = 0;
  std::string boot_reason;
  std::int64_t data_ts = 0;
  std::int64_t worker_since_ms = 0;
  std::int64_t last_real_worker_ms = 0;
  int rssi = -60;
};

struct RollRecord {
  std::int64_t ts = 0; // the doff
  std::int64_t start_ms = 0;
  std::int64_t counter_before = 0;
  std::int64_t set_value = 0;
  double pct = 0;
  bool completed = false;
};

struct MachineEvent {
  enum class Kind { FaultEdge, StateEdge, Roll };
  Kind kind;
  std::int64_t ts;
  std::string key; // fault key, or the state kind
  bool onset = true;
  bool blip = false;
  RollRecord roll;
  int operator_id = 0; // who is signed in after the event
  int boot_count = 0;  // the panel's recorder session at the event
};

class MachineModel {
public:
  static constexpr std::int64_t kForever =
      std::numeric_limits<std::int64_t>::max() / 4;

  MachineModel(factory::MachineIdentity id, std::uint64_t seed,
               std::int64_t start_ms);

  const factory::MachineIdentity &identity() const { return id_; }
  std::int64_t now() const { return now_; }

  void advance(std::int64_t to_ms, std::vector<MachineEvent> &out);
  // Forces a state from now until `until_ms` (kForever holds it until "auto");
  // `fault_bit` picks the bit for Scenario::Fault. Gateway scenarios are not
  // for machines. Answers false when the scenario does not apply (wiring on a
  // CH panel, a gateway scenario).
  bool force(Scenario s, std::int64_t until_ms, int fault_bit,
             std::vector<MachineEvent> &out);

  MachineSnapshot snapshot() const;
  // The panel's running shift: its position in the timetable (-1 for none)
  // and the start of this occurrence. A new occurrence starts its shift's
  // counter from zero; the other shifts keep what they counted last.
  void follow_shift(int index, std::int64_t start_ms);
  int operator_id() const { return operator_id_; }
  // A worker signs in (id above 0) or leaves the panel with nobody (0).
  void set_operator(int worker_id);
  bool silent() const { return phase_ == Phase::Silent; }
  bool forced() const { return forced_; }

private:
  enum class Phase {
    Running,
    Starting,
    Inching,
    Idle,
    Fault,
    RollDone,
    Silent
  };

  std::int64_t rpm_milli_at(std::int64_t t) const;
  std::int64_t running_rpm_milli(std::int64_t t) const;
  std::int64_t revolutions() const;
  std::int64_t count1() const { return revolutions() + count1_offset_; }
  std::int64_t shift_count(int index) const;
  void enter(Phase p, std::int64_t duration_ms, std::vector<MachineEvent> &out);
  void end_phase(std::vector<MachineEvent> &out);
  void choose_stop(std::vector<MachineEvent> &out);
  void start_fault(int bit, std::int64_t duration_ms,
                   std::vector<MachineEvent> &out);
  void clear_fault(std::vector<MachineEvent> &out);
  void roll_full(std::vector<MachineEvent> &out);
  void doff(std::vector<MachineEvent> &out);
  void restart(std::vector<MachineEvent> &out);
  void sign_on();
  void edge(std::vector<MachineEvent> &out, const std::string &key, bool onset);
  void state_edge(std::vector<MachineEvent> &out, const std::string &kind);
  int draw_fault_bit();

  factory::MachineIdentity id_;
  std::uint64_t seed_;
  factory::Rng rng_;
  std::int64_t now_;
  double pace_; // share of the desired speed it runs at

  Phase phase_ = Phase::Starting;
  std::int64_t phase_start_ = 0;
  std::int64_t phase_end_ = 0;
  bool forced_ = false;
  std::int64_t inch_rpm_milli_ = 3000;

  std::int64_t rev_units_ = 0;     // revolutions x 60,000,000 (milli-RPM x ms)
  std::int64_t count1_offset_ = 0; // count1 = revolutions + offset
  std::int64_t total_offset_ = 0;
  std::int64_t target1_;
  int completed_rolls_ = 0;
  std::int64_t roll_start_ms_;

  std::array<std::int64_t, 3> shift_counts_{}; // as each shift last closed
  int shift_index_ = -1;
  std::int64_t shift_start_ms_ = 0;
  std::int64_t shift_base_ = 0; // revolutions when the running shift began

  std::uint32_t faults_ = 0;
  int fault_bit_ = -1;
  bool blip_ = false;
  std::int64_t speed_unknown_until_ = 0;
  RpmQuality unknown_quality_ = RpmQuality::SignalOnly;
  std::int64_t reset_bit_until_ = 0;
  std::int64_t held_until_ = 0;
  std::int64_t silent_since_ = 0;

  int operator_id_ = 0;
  std::int64_t worker_since_ms_ = 0;
  std::int64_t last_real_worker_ms_ = 0;
  int boot_count_ = 1;
  std::int64_t boot_ms_;
  std::string boot_reason_ = "power_on";
  int rssi_base_;
};

} // namespace lc::sim
