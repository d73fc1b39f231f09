/*
 * Feeds hand-made edges and minute rows to SignInFigures and checks the JSON it answers. One test
 * runs a sign-in with each kind of occurrence, asked while open and again after close; the other
 * has no rows at all.
 */
#include <gtest/gtest.h>

#include "common/civil_time.hpp"
#include "history/sign_in_figures.hpp"

using namespace lc;
using namespace lc::history;
using nlohmann::json;

namespace {

constexpr std::int64_t kOrigin = 1797292800000; // 2026-12-15T00:00:00Z

// Sets just the fields that add_fault_edge reads; the rest keep their defaults.
EventRecord edge(std::int64_t ts, const std::string &key, bool onset,
                 bool blip = false) {
  EventRecord e;
  e.ts = ts;
  e.key = key;
  e.onset = onset;
  e.blip = blip;
  return e;
}

MinuteRow minute(std::int64_t ts, int state, std::uint32_t faults, int worker) {
  MinuteRow r;
  r.ts = ts;
  r.state = state;
  r.faults = faults;
  r.operator_id = worker;
  return r;
}

} // namespace

TEST(SignInFigures, CountOnlyWhatBeganAndEndedInsideTheSignIn) {
  // The sign-in lasts 60 minutes but its rows stop at 55, so the last row and not the end sets how
  // far the figures reach.
  const std::int64_t start = kOrigin, end = kOrigin + 60 * kMinuteMs;
  SignInFigures f(SignInFacts{"s1", 7, "GW", "N1", start, std::nullopt, true});
  // Began before the sign-in, cleared inside: aside.
  f.add_fault_edge(edge(start - 5 * kMinuteMs, "needle", true));
  f.add_fault_edge(edge(start + 2 * kMinuteMs, "needle", false));
  // Inside: counted with its length.
  f.add_fault_edge(edge(start + 10 * kMinuteMs, "yarn", true));
  f.add_fault_edge(edge(start + 13 * kMinuteMs, "yarn", false));
  f.add_fault_edge(edge(start + 20 * kMinuteMs, "roll_complete", true));
  f.add_fault_edge(edge(start + 21 * kMinuteMs, "roll_complete", false));
  // Bookkeeping and blips are not faults a worker resolves.
  f.add_fault_edge(edge(start + 30 * kMinuteMs, "counter", true));
  f.add_fault_edge(edge(start + 31 * kMinuteMs, "counter", false));
  f.add_fault_edge(edge(start + 32 * kMinuteMs, "oil", true, true));
  f.add_fault_edge(edge(start + 32 * kMinuteMs, "oil", false, true));
  // Still open at the end: aside.
  f.add_fault_edge(edge(start + 50 * kMinuteMs, "door", true));
  for (int i = 1; i <= 55; ++i) {
    // Minutes 40 to 44 stand without a fault, but minute 44 belongs to worker 8, which leaves four
    // minutes for worker 7.
    const bool stopped_no_reason = i >= 40 && i < 45;
    f.add_row(minute(start + i * kMinuteMs, stopped_no_reason ? 0 : 1, 0,
                     i == 44 ? 8 : 7));
  }
  const json open = f.answer(start + 55 * kMinuteMs + 10'000);
  EXPECT_TRUE(open["partial"].get<bool>());
  EXPECT_TRUE(open["end_ms"].is_null());

  f.close(end);
  // The needle fault began before the start and the door fault is still open at minute 55, which
  // makes two counted aside. The yarn fault ran from minute 10 to 13 and is the one counted, with
  // three minutes.
  const json m = f.answer(end);
  EXPECT_EQ(m["end_ms"], end);
  EXPECT_EQ(m["through_ms"], start + 55 * kMinuteMs) << "the last reading";
  EXPECT_EQ(
      m["fault"],
      json({{"count", 1}, {"excluded_count", 2}, {"total_ms", 3 * kMinuteMs}}));
  EXPECT_EQ(
      m["roll_cut"],
      json({{"count", 1}, {"excluded_count", 0}, {"total_ms", kMinuteMs}}));
  EXPECT_EQ(m["no_reason_ms"], 4 * kMinuteMs) << "not the other worker's row";
  EXPECT_TRUE(m["has_records"].get<bool>());
  EXPECT_FALSE(m["partial"].get<bool>());
  EXPECT_TRUE(m["unavailable_reason"].is_null());
}

TEST(SignInFigures, WithoutRowsTheFiguresRunToTheEndAndHaveNoRecords) {
  SignInFigures f(
      SignInFacts{"s2", 7, "GW", "N1", kOrigin, std::nullopt, true});
  f.close(kOrigin + kHourMs);
  // Asked an hour after the end: without a last row, the end is what limits the window.
  const json m = f.answer(kOrigin + 2 * kHourMs);
  EXPECT_EQ(m["through_ms"], kOrigin + kHourMs);
  EXPECT_FALSE(m["has_records"].get<bool>());
  EXPECT_EQ(m["no_reason_ms"], 0);
}
