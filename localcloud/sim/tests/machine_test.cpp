/*
 * Drives one simulated machine panel through its public calls and checks the snapshots and events
 * it yields. A test builds a model from an identity, a seed and a start time, then either lets the
 * seeded course run or pins a scenario with force. The clock moves when advance is given a later
 * absolute time in milliseconds. Both calls add events to the vector passed in, so it holds the
 * history of the run until a test clears it.
 */
#include <gtest/gtest.h>

#include "common/civil_time.hpp"
#include "history/fault_bits.hpp"
#include "sim/machine.hpp"

using namespace lc;
using namespace lc::factory;
using namespace lc::history;
using namespace lc::sim;

namespace {

constexpr std::int64_t kOrigin = 1797292800000; // 2026-12-15T00:00:00Z

// The speed and count bounds in the tests repeat the 26 RPM and the 1,000 set here, so a change to
// either has to reach those bounds too.
MachineIdentity identity(bool dspc = false) {
  MachineIdentity id;
  id.gateway = "ZUVO-GTWY-T1";
  id.node = dspc ? "D1" : "C1";
  id.dspc = dspc;
  id.product_key = dspc ? "dspc_display" : "ch_panel";
  id.desired_rpm = 26;
  id.set_value = 1000;
  id.workers = {7, 8, 9};
  return id;
}

void expect_same_snapshot(const MachineSnapshot &a, const MachineSnapshot &b) {
  EXPECT_EQ(a.count1, b.count1);
  EXPECT_EQ(a.total_count, b.total_count);
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.faults, b.faults);
  EXPECT_EQ(a.completed_rolls, b.completed_rolls);
  EXPECT_EQ(a.operator_id, b.operator_id);
  EXPECT_DOUBLE_EQ(a.rpm, b.rpm);
}

} // namespace

// The same six hours are walked in 21,600 one-second steps and in 360 one-minute steps. Equal
// results mean that nothing in the model, random draws included, may depend on how often advance
// is called.
TEST(MachineModel, SameSeedGivesTheSameCourseWhateverTheStepSize) {
  MachineModel by_second(identity(), 42, kOrigin),
      by_minute(identity(), 42, kOrigin), other(identity(), 43, kOrigin);
  std::vector<MachineEvent> e1, e2, e3;
  const std::int64_t end = kOrigin + 6 * kHourMs;
  for (std::int64_t t = kOrigin + kSecondMs; t <= end; t += kSecondMs)
    by_second.advance(t, e1);
  for (std::int64_t t = kOrigin + kMinuteMs; t <= end; t += kMinuteMs)
    by_minute.advance(t, e2);
  other.advance(end, e3);
  expect_same_snapshot(by_second.snapshot(), by_minute.snapshot());
  // A fatal check, because the loop below indexes e2 by the length of e1.
  ASSERT_EQ(e1.size(), e2.size());
  for (std::size_t i = 0; i < e1.size(); ++i) {
    EXPECT_EQ(e1[i].ts, e2[i].ts);
    EXPECT_EQ(e1[i].key, e2[i].key);
  }
  EXPECT_NE(by_second.snapshot().total_count, other.snapshot().total_count);
  EXPECT_GT(e1.size(), 5u) << "six hours should bring stops, faults and rolls";
}

TEST(MachineModel, RunsAtRealisticSpeedAndCountsRevolutions) {
  MachineModel m(identity(), 1, kOrigin);
  std::vector<MachineEvent> ev;
  // The scenario is held for an hour, so it cannot run out within the ten minutes measured.
  ASSERT_TRUE(m.force(Scenario::Running, kOrigin + kHourMs, 0, ev));
  const MachineSnapshot before = m.snapshot();
  m.advance(kOrigin + 10 * kMinuteMs, ev);
  const MachineSnapshot s = m.snapshot();
  EXPECT_EQ(s.state, 1);
  EXPECT_EQ(s.faults & ~kPowerOnResetBit, 0u);
  // With 26 RPM wanted, the speed must lie between 23.3 and 26.62, and ten minutes must bring 233
  // to 266 revolutions.
  EXPECT_GE(s.rpm, 26 * 0.9 - 0.1);
  EXPECT_LE(s.rpm, 26 * 1.02 + 0.1);
  EXPECT_TRUE(s.operational_running);
  const std::int64_t counted = s.total_count - before.total_count;
  EXPECT_GE(counted, 10 * 26 * 0.9 - 1);
  EXPECT_LE(counted, 10 * 26 * 1.02 + 1);
  // A new roll starts count1 afresh, so its difference matches the lifetime counter only if no
  // roll came off in between.
  if (s.count1 >= before.count1) {
    EXPECT_EQ(s.count1 - before.count1, counted);
  }
}

