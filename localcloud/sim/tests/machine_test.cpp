#include <gtest/gtest.h>

#include "sim/civil_time.hpp"
#include "sim/fault_bits.hpp"
#include "sim/machine.hpp"

using namespace lc::sim;

namespace {

constexpr std::int64_t kOrigin = 1797292800000; // 2026-12-15T00:00:00Z

MachineIdentity identity(bool dspc = false) {
  MachineIdentity id;
  id.gateway = "ZUVO-GTWY-T1";
  id.node = dspc ? "D1" : "C1";
  id.dspc = dspc;
  id.productKey = dspc ? "dspc_display" : "ch_panel";
  id.desiredRpm = 26;
  id.setValue = 1000;
  id.workers = {7, 8, 9};
  return id;
}

void expectSameSnapshot(const MachineSnapshot &a, const MachineSnapshot &b) {
  EXPECT_EQ(a.count1, b.count1);
  EXPECT_EQ(a.totalCount, b.totalCount);
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.faults, b.faults);
  EXPECT_EQ(a.completedRolls, b.completedRolls);
  EXPECT_EQ(a.operatorId, b.operatorId);
  EXPECT_DOUBLE_EQ(a.rpm, b.rpm);
}

} // namespace

TEST(MachineModel, SameSeedGivesTheSameCourseWhateverTheStepSize) {
  MachineModel bySecond(identity(), 42, kOrigin),
      byMinute(identity(), 42, kOrigin), other(identity(), 43, kOrigin);
  std::vector<MachineEvent> e1, e2, e3;
  const std::int64_t end = kOrigin + 6 * kHourMs;
  for (std::int64_t t = kOrigin + kSecondMs; t <= end; t += kSecondMs)
    bySecond.advance(t, e1);
  for (std::int64_t t = kOrigin + kMinuteMs; t <= end; t += kMinuteMs)
    byMinute.advance(t, e2);
  other.advance(end, e3);
  expectSameSnapshot(bySecond.snapshot(), byMinute.snapshot());
  ASSERT_EQ(e1.size(), e2.size());
  for (std::size_t i = 0; i < e1.size(); ++i) {
    EXPECT_EQ(e1[i].ts, e2[i].ts);
    EXPECT_EQ(e1[i].key, e2[i].key);
  }
  EXPECT_NE(bySecond.snapshot().totalCount, other.snapshot().totalCount);
  EXPECT_GT(e1.size(), 5u) << "six hours should bring stops, faults and rolls";
}

TEST(MachineModel, RunsAtRealisticSpeedAndCountsRevolutions) {
  MachineModel m(identity(), 1, kOrigin);
  std::vector<MachineEvent> ev;
  ASSERT_TRUE(m.force(Scenario::Running, kOrigin + kHourMs, 0, ev));
  const MachineSnapshot before = m.snapshot();
  m.advance(kOrigin + 10 * kMinuteMs, ev);
  const MachineSnapshot s = m.snapshot();
  EXPECT_EQ(s.state, 1);
  EXPECT_EQ(s.faults & ~kPowerOnResetBit, 0u);
  EXPECT_GE(s.rpm, 26 * 0.9 - 0.1);
  EXPECT_LE(s.rpm, 26 * 1.02 + 0.1);
  EXPECT_TRUE(s.operationalRunning);
  const std::int64_t counted = s.totalCount - before.totalCount;
  EXPECT_GE(counted, 10 * 26 * 0.9 - 1);
  EXPECT_LE(counted, 10 * 26 * 1.02 + 1);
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
       t < kOrigin + kHourMs && !m.snapshot().rollEndStop; t += kSecondMs)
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
  EXPECT_TRUE(s.rollEndStop);
  EXPECT_TRUE(activeFaultBits(s.faults, false).empty())
      << "roll bits are not faults";
  ev.clear();
  m.force(Scenario::Doff, 0, 0, ev);
  s = m.snapshot();
  EXPECT_LE(s.count1, 3);
  EXPECT_FALSE(s.faults & (kRollCompleteBit | kCounterBit));
  auto roll = std::find_if(ev.begin(), ev.end(), [](const MachineEvent &e) {
    return e.kind == MachineEvent::Kind::Roll;
  });
  ASSERT_NE(roll, ev.end());
  EXPECT_GE(roll->roll.counterBefore, 1000);
  EXPECT_TRUE(roll->roll.completed);
  EXPECT_GT(roll->roll.ts, 1'000'000'000'000) << "roll times are milliseconds";
}

struct ForcedCase {
  Scenario scenario;
  bool dspc;
  int state;
  double minRpm, maxRpm;
  std::uint32_t faults; // exact word, or 0 for "no fault bits"
  const char *quality;
  bool online;
};

TEST(MachineModel, ForcedScenariosShowTheirLiveValues) {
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
    SCOPED_TRACE(std::string(scenarioName(c.scenario)));
    MachineModel m(identity(c.dspc), 9, kOrigin);
    std::vector<MachineEvent> ev;
    m.advance(kOrigin + 30 * kMinuteMs, ev);
    ASSERT_TRUE(m.force(c.scenario, MachineModel::kForever, 4, ev));
    m.advance(kOrigin + 40 * kMinuteMs, ev);
    const MachineSnapshot s = m.snapshot();
    EXPECT_EQ(s.state, c.state);
    EXPECT_GE(s.rpm, c.minRpm);
    EXPECT_LE(s.rpm, c.maxRpm);
    EXPECT_EQ(s.faults & ~(kPowerOnResetBit | kRollCompleteBit | kCounterBit),
              c.faults);
    EXPECT_EQ(rpmQualityText(s.quality), std::string(c.quality));
    EXPECT_EQ(s.online, c.online);
    if (c.scenario == Scenario::IdleNoWorker) {
      EXPECT_EQ(s.operatorId, 0);
    }
    if (c.scenario == Scenario::IdleNoReason) {
      EXPECT_GT(s.operatorId, 0);
    }
    if (c.scenario == Scenario::PanelSilent) {
      EXPECT_EQ(s.dataTs, kOrigin + 30 * kMinuteMs);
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
  const auto before = m.snapshot().totalCount;
  m.advance(kOrigin + 5 * kMinuteMs, ev);
  const MachineSnapshot s = m.snapshot();
  EXPECT_EQ(rpmQualityText(s.quality), std::string("signal_only"));
  EXPECT_FALSE(s.eligible);
  EXPECT_FALSE(s.operationalRunning);
  EXPECT_GT(s.totalCount, before);
}

TEST(MachineModel, RestartResetsTheTotalAndCountsTheBoot) {
  MachineModel m(identity(), 3, kOrigin);
  std::vector<MachineEvent> ev;
  m.advance(kOrigin + kHourMs, ev);
  const MachineSnapshot before = m.snapshot();
  m.force(Scenario::Restart, 0, 0, ev);
  MachineSnapshot s = m.snapshot();
  EXPECT_LE(s.totalCount, 20);
  EXPECT_EQ(s.bootCount, before.bootCount + 1);
  EXPECT_EQ(s.uptimeS, 0);
  EXPECT_TRUE(s.faults & kPowerOnResetBit);
  m.advance(m.now() + 10 * kSecondMs, ev);
  EXPECT_FALSE(m.snapshot().faults & kPowerOnResetBit)
      << "bit 13 shows only briefly";
}
