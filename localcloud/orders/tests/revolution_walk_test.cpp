#include <gtest/gtest.h>

#include <vector>

#include "orders/revolution_walk.hpp"

using namespace lc::orders;

namespace {
struct Reading {
  std::int64_t value;
  std::optional<std::int64_t> at_doff = std::nullopt;
};

using Counted = std::pair<std::int64_t, int>;

// Revolutions and replacements over the readings.
Counted walk(CounterSource source, const std::vector<Reading> &readings,
             std::optional<std::int64_t> last = {}) {
  RevolutionWalk w(source, last);
  std::int64_t revolutions = 0;
  int replaced = 0;
  for (const Reading &r : readings) {
    const WalkStep s = w.add(r.value, r.at_doff);
    revolutions += s.revolutions;
    replaced += s.replaced ? 1 : 0;
  }
  return {revolutions, replaced};
}
} // namespace

TEST(RevolutionWalk, CountsIncreasesFromTheFirstReading) {
  EXPECT_EQ(walk(CounterSource::Total, {{1000}, {1025}, {1025}, {1050}}),
            Counted(50, 0));
  // Resumed from a stored position: nothing before it counts again.
  EXPECT_EQ(walk(CounterSource::Total, {{1050}, {1070}}, 1050), Counted(20, 0));
}

TEST(RevolutionWalk, ARestartedPanelIsNeitherLostNorCountedTwice) {
  // 1,000 → 1,040, restart to 12, then 12 → 40: the 12 the panel came back
  // with were not made.
  EXPECT_EQ(walk(CounterSource::Total, {{1000}, {1040}, {12}, {40}}),
            Counted(68, 1));
}

TEST(RevolutionWalk, RollCountersStartAgainAtEachDoff) {
  // 900 → 1,180, doff at 1,200, the new roll shows 30.
  EXPECT_EQ(walk(CounterSource::Roll, {{900}, {1180}, {30, 1200}, {60}}),
            Counted(360, 0));
  // A drop without a known doff: what is shown was made since.
  EXPECT_EQ(walk(CounterSource::Roll, {{900}, {25}}), Counted(25, 0));
}
