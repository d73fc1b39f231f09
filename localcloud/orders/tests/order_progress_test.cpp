// The progress document from what the segments counted: totals, the two
// estimates and when each is left out, the due status.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/civil_time.hpp"
#include "docstore/values.hpp"
#include "orders/order_progress.hpp"

namespace {
using lc::kDayMs;
using lc::kMinuteMs;
using lc::orders::SegmentFigures;
using nlohmann::json;

// 2026-12-16 00:00 UTC; the tests count days in UTC.
constexpr std::int64_t kNow = 1797379200000;
std::int64_t day_of(std::int64_t ms) { return ms / kDayMs; }

json order(std::int64_t target_g, json due = nullptr) {
  return {{"target_g", target_g},
          {"sample_g", 20000},
          {"sample_rev", 1000},
          {"due_date", due},
          {"machines",
           {{"A1", {{"planned_rpm", 25}}},
            {"A2",
             {{"planned_rpm", nullptr},
              {"calibration", {{"sample_g", 22000}, {"sample_rev", 1000}}}}}}}};
}

// A machine that counted `rev_per_min` revolutions in each of the last
// `minutes` minutes (that ended `idle` minutes ago).
SegmentFigures counting(const std::string &node, int minutes, int rev_per_min,
                        double grams_per_rev = 20, int idle = 0) {
  SegmentFigures s;
  s.slave_uid = node;
  s.phase = "active";
  for (int i = minutes + idle; i > idle; --i)
    s.pace.push_back(
        {kNow - i * kMinuteMs, rev_per_min, rev_per_min * grams_per_rev});
  s.produced_g = minutes * rev_per_min * grams_per_rev;
  s.last_rev_ms = minutes > 0 ? kNow - kMinuteMs : 0;
  return s;
}

// Read back as the page reads the stored document.
json progress(const json &o, const std::vector<SegmentFigures> &segments,
              const json &previous = nullptr) {
  std::vector<const SegmentFigures *> each;
  for (const auto &s : segments)
    each.push_back(&s);
  lc::orders::PaceWindow pace;
  return lc::docstore::plain_from_fields(json::parse(
      lc::orders::progress_document(lc::orders::order_facts(o), each, previous,
                                    kNow, day_of, pace)
          .text));
}

TEST(OrderProgress, TotalsSharesAndRolls) {
  SegmentFigures a = counting("A1", 60, 20);
  a.rolls_complete = 3;
  SegmentFigures b = counting("A2", 60, 10, 22);
  b.rolls_incomplete = 1;
  const json p = progress(order(100'000), {a, b});
  EXPECT_EQ(p["produced_g"], 24000 + 13200);
  EXPECT_EQ(p["pct"], 37.2);
  EXPECT_EQ(p["remaining_g"], 100'000 - 37200);
  EXPECT_EQ(p["extra_g"], 0);
  EXPECT_EQ(p["rolls_needed"], 5);
  // 62.8 kg to make are four 20 kg rolls, whatever was cut short.
  EXPECT_EQ(p["rolls_remaining"], 4);
  EXPECT_EQ(p["rolls_incomplete"], 1);
  EXPECT_EQ(p["machines"]["A1"]["share_pct"], 64.5);
  EXPECT_EQ(p["machines"]["A2"]["calibration"],
            json({{"sample_g", 22000}, {"sample_rev", 1000}}));
  EXPECT_FALSE(p["machines"]["A1"].contains("calibration"));
  EXPECT_EQ(p["pace"], json({{"basis", "observed"}, {"rev_per_min", 30.0}}));
}

TEST(OrderProgress, RollsToGoHoldTheWeightToGo) {
  struct Case {
    const char *what;
    double produced_g;
    int complete, incomplete;
    int to_go;
  } cases[] = {
      {"nothing made", 0, 0, 0, 5},
      {"whole rolls only", 40'000, 2, 0, 3},
      {"a roll on the machine part made", 50'000, 2, 0, 3},
      {"rolls cut short made weight too", 61'000, 1, 4, 2},
      {"the last grams are a roll", 99'999, 4, 1, 1},
      {"target reached", 100'000, 5, 0, 0},
      {"beyond the target", 120'000, 6, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    SegmentFigures s = counting("A1", 1, 1);
    s.produced_g = c.produced_g;
    s.rolls_complete = c.complete;
    s.rolls_incomplete = c.incomplete;
    const json p = progress(order(100'000), {s});
    EXPECT_EQ(p["rolls_remaining"], c.to_go);
    EXPECT_GE(p["rolls_remaining"].get<double>() * 20'000,
              p["remaining_g"].get<double>());
  }
}

TEST(OrderProgress, JustBelowTheTargetIs99Point9AndReachingItIsKept) {
  SegmentFigures a = counting("A1", 1, 1);
  a.produced_g = 999'960;
  EXPECT_EQ(progress(order(1'000'000), {a})["pct"], 99.9);
  EXPECT_TRUE(progress(order(1'000'000), {a})["target_reached_ms"].is_null());
  a.produced_g = 1'000'500;
  const json reached = progress(order(1'000'000), {a});
  EXPECT_EQ(reached["target_reached_ms"], a.last_rev_ms);
  EXPECT_EQ(reached["extra_g"], 500);
  EXPECT_EQ(progress(order(1'000'000), {a},
                     {{"target_reached_ms", 5}})["target_reached_ms"],
            5);
}

TEST(OrderProgress,
     EstimatesNeedAnHourOfCountingAndAPlannedSpeedOnEveryMachine) {
  // An hour at 20 revolutions × 20 g = 400 g a minute; 24 kg are left.
  const json hour = progress(order(48'000), {counting("A1", 60, 20)});
  EXPECT_EQ(hour["eta"]["at_pace_ms"], kNow + 60 * kMinuteMs);
  // Planned: 25 rpm × 20 g = 500 g a minute.
  EXPECT_EQ(hour["eta"]["at_planned_ms"], kNow + 48 * kMinuteMs);

  const json short_run = progress(order(48'000), {counting("A1", 59, 20)});
  EXPECT_TRUE(short_run["pace"]["basis"].is_null());
  EXPECT_TRUE(short_run["eta"]["at_pace_ms"].is_null());

  // A2 counts without a planned speed: no planned estimate at all.
  const json mixed = progress(
      order(480'000), {counting("A1", 60, 20), counting("A2", 60, 20, 22)});
  EXPECT_TRUE(mixed["eta"]["at_planned_ms"].is_null());
  EXPECT_TRUE(mixed["eta"]["at_pace_ms"].is_number());

  // At 1 g a minute the target is further off than 30 days.
  const json slow = progress(order(1'000'000'000), {counting("A1", 60, 1, 1)});
  EXPECT_EQ(slow["pace"]["basis"], "observed");
  EXPECT_TRUE(slow["eta"]["at_pace_ms"].is_null());
}

TEST(OrderProgress, PaceIsTheLastHourOfMinutesAnyCountingMachineCounted) {
  SegmentFigures closed = counting("A3", 60, 500);
  closed.phase = "closed";
  struct Case {
    const char *what;
    std::vector<SegmentFigures> segments;
    json rev_per_min;
  } cases[] = {
      {"older minutes of another machine fall out",
       {counting("A1", 60, 20), counting("A2", 30, 10, 20, 60)},
       20.0},
      {"two half hours one after the other make an hour",
       {counting("A1", 30, 20), counting("A2", 30, 10, 20, 30)},
       15.0},
      {"minutes both counted in are one minute",
       {counting("A1", 45, 20), counting("A2", 30, 10)},
       nullptr},
      {"a closed segment is not counting",
       {counting("A1", 30, 20), closed},
       nullptr},
  };
  for (const auto &c : cases)
    EXPECT_EQ(progress(order(10'000'000), c.segments)["pace"]["rev_per_min"],
              c.rev_per_min)
        << c.what;
}

TEST(OrderProgress, DueStatusInFactoryDays) {
  struct Case {
    const char *due;
    int per_min; // pace of A1, revolutions a minute
    const char *status;
    int days_left;
  } cases[] = {
      {"2026-12-15", 20, "behind", -1},
      {"2026-12-16", 20, "on_track", 0}, // done within the hour
      {"2026-12-16", 1, "at_risk", 0},   // a week at this pace
      {"2026-12-31", 1, "on_track", 15},
  };
  for (const auto &c : cases) {
    const json p =
        progress(order(200'000, c.due), {counting("A1", 60, c.per_min)});
    EXPECT_EQ(p["due"]["status"], c.status) << c.due << " " << c.per_min;
    EXPECT_EQ(p["due"]["days_left"], c.days_left) << c.due;
  }
  EXPECT_TRUE(progress(order(200'000), {})["due"].is_null());
}

} // namespace

// The stored pace is written as "%lld %lld %.3f;" would write it, and reads
// back to the same minutes.
TEST(OrderProgress, PaceTextIsThePrintfFormAndReadsBack) {
  const std::vector<lc::orders::PaceMinute> minutes = {
      {kNow, 25, 490.0},         {kNow + kMinuteMs, 0, 0.0},
      {kNow + 2, 1, 0.0005},     {kNow + 3, 7, 2.0004999},
      {kNow + 4, 9, 123456.789}, {kNow + 5, 1'000'000, 1e12 / 3}};
  std::string printed;
  char part[96];
  for (const auto &m : minutes) {
    std::snprintf(part, sizeof part, "%lld %lld %.3f;",
                  static_cast<long long>(m.ts), static_cast<long long>(m.rev),
                  m.grams);
    printed += part;
  }
  const std::string text = lc::orders::encode_pace(minutes);
  EXPECT_EQ(text, printed);
  const auto back = lc::orders::decode_pace(text);
  ASSERT_EQ(back.size(), minutes.size());
  for (std::size_t i = 0; i < minutes.size(); ++i) {
    EXPECT_EQ(back[i].ts, minutes[i].ts);
    EXPECT_EQ(back[i].rev, minutes[i].rev);
    EXPECT_NEAR(back[i].grams, minutes[i].grams, 0.0005);
  }
}

// A window carried from pass to pass answers what a new one merging every
// minute again answers, bit for bit, while machines start, stop, count at
// different minutes, count a minute again or catch up on more than an hour.
TEST(OrderProgress, ACarriedPaceWindowAnswersWhatAFreshOneDoes) {
  std::vector<SegmentFigures> segments(4);
  for (std::size_t i = 0; i < segments.size(); ++i)
    segments[i].slave_uid = "A" + std::to_string(i + 1);
  segments[0].phase = segments[1].phase = "active";
  segments[2].phase = segments[3].phase = "waiting";
  std::vector<const SegmentFigures *> each;
  for (const auto &s : segments)
    each.push_back(&s);
  lc::orders::PaceWindow carried;
  std::int64_t minute = 0;
  const auto count = [&](std::size_t i, std::int64_t rev, int back = 0) {
    segments[i].add_pace(kNow + (minute - back) * kMinuteMs, rev,
                         rev * 0.1 * (i + 3));
  };
  int observed = 0;
  for (int pass = 0; pass < 260; ++pass) {
    // One minute a pass, but passes 100 and 200 catch up on 3 and 70.
    const int minutes = pass == 100 ? 3 : pass == 200 ? 70 : 1;
    if (pass == 150)
      count(0, 3, 1); // the newest minute, merged last pass, counted again
    for (int m = 0; m < minutes; ++m, ++minute) {
      count(0, 17 + minute % 5);
      if (minute % 3 != 0)
        count(1, 11);
      if (segments[2].phase == "active" && minute % 2 == 0)
        count(2, 7);
      if (segments[3].phase == "active")
        count(3, 5);
    }
    if (pass == 40)
      segments[2].phase = "active"; // starts with its next minute
    if (pass == 90)
      segments[1].phase = "closed";
    if (pass == 130)
      segments[1].phase = "active"; // back, with minutes merged before
    if (pass == 170)
      segments[3].phase = "active";
    if (pass == 230)
      segments[3].phase = "closed";
    const auto got = carried.update(each);
    const auto want = lc::orders::PaceWindow().update(each);
    ASSERT_EQ(got.observed, want.observed) << "pass " << pass;
    EXPECT_EQ(got.rev_per_min, want.rev_per_min) << "pass " << pass;
    EXPECT_EQ(got.grams_per_min, want.grams_per_min) << "pass " << pass;
    observed += got.observed;
  }
  EXPECT_GT(observed, 150);
}
