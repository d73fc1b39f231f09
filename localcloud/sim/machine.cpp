#include "sim/machine.hpp"

#include <algorithm>
#include <cmath>

#include "sim/civil_time.hpp"
#include "sim/fault_bits.hpp"

namespace lc::sim {
namespace {

constexpr std::int64_t kUnitsPerRev = 60'000'000;
constexpr std::int64_t kStartingMs = 8 * kSecondMs;

std::int64_t minutes(Rng &r, double lo, double hi) {
  return static_cast<std::int64_t>(r.uniform(lo, hi) * kMinuteMs);
}

} // namespace

const char *rpmQualityText(RpmQuality q) {
  switch (q) {
  case RpmQuality::Measured:
    return "measured";
  case RpmQuality::SignalOnly:
    return "signal_only";
  case RpmQuality::Unavailable:
    return "unavailable";
  }
  return "measured";
}

MachineModel::MachineModel(MachineIdentity id, std::uint64_t seed,
                           std::int64_t startMs)
    : id_(std::move(id)), seed_(hashText(id_.gateway + "/" + id_.node, seed)),
      rng_(seed_), now_(startMs), target1_(id_.setValue), rollStartMs_(startMs),
      bootMs_(startMs -
              static_cast<std::int64_t>(rng_.uniform(1, 20) * kDayMs)) {
  if (id_.workers.empty())
    id_.workers.push_back(999);
  rssiBase_ = static_cast<int>(rng_.between(-78, -48));
  bootCount_ = static_cast<int>(rng_.between(3, 40));
  totalOffset_ = rng_.between(200'000, 4'000'000);
  count1Offset_ = rng_.between(0, target1_ * 9 / 10);
  signOn();
  std::vector<MachineEvent> ignored;
  enter(Phase::Starting, kStartingMs, ignored);
}

std::int64_t MachineModel::revolutions() const {
  return revUnits_ / kUnitsPerRev;
}

std::int64_t MachineModel::runningRpmMilli(std::int64_t t) const {
  const double wobble =
      0.9 + 0.12 * unitFromHash(splitmix64(
                       seed_ ^ static_cast<std::uint64_t>(t / kMinuteMs)));
  return static_cast<std::int64_t>(std::lround(id_.desiredRpm * wobble * 10)) *
         100;
}

std::int64_t MachineModel::rpmMilliAt(std::int64_t t) const {
  switch (phase_) {
  case Phase::Running:
    return runningRpmMilli(t);
  case Phase::Starting: {
    // Rises in whole-second steps from a standstill to the running speed.
    const std::int64_t step = (t - phaseStart_) / kSecondMs + 1;
    const std::int64_t steps =
        std::max<std::int64_t>(1, (phaseEnd_ - phaseStart_) / kSecondMs + 1);
    return runningRpmMilli(t) * std::min(step, steps) / (steps + 1) / 100 * 100;
  }
  case Phase::Inching:
    return inchRpmMilli_;
  default:
    return 0;
  }
}

void MachineModel::advance(std::int64_t toMs, std::vector<MachineEvent> &out) {
  while (now_ < toMs) {
    std::int64_t segEnd = std::min(toMs, phaseEnd_);
    if (speedUnknownUntil_ > now_)
      segEnd = std::min(segEnd, speedUnknownUntil_);
    if (resetBitUntil_ > now_)
      segEnd = std::min(segEnd, resetBitUntil_);
    if (heldUntil_ > now_)
      segEnd = std::min(segEnd, heldUntil_);
    if (phase_ == Phase::Running || phase_ == Phase::Starting) {
      const std::int64_t grid =
          phase_ == Phase::Running ? kMinuteMs : kSecondMs;
      segEnd = std::min(segEnd, floorTo(now_, grid) + grid);
    }
    const std::int64_t r = rpmMilliAt(now_);
    bool hit = false;
    if (r > 0 && phase_ != Phase::RollDone) {
      const std::int64_t needUnits =
          (target1_ - count1Offset_) * kUnitsPerRev - revUnits_;
      const std::int64_t dt = needUnits <= 0 ? 0 : (needUnits + r - 1) / r;
      if (now_ + dt <= segEnd)
        segEnd = now_ + dt, hit = true;
    }
    revUnits_ += r * (segEnd - now_);
    now_ = segEnd;
    if (speedUnknownUntil_ != 0 && speedUnknownUntil_ <= now_)
      speedUnknownUntil_ = 0;
    if (resetBitUntil_ != 0 && resetBitUntil_ <= now_) {
      resetBitUntil_ = 0;
      faults_ &= ~kPowerOnResetBit;
      edge(out, "device_restart", false);
    }
    if (heldUntil_ != 0 && heldUntil_ <= now_)
      heldUntil_ = 0;
    if (hit && phase_ != Phase::RollDone && phase_ != Phase::Silent)
      rollFull(out);
    else if (now_ >= phaseEnd_)
      endPhase(out);
  }
}

void MachineModel::enter(Phase p, std::int64_t durationMs,
                         std::vector<MachineEvent> &out) {
  const bool wasSilent = phase_ == Phase::Silent;
  phase_ = p;
  phaseStart_ = now_;
  phaseEnd_ = durationMs >= kForever
                  ? kForever
                  : now_ + std::max<std::int64_t>(durationMs, 1);
  if (wasSilent && p != Phase::Silent)
    stateEdge(out, "online");
  switch (p) {
  case Phase::Inching:
    inchRpmMilli_ = rng_.between(20, 50) * 100;
    break;
  case Phase::Silent:
    silentSince_ = now_;
    stateEdge(out, "offline");
    break;
  default:
    break;
  }
}

void MachineModel::endPhase(std::vector<MachineEvent> &out) {
  forced_ = false;
  switch (phase_) {
  case Phase::Starting:
    enter(
        Phase::Running,
        static_cast<std::int64_t>(-std::log(1 - rng_.unit()) * 50 * kMinuteMs) +
            2 * kMinuteMs,
        out);
    break;
  case Phase::Running:
    chooseStop(out);
    break;
  case Phase::Inching:
    if (rng_.chance(0.7)) {
      enter(Phase::Starting, kStartingMs, out);
    } else {
      stateEdge(out, "stop");
      enter(Phase::Idle, minutes(rng_, 1, 6), out);
    }
    break;
  case Phase::Idle:
    if (operatorId_ == 0)
      signOn();
    stateEdge(out, "run");
    enter(Phase::Starting, kStartingMs, out);
    break;
  case Phase::Fault:
    clearFault(out);
    enter(Phase::Starting, kStartingMs, out);
    break;
  case Phase::RollDone:
    doff(out);
    enter(Phase::Starting, kStartingMs, out);
    break;
  case Phase::Silent:
    enter(Phase::Starting, kStartingMs, out);
    break;
  }
}

void MachineModel::chooseStop(std::vector<MachineEvent> &out) {
  const double u = rng_.unit();
  if (u < 0.003) {
    restart(out);
    enter(Phase::Idle, minutes(rng_, 1, 4), out);
  } else if (u < 0.007) {
    enter(Phase::Silent, minutes(rng_, 3, 40), out);
  } else if (u < 0.037) {
    // The speed sensor drops out; the machine keeps knitting.
    speedUnknownUntil_ = now_ + minutes(rng_, 5, 30);
    unknownQuality_ =
        rng_.chance(0.7) ? RpmQuality::SignalOnly : RpmQuality::Unavailable;
    enter(Phase::Running, minutes(rng_, 10, 40), out);
  } else if (u < 0.13) {
    enter(Phase::Inching,
          static_cast<std::int64_t>(rng_.uniform(15, 90) * kSecondMs), out);
  } else if (u < 0.42) {
    const bool noWorker = rng_.chance(0.35);
    if (noWorker) {
      lastRealWorkerMs_ = now_;
      operatorId_ = 0;
      workerSinceMs_ = now_;
    }
    stateEdge(out, "stop");
    enter(Phase::Idle, minutes(rng_, 1, 15), out);
    if (!noWorker && count1() * 10 >= target1_ * 6 && rng_.chance(0.1))
      doff(out);
  } else {
    if (id_.dspc && rng_.chance(0.01)) {
      faults_ = rng_.chance(0.5) ? kWiringCoreMask : kWiringMask;
      faultBit_ = -1;
      enter(Phase::Fault, minutes(rng_, 5, 30), out);
      return;
    }
    const bool blip = rng_.chance(0.03);
    startFault(drawFaultBit(),
               blip ? rng_.between(1000, 3000) : minutes(rng_, 0.5, 12), out);
    blip_ = blip;
  }
}

int MachineModel::drawFaultBit() {
  static constexpr int kBits[] = {0, 1, 2, 4, 5, 6, 7, 8};
  static constexpr double kWeights[] = {0.14, 0.12, 0.16, 0.08,
                                        0.24, 0.08, 0.10, 0.08};
  double u = rng_.unit();
  for (int i = 0; i < 8; ++i) {
    if (u < kWeights[i])
      return kBits[i];
    u -= kWeights[i];
  }
  return 5;
}

void MachineModel::startFault(int bit, std::int64_t durationMs,
                              std::vector<MachineEvent> &out) {
  faultBit_ = bit;
  blip_ = false;
  faults_ = (faults_ & kPowerOnResetBit) | (1u << bit);
  enter(Phase::Fault, durationMs, out);
  edge(out, faultKeyForBit(bit, id_.dspc), true);
}

void MachineModel::clearFault(std::vector<MachineEvent> &out) {
  if (faultBit_ >= 0)
    edge(out, faultKeyForBit(faultBit_, id_.dspc), false);
  faultBit_ = -1;
  blip_ = false;
  faults_ &= kPowerOnResetBit;
}

void MachineModel::rollFull(std::vector<MachineEvent> &out) {
  if (phase_ == Phase::Fault)
    clearFault(out);
  faults_ |= id_.dspc ? kRollCompleteBit : (kCounterBit | kRollCompleteBit);
  enter(Phase::RollDone, minutes(rng_, 2, 10), out);
  if (!id_.dspc)
    edge(out, "counter", true);
  edge(out, "roll_complete", true);
}

void MachineModel::doff(std::vector<MachineEvent> &out) {
  RollRecord r;
  r.ts = now_;
  r.startMs = rollStartMs_;
  r.counterBefore = count1();
  r.setValue = target1_;
  r.pct = target1_ > 0 ? std::round(static_cast<double>(r.counterBefore) *
                                    1000.0 / target1_) /
                             10.0
                       : 0;
  r.completed = r.pct >= 95;
  if (r.completed)
    ++completedRolls_;
  if (faults_ & (kCounterBit | kRollCompleteBit)) {
    faults_ &= ~(kCounterBit | kRollCompleteBit);
    if (!id_.dspc)
      edge(out, "counter", false);
    edge(out, "roll_complete", false);
  }
  count1Offset_ = rng_.between(0, 3) - revolutions();
  rollStartMs_ = now_;
  if (rng_.chance(0.08))
    target1_ = rng_.between(10, 15) * 100;
  out.push_back({MachineEvent::Kind::Roll, now_,
                 r.completed ? "completed" : "incomplete", true, false, r,
                 operatorId_, bootCount_});
}

void MachineModel::restart(std::vector<MachineEvent> &out) {
  static const char *kReasons[] = {"power_on", "brownout", "watchdog"};
  if (phase_ == Phase::Fault)
    clearFault(out);
  totalOffset_ = rng_.between(0, 20) - revolutions();
  ++bootCount_;
  bootMs_ = now_;
  bootReason_ = kReasons[rng_.between(0, 2)];
  faults_ |= kPowerOnResetBit;
  resetBitUntil_ = now_ + 8 * kSecondMs;
  stateEdge(out, "restart");
  edge(out, "device_restart", true);
}

void MachineModel::signOn() {
  operatorId_ =
      rng_.chance(0.8)
          ? id_.workers.front()
          : id_.workers[static_cast<std::size_t>(rng_.between(
                0, static_cast<std::int64_t>(id_.workers.size()) - 1))];
  workerSinceMs_ = now_;
}

void MachineModel::edge(std::vector<MachineEvent> &out, const std::string &key,
                        bool onset) {
  out.push_back({MachineEvent::Kind::FaultEdge,
                 now_,
                 key,
                 onset,
                 blip_,
                 {},
                 operatorId_,
                 bootCount_});
}

void MachineModel::stateEdge(std::vector<MachineEvent> &out,
                             const std::string &kind) {
  out.push_back({MachineEvent::Kind::StateEdge,
                 now_,
                 kind,
                 true,
                 false,
                 {},
                 operatorId_,
                 bootCount_});
}

bool MachineModel::force(Scenario s, std::int64_t untilMs, int faultBit,
                         std::vector<MachineEvent> &out) {
  if (isGatewayScenario(s) || s == Scenario::RecorderGap)
    return false;
  if (s == Scenario::DspcWiring && !id_.dspc)
    return false;
  if (s == Scenario::Fault &&
      std::find(std::begin(kActiveFaultBits), std::end(kActiveFaultBits),
                faultBit) == std::end(kActiveFaultBits))
    return false;
  const std::int64_t span = untilMs >= kForever
                                ? kForever
                                : std::max<std::int64_t>(untilMs - now_, 1);
  auto leave = [&] {
    if (phase_ == Phase::Fault)
      clearFault(out);
    if (phase_ == Phase::RollDone && s != Scenario::Doff &&
        s != Scenario::IncompleteDoff)
      doff(out);
  };
  switch (s) {
  case Scenario::Auto:
    forced_ = false;
    heldUntil_ = 0;
    speedUnknownUntil_ = 0;
    phaseEnd_ = now_;
    endPhase(out);
    return true;
  case Scenario::Running:
    leave();
    enter(Phase::Running, span, out);
    break;
  case Scenario::Starting:
    leave();
    enter(Phase::Starting, std::min(span, kStartingMs), out);
    break;
  case Scenario::Inching:
    leave();
    enter(Phase::Inching, span, out);
    break;
  case Scenario::IdleNoReason:
  case Scenario::IdleNoWorker:
    leave();
    if (s == Scenario::IdleNoWorker)
      lastRealWorkerMs_ = now_, operatorId_ = 0, workerSinceMs_ = now_;
    else if (operatorId_ == 0)
      signOn();
    stateEdge(out, "stop");
    enter(Phase::Idle, span, out);
    break;
  case Scenario::Fault:
    leave();
    startFault(faultBit, span, out);
    break;
  case Scenario::DspcWiring:
    leave();
    faults_ = kWiringMask;
    faultBit_ = -1;
    enter(Phase::Fault, span, out);
    break;
  case Scenario::RollComplete:
    leave();
    rollFull(out);
    phaseEnd_ = span >= kForever ? kForever : now_ + span;
    break;
  case Scenario::Doff:
  case Scenario::IncompleteDoff:
    if (phase_ == Phase::Fault)
      clearFault(out);
    doff(out);
    enter(Phase::Starting, kStartingMs, out);
    return true;
  case Scenario::SpeedUnknown:
    speedUnknownUntil_ = std::min(kForever, now_ + span);
    unknownQuality_ = RpmQuality::SignalOnly;
    return true;
  case Scenario::PanelSilent:
    leave();
    enter(Phase::Silent, span, out);
    break;
  case Scenario::Held:
    heldUntil_ = std::min(kForever, now_ + span);
    return true;
  case Scenario::Restart:
    restart(out);
    leave();
    enter(Phase::Idle, kMinuteMs, out);
    return true;
  default:
    return false;
  }
  forced_ = true;
  return true;
}

MachineSnapshot MachineModel::snapshot() const {
  MachineSnapshot m;
  m.atMs = now_;
  const std::int64_t r = rpmMilliAt(now_);
  m.rpm = static_cast<double>(r / 100) / 10.0;
  m.quality =
      speedUnknownUntil_ > now_ ? unknownQuality_ : RpmQuality::Measured;
  m.eligible = m.quality == RpmQuality::Measured;
  m.state = phase_ == Phase::Running || phase_ == Phase::Starting ? 1
            : phase_ == Phase::Inching                            ? 2
                                                                  : 0;
  m.operationalRunning = m.eligible && m.state != 0 && r > 0;
  m.count1 = count1();
  m.target1 = target1_;
  m.totalCount = revolutions() + totalOffset_;
  m.faults = faults_;
  m.online = phase_ != Phase::Silent;
  m.misses =
      m.online ? 0 : static_cast<int>((now_ - silentSince_) / (5 * kSecondMs));
  m.completedRolls = completedRolls_;
  m.operatorId = operatorId_;
  m.starting = phase_ == Phase::Starting;
  m.pulseSeen = r > 0;
  m.rollEndStop = phase_ == Phase::RollDone;
  m.held = heldUntil_ > now_;
  m.bootCount = bootCount_;
  m.uptimeS = (now_ - bootMs_) / kSecondMs;
  m.bootReason = bootReason_;
  m.dataTs = m.online ? now_ : silentSince_;
  m.workerSinceMs = workerSinceMs_;
  m.lastRealWorkerMs = operatorId_ > 0 ? now_ : lastRealWorkerMs_;
  m.rssi =
      rssiBase_ +
      static_cast<int>(
          splitmix64(seed_ ^ static_cast<std::uint64_t>(now_ / kMinuteMs)) %
          7) -
      3;
  return m;
}

} // namespace lc::sim
