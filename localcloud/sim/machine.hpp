#pragma once
// One knitting machine with its panel, advanced on the simulated clock. Every
// random choice is drawn at a change of phase from the machine's own generator
// and the speed wobble comes from a hash of the minute, so the course does not
// depend on the step size.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "sim/rng.hpp"
#include "sim/scenario.hpp"

namespace lc::sim {

struct MachineIdentity {
  std::string gateway;
  std::string node;
  std::string name;
  bool dspc = false;
  bool recorder = true;
  std::string productKey; // "ch_panel", "dspc_display", ...
  int serial = 1;
  double desiredRpm = 26;
  int setValue = 1200;
  std::string fwVersion = "4.2.1";
  std::vector<int>
      workers; // worker ids who may sign in here; the first is the usual one
};

enum class RpmQuality { Measured, SignalOnly, Unavailable };
const char *rpmQualityText(RpmQuality q);

struct MachineSnapshot {
  std::int64_t atMs = 0;
  double rpm = 0; // one decimal
  RpmQuality quality = RpmQuality::Measured;
  bool eligible = true; // operational_state_eligible
  bool operationalRunning = false;
  std::int64_t count1 = 0;
  std::int64_t target1 = 0;
  std::int64_t totalCount = 0;
  int state = 0; // 0 stopped, 1 running or starting, 2 inching
  std::uint32_t faults = 0;
  bool online = true;
  int misses = 0;
  int completedRolls = 0;
  int operatorId = 0;
  bool starting = false;
  bool pulseSeen = false;
  bool rollEndStop = false;
  bool held = false;
  int bootCount = 1;
  std::int64_t uptimeS = 0;
  std::string bootReason;
  std::int64_t dataTs = 0;
  std::int64_t workerSinceMs = 0;
  std::int64_t lastRealWorkerMs = 0;
  int rssi = -60;
};

struct RollRecord {
  std::int64_t ts = 0; // the doff
  std::int64_t startMs = 0;
  std::int64_t counterBefore = 0;
  std::int64_t setValue = 0;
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
  int operatorId = 0; // who is signed in after the event
  int bootCount = 0;  // the panel's recorder session at the event
};

class MachineModel {
public:
  static constexpr std::int64_t kForever =
      std::numeric_limits<std::int64_t>::max() / 4;

  MachineModel(MachineIdentity id, std::uint64_t seed, std::int64_t startMs);

  const MachineIdentity &identity() const { return id_; }
  std::int64_t now() const { return now_; }

  void advance(std::int64_t toMs, std::vector<MachineEvent> &out);
  // Forces a state from now until `untilMs` (kForever holds it until "auto");
  // `faultBit` picks the bit for Scenario::Fault. Gateway scenarios are not for
  // machines. Answers false when the scenario does not apply (wiring on a CH
  // panel, a gateway scenario).
  bool force(Scenario s, std::int64_t untilMs, int faultBit,
             std::vector<MachineEvent> &out);

  MachineSnapshot snapshot() const;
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

  std::int64_t rpmMilliAt(std::int64_t t) const;
  std::int64_t runningRpmMilli(std::int64_t t) const;
  std::int64_t revolutions() const;
  std::int64_t count1() const { return revolutions() + count1Offset_; }
  void enter(Phase p, std::int64_t durationMs, std::vector<MachineEvent> &out);
  void endPhase(std::vector<MachineEvent> &out);
  void chooseStop(std::vector<MachineEvent> &out);
  void startFault(int bit, std::int64_t durationMs,
                  std::vector<MachineEvent> &out);
  void clearFault(std::vector<MachineEvent> &out);
  void rollFull(std::vector<MachineEvent> &out);
  void doff(std::vector<MachineEvent> &out);
  void restart(std::vector<MachineEvent> &out);
  void signOn();
  void edge(std::vector<MachineEvent> &out, const std::string &key, bool onset);
  void stateEdge(std::vector<MachineEvent> &out, const std::string &kind);
  int drawFaultBit();

  MachineIdentity id_;
  std::uint64_t seed_;
  Rng rng_;
  std::int64_t now_;

  Phase phase_ = Phase::Starting;
  std::int64_t phaseStart_ = 0;
  std::int64_t phaseEnd_ = 0;
  bool forced_ = false;
  std::int64_t inchRpmMilli_ = 3000;

  std::int64_t revUnits_ = 0;     // revolutions x 60,000,000 (milli-RPM x ms)
  std::int64_t count1Offset_ = 0; // count1 = revolutions + offset
  std::int64_t totalOffset_ = 0;
  std::int64_t target1_;
  int completedRolls_ = 0;
  std::int64_t rollStartMs_;

  std::uint32_t faults_ = 0;
  int faultBit_ = -1;
  bool blip_ = false;
  std::int64_t speedUnknownUntil_ = 0;
  RpmQuality unknownQuality_ = RpmQuality::SignalOnly;
  std::int64_t resetBitUntil_ = 0;
  std::int64_t heldUntil_ = 0;
  std::int64_t silentSince_ = 0;

  int operatorId_ = 0;
  std::int64_t workerSinceMs_ = 0;
  std::int64_t lastRealWorkerMs_ = 0;
  int bootCount_ = 1;
  std::int64_t bootMs_;
  std::string bootReason_ = "power_on";
  int rssiBase_;
};

} // namespace lc::sim
