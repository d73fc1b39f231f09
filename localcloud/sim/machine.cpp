/*
 * Simulates one machine as a chain of timed phases. advance() adds up turns in segments of
 * constant speed; when a phase runs out or the roll reaches its target, end_phase() or roll_full()
 * picks the next phase through enter(). The counters are offsets on one growing sum of revolution
 * units, so a counter is reset by moving its offset. Events go to the caller's vector with the
 * operator and boot count held at that moment, so the order of assignments and edges matters.
 * force() cuts into the same chain, and snapshot() derives the panel's readings without changing
 * anything.
 */
#include "sim/machine.hpp"

#include <algorithm>
#include <cmath>

#include "common/civil_time.hpp"
#include "history/fault_bits.hpp"

namespace lc::sim {
namespace {

// A unit is one milli-RPM for one millisecond: a turn at 1 RPM takes 60,000 ms at 1,000 milli-RPM,
// hence 60,000,000. Integers carry the fraction of a turn exactly from segment to segment.
constexpr std::int64_t kUnitsPerRev = 60'000'000;
constexpr std::int64_t kStartingMs = 8 * kSecondMs;
// A few machines run steadily below their desired speed (a worn drive, a heavy
// yarn), far enough under it that the floor counts them as slow runners.
constexpr double kSlowShare = 0.15;
constexpr double kSlowPace = 0.82;
// Now and then nobody comes to take a full roll off for a while.
constexpr double kLongWaitShare = 0.12;

// Draws that come from a hash rather than the machine's generator, so that
// they leave its sequence of random choices as it was.
double hashed_unit(std::uint64_t seed, std::uint64_t salt) {
  return factory::unit_from_hash(factory::splitmix64(seed ^ salt));
}

std::int64_t minutes(factory::Rng &r, double lo, double hi) {
  return static_cast<std::int64_t>(r.uniform(lo, hi) * kMinuteMs);
}

} // namespace

const char *rpm_quality_text(RpmQuality q) {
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

// The draws from rng_ come in a fixed order, boot_ms_ first, so adding or moving one changes the
// whole later course of a seed. pace_ hashes gateway and node without the seed, so the same
// machines are slow under any seed. The roll starts partly knitted: with a target of 1200 the
// counter begins between 0 and 1080.
MachineModel::MachineModel(factory::MachineIdentity id, std::uint64_t seed,
                           std::int64_t start_ms)
    : id_(std::move(id)),
      seed_(factory::hash_text(id_.gateway + "/" + id_.node, seed)),
      rng_(seed_), now_(start_ms),
      pace_(hashed_unit(factory::hash_text(id_.gateway + "/" + id_.node),
                        0x51f7a2c3ULL) < kSlowShare
                ? kSlowPace
                : 1.0),
      target1_(id_.set_value), roll_start_ms_(start_ms),
      boot_ms_(start_ms -
               static_cast<std::int64_t>(rng_.uniform(1, 20) * kDayMs)) {
  if (id_.workers.empty())
    id_.workers.push_back(999);
  rssi_base_ = static_cast<int>(rng_.between(-78, -48));
  boot_count_ = static_cast<int>(rng_.between(3, 40));
  total_offset_ = rng_.between(200'000, 4'000'000);
  count1_offset_ = rng_.between(0, target1_ * 9 / 10);
  sign_on();
  std::vector<MachineEvent> ignored;
  enter(Phase::Starting, kStartingMs, ignored);
}

std::int64_t MachineModel::revolutions() const {
  return rev_units_ / kUnitsPerRev;
}

std::int64_t MachineModel::running_rpm_milli(std::int64_t t) const {
  const double wobble =
      0.9 + 0.12 * factory::unit_from_hash(factory::splitmix64(
                       seed_ ^ static_cast<std::uint64_t>(t / kMinuteMs)));
  return static_cast<std::int64_t>(
             std::lround(id_.desired_rpm * pace_ * wobble * 10)) *
         100;
}

std::int64_t MachineModel::rpm_milli_at(std::int64_t t) const {
  switch (phase_) {
  case Phase::Running:
    return running_rpm_milli(t);
  case Phase::Starting: {
    // Rises in whole-second steps from a standstill to the running speed.
    const std::int64_t step = (t - phase_start_) / kSecondMs + 1;
    // The divisor below is one more than the steps, so the ramp stays under running speed. An
    // 8-second start has 9 steps: at 20,000 milli-RPM the first second gives 2,000 and the eighth
    // 16,000.
    const std::int64_t steps =
        std::max<std::int64_t>(1, (phase_end_ - phase_start_) / kSecondMs + 1);
    return running_rpm_milli(t) * std::min(step, steps) / (steps + 1) / 100 *
           100;
  }
  case Phase::Inching:
    return inch_rpm_milli_;
  default:
    return 0;
  }
}

// Each pass ends at the nearest phase end, timer or speed step, adds the turns made and then
// handles what fell due. One call may pass through many phases; a to_ms at or before now_ does
// nothing.
void MachineModel::advance(std::int64_t to_ms, std::vector<MachineEvent> &out) {
  while (now_ < to_ms) {
    std::int64_t seg_end = std::min(to_ms, phase_end_);
    if (speed_unknown_until_ > now_)
      seg_end = std::min(seg_end, speed_unknown_until_);
    if (reset_bit_until_ > now_)
      seg_end = std::min(seg_end, reset_bit_until_);
    if (held_until_ > now_)
      seg_end = std::min(seg_end, held_until_);
    if (phase_ == Phase::Running || phase_ == Phase::Starting) {
      const std::int64_t grid =
          phase_ == Phase::Running ? kMinuteMs : kSecondMs;
      // The speed is read once, at the segment's start, so a segment must not run past the minute
      // of its wobble, or past a second while starting.
      seg_end = std::min(seg_end, floor_to(now_, grid) + grid);
    }
    const std::int64_t r = rpm_milli_at(now_);
    bool hit = false;
    if (r > 0 && phase_ != Phase::RollDone) {
      const std::int64_t need_units =
          (target1_ - count1_offset_) * kUnitsPerRev - rev_units_;
      // Rounds up to the first millisecond at which the target is reached: one missing turn at
      // 25,000 milli-RPM takes 2,400 ms. A counter already at its target gives 0, and the roll is
      // full without time passing.
      const std::int64_t dt = need_units <= 0 ? 0 : (need_units + r - 1) / r;
      if (now_ + dt <= seg_end)
        seg_end = now_ + dt, hit = true;
    }
    rev_units_ += r * (seg_end - now_);
    now_ = seg_end;
    if (speed_unknown_until_ != 0 && speed_unknown_until_ <= now_)
      speed_unknown_until_ = 0;
    if (reset_bit_until_ != 0 && reset_bit_until_ <= now_) {
      reset_bit_until_ = 0;
      faults_ &= ~history::kPowerOnResetBit;
      edge(out, "device_restart", false);
    }
    if (held_until_ != 0 && held_until_ <= now_)
      held_until_ = 0;
    // A full roll goes before a phase ending at the same moment; roll_full() sets a new phase,
    // which end_phase() must not end at once.
    if (hit && phase_ != Phase::RollDone && phase_ != Phase::Silent)
      roll_full(out);
    else if (now_ >= phase_end_)
      end_phase(out);
  }
}

// The phase lasts at least 1 ms, so it ends after now_, and a duration of kForever or more is
// stored as kForever instead of being added to now_. Leaving Silent reports "online" here, so
// callers need not.
void MachineModel::enter(Phase p, std::int64_t duration_ms,
                         std::vector<MachineEvent> &out) {
  const bool was_silent = phase_ == Phase::Silent;
  phase_ = p;
  phase_start_ = now_;
  phase_end_ = duration_ms >= kForever
                   ? kForever
                   : now_ + std::max<std::int64_t>(duration_ms, 1);
  if (was_silent && p != Phase::Silent)
    state_edge(out, "online");
  switch (p) {
  case Phase::Inching:
    inch_rpm_milli_ = rng_.between(20, 50) * 100;
    break;
  case Phase::Silent:
    silent_since_ = now_;
    state_edge(out, "offline");
    break;
  default:
    break;
  }
}

void MachineModel::end_phase(std::vector<MachineEvent> &out) {
  forced_ = false;
  switch (phase_) {
  case Phase::Starting:
    // An exponential running time with a mean of 50 minutes, plus 2: a draw of 0.5 gives 34.7 + 2
    // = 36.7 minutes. Using 1 minus the draw keeps log() off zero when the draw is 0.
    enter(
        Phase::Running,
        static_cast<std::int64_t>(-std::log(1 - rng_.unit()) * 50 * kMinuteMs) +
            2 * kMinuteMs,
        out);
    break;
  case Phase::Running:
    choose_stop(out);
    break;
  case Phase::Inching:
    if (rng_.chance(0.7)) {
      enter(Phase::Starting, kStartingMs, out);
    } else {
      state_edge(out, "stop");
      enter(Phase::Idle, minutes(rng_, 1, 6), out);
    }
    break;
  case Phase::Idle:
    state_edge(out, "run");
    enter(Phase::Starting, kStartingMs, out);
    break;
  case Phase::Fault:
    clear_fault(out);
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

// One draw picks the outcome by cumulative limits: 0.3% restart, 0.4% silence, 3% lost speed
// signal, 9.3% inching, 29% idle stop and the remaining 58% a fault. Moving one limit changes the
// share of its neighbour too.
void MachineModel::choose_stop(std::vector<MachineEvent> &out) {
  const double u = rng_.unit();
  if (u < 0.003) {
    restart(out);
    enter(Phase::Idle, minutes(rng_, 1, 4), out);
  } else if (u < 0.007) {
    enter(Phase::Silent, minutes(rng_, 3, 40), out);
  } else if (u < 0.037) {
    // The speed sensor drops out; the machine keeps knitting.
    speed_unknown_until_ = now_ + minutes(rng_, 5, 30);
    unknown_quality_ =
        rng_.chance(0.7) ? RpmQuality::SignalOnly : RpmQuality::Unavailable;
    enter(Phase::Running, minutes(rng_, 10, 40), out);
  } else if (u < 0.13) {
    enter(Phase::Inching,
          static_cast<std::int64_t>(rng_.uniform(15, 90) * kSecondMs), out);
  } else if (u < 0.42) {
    // Workers leave at the shift's end, not at a stop: a stop with nobody
    // signed in is one of the unmanned stretches.
    const bool no_worker = operator_id_ == 0;
    state_edge(out, "stop");
    enter(Phase::Idle, minutes(rng_, 1, 15), out);
    if (!no_worker && count1() * 10 >= target1_ * 6 && rng_.chance(0.1))
      doff(out);
  } else {
    if (id_.dspc && rng_.chance(0.01)) {
      faults_ =
          rng_.chance(0.5) ? history::kWiringCoreMask : history::kWiringMask;
      // No single bit stands behind a wiring fault; -1 makes clear_fault() drop the mask without
      // an edge.
      fault_bit_ = -1;
      enter(Phase::Fault, minutes(rng_, 5, 30), out);
      return;
    }
    const bool blip = rng_.chance(0.03);
    start_fault(draw_fault_bit(),
                blip ? rng_.between(1000, 3000) : minutes(rng_, 0.5, 12), out);
    // Set after start_fault(), which resets the mark: the onset goes out unmarked and the clearing
    // edge carries it.
    blip_ = blip;
  }
}

int MachineModel::draw_fault_bit() {
  static constexpr int kBits[] = {0, 1, 2, 4, 5, 6, 7, 8};
  static constexpr double kWeights[] = {0.14, 0.12, 0.16, 0.08,
                                        0.24, 0.08, 0.10, 0.08};
  // Takes off weights until the rest falls inside one: 0.30 less 0.14 and 0.12 leaves 0.04, below
  // 0.16, so bit 2. The weights add up to 1; the return after the loop catches what rounding may
  // leave.
  double u = rng_.unit();
  for (int i = 0; i < 8; ++i) {
    if (u < kWeights[i])
      return kBits[i];
    u -= kWeights[i];
  }
  return 5;
}

void MachineModel::start_fault(int bit, std::int64_t duration_ms,
                               std::vector<MachineEvent> &out) {
  fault_bit_ = bit;
  blip_ = false;
  faults_ = (faults_ & history::kPowerOnResetBit) | (1u << bit);
  enter(Phase::Fault, duration_ms, out);
  edge(out, history::fault_key_for_bit(bit, id_.dspc), true);
}

// The edge needs fault_bit_ for its key and blip_ for its mark, so both are reset after it. The
// power-on bit stays, as advance() ends it by its own timer.
void MachineModel::clear_fault(std::vector<MachineEvent> &out) {
  if (fault_bit_ >= 0)
    edge(out, history::fault_key_for_bit(fault_bit_, id_.dspc), false);
  fault_bit_ = -1;
  blip_ = false;
  faults_ &= history::kPowerOnResetBit;
}

void MachineModel::roll_full(std::vector<MachineEvent> &out) {
  if (phase_ == Phase::Fault)
    clear_fault(out);
  faults_ |= id_.dspc ? history::kRollCompleteBit
                      : (history::kCounterBit | history::kRollCompleteBit);
  // The salt holds completed_rolls_, so the answer is fixed per roll. Both branches below make one
  // draw, which keeps the generator in step whichever is taken.
  const bool long_wait =
      hashed_unit(seed_, 0x9d3e61b5ULL ^
                             static_cast<std::uint64_t>(completed_rolls_)) <
      kLongWaitShare;
  enter(Phase::RollDone,
        long_wait ? minutes(rng_, 11, 15) : minutes(rng_, 2, 10), out);
  if (!id_.dspc)
    edge(out, "counter", true);
  edge(out, "roll_complete", true);
}

// Closes the roll and starts the next. The record is filled before the offset and target change,
// and the clearing edges go out before the Roll event.
void MachineModel::doff(std::vector<MachineEvent> &out) {
  RollRecord r;
  r.ts = now_;
  r.start_ms = roll_start_ms_;
  r.counter_before = count1();
  r.set_value = target1_;
  // Rounded to one decimal before the comparison: 1140 of 1200 is 95.0 and completed, 1139 is 94.9
  // and incomplete.
  r.pct = target1_ > 0 ? std::round(static_cast<double>(r.counter_before) *
                                    1000.0 / target1_) /
                             10.0
                       : 0;
  r.completed = r.pct >= 95;
  if (r.completed)
    ++completed_rolls_;
  if (faults_ & (history::kCounterBit | history::kRollCompleteBit)) {
    faults_ &= ~(history::kCounterBit | history::kRollCompleteBit);
    if (!id_.dspc)
      edge(out, "counter", false);
    edge(out, "roll_complete", false);
  }
  // Cancels the turns made so far, so the new roll's counter starts at 0 to 3.
  count1_offset_ = rng_.between(0, 3) - revolutions();
  roll_start_ms_ = now_;
  if (rng_.chance(0.08))
    target1_ = rng_.between(10, 15) * 100;
  out.push_back({MachineEvent::Kind::Roll, now_,
                 r.completed ? "completed" : "incomplete", true, false, r,
                 operator_id_, boot_count_});
}

std::int64_t MachineModel::shift_count(int index) const {
  return index == shift_index_ ? revolutions() - shift_base_
                               : shift_counts_[static_cast<std::size_t>(index)];
}

// Repeated calls for the same occurrence change nothing. The closing count is stored while
// shift_index_ and shift_base_ still describe the old shift: with a base of 10,000 and 10,480
// turns it keeps 480. The same index with a new start also begins again at zero.
void MachineModel::follow_shift(int index, std::int64_t start_ms) {
  if (index == shift_index_ && start_ms == shift_start_ms_)
    return;
  if (shift_index_ >= 0)
    shift_counts_[static_cast<std::size_t>(shift_index_)] =
        shift_count(shift_index_);
  shift_index_ = index >= 0 && index < 3 ? index : -1;
  shift_start_ms_ = start_ms;
  shift_base_ = revolutions();
}

// A fault is ended first, so its clearing edge bears the old boot count and the edges below the
// new one. The lifetime count starts again at 0 to 20 and the shift counts at zero, while the
// roll's counter goes on. The caller must enter the phase that follows.
void MachineModel::restart(std::vector<MachineEvent> &out) {
  static const char *kReasons[] = {"power_on", "brownout", "watchdog"};
  if (phase_ == Phase::Fault)
    clear_fault(out);
  total_offset_ = rng_.between(0, 20) - revolutions();
  // The shift counters live beside the lifetime counter and go with it.
  shift_counts_ = {};
  shift_base_ = revolutions();
  ++boot_count_;
  boot_ms_ = now_;
  boot_reason_ = kReasons[rng_.between(0, 2)];
  faults_ |= history::kPowerOnResetBit;
  reset_bit_until_ = now_ + 8 * kSecondMs;
  state_edge(out, "restart");
  edge(out, "device_restart", true);
}

void MachineModel::set_operator(int worker_id) {
  if (worker_id == operator_id_)
    return;
  if (operator_id_ > 0)
    last_real_worker_ms_ = now_;
  operator_id_ = worker_id;
  worker_since_ms_ = now_;
}

void MachineModel::sign_on() {
  operator_id_ =
      rng_.chance(0.8)
          ? id_.workers.front()
          : id_.workers[static_cast<std::size_t>(rng_.between(
                0, static_cast<std::int64_t>(id_.workers.size()) - 1))];
  worker_since_ms_ = now_;
}

// Reads blip_, operator_id_ and boot_count_ as they are now, so callers must change them on the
// right side of this call.
void MachineModel::edge(std::vector<MachineEvent> &out, const std::string &key,
                        bool onset) {
  out.push_back({MachineEvent::Kind::FaultEdge,
                 now_,
                 key,
                 onset,
                 blip_,
                 {},
                 operator_id_,
                 boot_count_});
}

void MachineModel::state_edge(std::vector<MachineEvent> &out,
                              const std::string &kind) {
  out.push_back({MachineEvent::Kind::StateEdge,
                 now_,
                 kind,
                 true,
                 false,
                 {},
                 operator_id_,
                 boot_count_});
}

bool MachineModel::force(Scenario s, std::int64_t until_ms, int fault_bit,
                         std::vector<MachineEvent> &out) {
  if (is_gateway_scenario(s) || s == Scenario::RecorderGap)
    return false;
  if (s == Scenario::DspcWiring && !id_.dspc)
    return false;
  if (s == Scenario::Fault &&
      std::find(std::begin(history::kActiveFaultBits),
                std::end(history::kActiveFaultBits),
                fault_bit) == std::end(history::kActiveFaultBits))
    return false;
  const std::int64_t span = until_ms >= kForever
                                ? kForever
                                : std::max<std::int64_t>(until_ms - now_, 1);
  // Closes the old state before a new phase: a fault reports its end and a waiting roll is doffed.
  // The two doff scenarios call doff() themselves and would otherwise record two rolls.
  auto leave = [&] {
    if (phase_ == Phase::Fault)
      clear_fault(out);
    if (phase_ == Phase::RollDone && s != Scenario::Doff &&
        s != Scenario::IncompleteDoff)
      doff(out);
  };
  switch (s) {
  case Scenario::Auto:
    forced_ = false;
    held_until_ = 0;
    speed_unknown_until_ = 0;
    // Lets the phase run out now, so end_phase() closes it in the usual way, for instance by
    // clearing a fault.
    phase_end_ = now_;
    end_phase(out);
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
      last_real_worker_ms_ = now_, operator_id_ = 0, worker_since_ms_ = now_;
    else if (operator_id_ == 0)
      sign_on();
    state_edge(out, "stop");
    enter(Phase::Idle, span, out);
    break;
  case Scenario::Fault:
    leave();
    start_fault(fault_bit, span, out);
    break;
  case Scenario::DspcWiring:
    leave();
    faults_ = history::kWiringMask;
    fault_bit_ = -1;
    enter(Phase::Fault, span, out);
    break;
  case Scenario::RollComplete:
    leave();
    roll_full(out);
    // Replaces the wait that roll_full() drew. The counter is not moved, so the later doff can
    // still record an incomplete roll.
    phase_end_ = span >= kForever ? kForever : now_ + span;
    break;
  case Scenario::Doff:
  case Scenario::IncompleteDoff:
    if (phase_ == Phase::Fault)
      clear_fault(out);
    doff(out);
    enter(Phase::Starting, kStartingMs, out);
    return true;
  case Scenario::SpeedUnknown:
    speed_unknown_until_ = std::min(kForever, now_ + span);
    unknown_quality_ = RpmQuality::SignalOnly;
    return true;
  case Scenario::PanelSilent:
    leave();
    enter(Phase::Silent, span, out);
    break;
  case Scenario::Held:
    held_until_ = std::min(kForever, now_ + span);
    return true;
  case Scenario::Restart:
    // Comes before leave(), so a roll doffed there already carries the new boot count.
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

// While the speed is unknown, rpm still holds the model's speed; quality tells readers not to rely
// on it, and operational_running is false even though state may be 1.
MachineSnapshot MachineModel::snapshot() const {
  MachineSnapshot m;
  m.at_ms = now_;
  const std::int64_t r = rpm_milli_at(now_);
  m.rpm = static_cast<double>(r / 100) / 10.0;
  m.quality =
      speed_unknown_until_ > now_ ? unknown_quality_ : RpmQuality::Measured;
  m.eligible = m.quality == RpmQuality::Measured;
  m.state = phase_ == Phase::Running || phase_ == Phase::Starting ? 1
            : phase_ == Phase::Inching                            ? 2
                                                                  : 0;
  m.operational_running = m.eligible && m.state != 0 && r > 0;
  m.count1 = count1();
  m.target1 = target1_;
  m.total_count = revolutions() + total_offset_;
  m.faults = faults_;
  m.online = phase_ != Phase::Silent;
  // One miss for each full 5 seconds of silence: 32 seconds give 6.
  m.misses =
      m.online ? 0 : static_cast<int>((now_ - silent_since_) / (5 * kSecondMs));
  m.completed_rolls = completed_rolls_;
  for (int i = 0; i < 3; ++i)
    m.shift_counts[static_cast<std::size_t>(i)] = shift_count(i);
  m.operator_id = operator_id_;
  m.starting = phase_ == Phase::Starting;
  m.pulse_seen = r > 0;
  m.roll_end_stop = phase_ == Phase::RollDone;
  m.held = held_until_ > now_;
  m.boot_count = boot_count_;
  m.uptime_s = (now_ - boot_ms_) / kSecondMs;
  m.boot_reason = boot_reason_;
  m.data_ts = m.online ? now_ : silent_since_;
  m.worker_since_ms = worker_since_ms_;
  m.last_real_worker_ms = operator_id_ > 0 ? now_ : last_real_worker_ms_;
  m.rssi =
      rssi_base_ +
      static_cast<int>(factory::splitmix64(seed_ ^ static_cast<std::uint64_t>(
                                                       now_ / kMinuteMs)) %
                       7) -
      3;
  return m;
}

} // namespace lc::sim