TEST(MachineModel, FinishesTheRollAtTheSetValueAndDoffsBackToNearZero) {
  MachineModel m(identity(), 5, kOrigin);
  std::vector<MachineEvent> ev;
  m.force(Scenario::Running, MachineModel::kForever, 0, ev);
  // 1,000 counts at ~26 RPM take under 45 minutes.
  for (std::int64_t t = kOrigin;
       t < kOrigin + kHourMs && !m.snapshot().roll_end_stop; t += kSecondMs)
    m.advance(t, ev);
  auto full = std::find_if(ev.begin(), ev.end(), [](const MachineEvent &e) {
    return e.key == "roll_complete" && e.onset;
  });
  ASSERT_NE(full, ev.end());
  MachineSnapshot s = m.snapshot();
  EXPECT_EQ(s.count1, 1000);
  EXPECT_EQ(s.state, 0);
  EXPECT_EQ(s.rpm, 0);
  EXPECT_EQ(s.faults & (kRollCompleteBit | kCounterBit),
            kRollCompleteBit | kCounterBit);
  EXPECT_TRUE(s.roll_end_stop);
  EXPECT_TRUE(active_fault_bits(s.faults, false).empty())
      << "roll bits are not faults";
  // Drops the events of the full roll so that the search below sees only what the doff adds.
  ev.clear();
  // Doff acts at once: the snapshot is read without another advance, and the end time of 0 does
  // not matter.
  m.force(Scenario::Doff, 0, 0, ev);
  s = m.snapshot();
  EXPECT_LE(s.count1, 3);
  EXPECT_FALSE(s.faults & (kRollCompleteBit | kCounterBit));
  auto roll = std::find_if(ev.begin(), ev.end(), [](const MachineEvent &e) {
    return e.kind == MachineEvent::Kind::Roll;
  });
  ASSERT_NE(roll, ev.end());
  EXPECT_GE(roll->roll.counter_before, 1000);
  EXPECT_TRUE(roll->roll.completed);
  // The same time in seconds would be about 1.8 billion and fail this bound.
  EXPECT_GT(roll->roll.ts, 1'000'000'000'000) << "roll times are milliseconds";
}

struct ForcedCase {
  Scenario scenario;
  bool dspc;
  int state;
  double min_rpm, max_rpm;
  std::uint32_t faults; // exact word, or 0 for "no fault bits"
  const char *quality;
  bool online;
};

TEST(MachineModel, ForcedScenariosShowTheirLiveValues) {
  // The 4 passed to force below is the fault bit, which gives 1 << 4 = 16 in the Fault row. The
  // wiring word 503 is 511 - 8: bits 0 to 8 without bit 3, the one that force refuses as a fault
  // at the end of this test.
  const ForcedCase cases[] = {
      {Scenario::Running, false, 1, 23, 27, 0, "measured", true},
      {Scenario::Inching, false, 2, 2, 5, 0, "measured", true},
      {Scenario::IdleNoReason, false, 0, 0, 0, 0, "measured", true},
      {Scenario::IdleNoWorker, false, 0, 0, 0, 0, "measured", true},
      {Scenario::Fault, false, 0, 0, 0, 1u << 4, "measured", true},
      {Scenario::DspcWiring, true, 0, 0, 0, 503, "measured", true},
      {Scenario::PanelSilent, false, 0, 0, 0, 0, "measured", false},
  };
  for (const ForcedCase &c : cases) {
    SCOPED_TRACE(std::string(scenario_name(c.scenario)));
    MachineModel m(identity(c.dspc), 9, kOrigin);
    std::vector<MachineEvent> ev;
    // Half an hour of ordinary running comes first, so each scenario takes over a machine already
    // on its course, not a fresh one.
    m.advance(kOrigin + 30 * kMinuteMs, ev);
    ASSERT_TRUE(m.force(c.scenario, MachineModel::kForever, 4, ev));
    m.advance(kOrigin + 40 * kMinuteMs, ev);
    const MachineSnapshot s = m.snapshot();
    EXPECT_EQ(s.state, c.state);
    EXPECT_GE(s.rpm, c.min_rpm);
    EXPECT_LE(s.rpm, c.max_rpm);
    EXPECT_EQ(s.faults & ~(kPowerOnResetBit | kRollCompleteBit | kCounterBit),
              c.faults);
    EXPECT_EQ(rpm_quality_text(s.quality), std::string(c.quality));
    EXPECT_EQ(s.online, c.online);
    if (c.scenario == Scenario::IdleNoWorker) {
      EXPECT_EQ(s.operator_id, 0);
    }
    if (c.scenario == Scenario::IdleNoReason) {
      EXPECT_GT(s.operator_id, 0);
    }
    if (c.scenario == Scenario::PanelSilent) {
      // The last data stays stamped with the moment the panel fell silent. Ten silent minutes are
      // 600 seconds, and 120 misses make that one every five seconds.
      EXPECT_EQ(s.data_ts, kOrigin + 30 * kMinuteMs);
      EXPECT_EQ(s.misses, 120);
    }
    if (c.scenario == Scenario::Fault) {
      auto on = std::find_if(ev.begin(), ev.end(), [](const MachineEvent &e) {
        return e.key == "gate" && e.onset;
      });
      EXPECT_NE(on, ev.end());
    }
  }
  MachineModel ch(identity(false), 9, kOrigin);
  std::vector<MachineEvent> ev;
  EXPECT_FALSE(ch.force(Scenario::DspcWiring, MachineModel::kForever, 0, ev));
  EXPECT_FALSE(ch.force(Scenario::Fault, MachineModel::kForever, 3, ev))
      << "bit 3 is no fault";
}

TEST(MachineModel, SpeedLossKeepsKnittingButFencesTheSpeed) {
  MachineModel m(identity(), 3, kOrigin);
  std::vector<MachineEvent> ev;
  m.force(Scenario::Running, MachineModel::kForever, 0, ev);
  m.force(Scenario::SpeedUnknown, kOrigin + kHourMs, 0, ev);
  // Read after the second force, so the later rise is counted wholly while the speed is unknown.
  const auto before = m.snapshot().total_count;
  m.advance(kOrigin + 5 * kMinuteMs, ev);
  const MachineSnapshot s = m.snapshot();
  EXPECT_EQ(rpm_quality_text(s.quality), std::string("signal_only"));
  EXPECT_FALSE(s.eligible);
  EXPECT_FALSE(s.operational_running);
  EXPECT_GT(s.total_count, before);
}

// Like a real panel: the running shift counts the same revolutions as the
// lifetime counter, a shift's next occurrence starts its counter afresh, and
// the shifts not running keep what they counted.
TEST(MachineModel, ShiftCountersCountTheRunningShiftAndKeepTheOthers) {
  MachineIdentity id = identity();
  // The run lasts 80 minutes, about 2,100 revolutions at 26 RPM, far from this set value.
  id.set_value = 100'000; // no roll comes off to stop it
  MachineModel m(id, 11, kOrigin);
  std::vector<MachineEvent> ev;
  m.force(Scenario::Running, MachineModel::kForever, 0, ev);
  std::int64_t now = kOrigin;
  // Follows `index` from now for `minutes`, as the simulator does each step;
  // answers the revolutions counted meanwhile.
  auto run = [&](int index, std::int64_t start_ms, int minutes) {
    const std::int64_t before = m.snapshot().total_count;
    // follow_shift comes before advance so that the coming minute is booked to the right shift.
    // Repeating the same index and start keeps the counter going; the same index with a later
    // start resets it. `now` is shared by all runs, so each begins where the last one ended.
    for (int i = 0; i < minutes; ++i, now += kMinuteMs) {
      m.follow_shift(index, start_ms);
      m.advance(now + kMinuteMs, ev);
    }
    return m.snapshot().total_count - before;
  };
  using Counts = std::array<std::int64_t, 3>;
  EXPECT_EQ(m.snapshot().shift_counts, (Counts{0, 0, 0}));
  const std::int64_t a = run(0, now, 30);
  ASSERT_GT(a, 500);
  EXPECT_EQ(m.snapshot().shift_counts, (Counts{a, 0, 0}));
  const std::int64_t b = run(1, now, 20);
  EXPECT_EQ(m.snapshot().shift_counts, (Counts{a, b, 0}));
  // Index -1 stands for no shift. The lifetime counter still rises while the three shift counters
  // stand still.
  const std::int64_t idle = run(-1, 0, 10);
  ASSERT_GT(idle, 0);
  EXPECT_EQ(m.snapshot().shift_counts, (Counts{a, b, 0}))
      << "outside every shift nothing counts";
  const std::int64_t a_again = run(0, now, 15);
  EXPECT_EQ(m.snapshot().shift_counts, (Counts{a_again, b, 0}))
      << "the next occurrence of A starts from zero";
  const std::int64_t c = run(2, now, 5);
  EXPECT_EQ(m.snapshot().shift_counts, (Counts{a_again, b, c}));
}

TEST(MachineModel, RestartResetsTheTotalAndCountsTheBoot) {
  MachineModel m(identity(), 3, kOrigin);
  std::vector<MachineEvent> ev;
  m.follow_shift(0, kOrigin - kHourMs);
  m.advance(kOrigin + kHourMs, ev);
  const MachineSnapshot before = m.snapshot();
  // Without a count before the restart, the zeros checked afterwards would prove nothing.
  ASSERT_GT(before.shift_counts[0], 0);
  m.force(Scenario::Restart, 0, 0, ev);
  MachineSnapshot s = m.snapshot();
  EXPECT_LE(s.total_count, 20);
  EXPECT_EQ(s.shift_counts, (std::array<std::int64_t, 3>{}))
      << "the shift counters go with the lifetime counter";
  EXPECT_EQ(s.boot_count, before.boot_count + 1);
  EXPECT_EQ(s.uptime_s, 0);
  EXPECT_TRUE(s.faults & kPowerOnResetBit);
  m.advance(m.now() + 10 * kSecondMs, ev);
  EXPECT_FALSE(m.snapshot().faults & kPowerOnResetBit)
      << "bit 13 shows only briefly";
}
