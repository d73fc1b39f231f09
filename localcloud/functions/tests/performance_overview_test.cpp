// The month-against-month summary on a factory the simulator filled with seven
// weeks of history, and its month arithmetic.
#include <gtest/gtest.h>

#include "functions/month_summary.hpp"
#include "functions/tests/simulated_factory_fixture.hpp"

namespace {
using lc::kDayMs;
using lc::kHourMs;
using lc::kMinuteMs;
using nlohmann::json;
namespace http = lc::server::http;
namespace fn = lc::functions;

// Checks the month summary at two levels: month_before and month_summary are called directly, and
// the endpoint is asked through the router. The fixture fills the history in SetUp, and the
// expected sums are rebuilt from its day and minute rows. The tests that expect an answer set the
// stored origin before asking, since it decides which months count as covered. The 48 days here
// reach back from 15 December 10:00 to 28 October 10:00 in the factory, so November is whole and
// October is only a tail.
constexpr int kHistoryHours = 48 * 24;

class PerformanceOverview
    : public lc::functions::test_support::SimulatedFactoryFixture {
protected:
  // The base class keeps a reference to the factory JSON and reads it again in SetUp, so the
  // object passed here must outlive the fixture; the function's static does.
  PerformanceOverview()
      : SimulatedFactoryFixture(
            "lc-perf-", lc::functions::test_support::four_machine_factory(),
            kHistoryHours, 11) {}

  json overview(const lc::auth::UserRecord &who, const json &body,
                int status = 200) {
    return FunctionFixture::call(http::verb::post,
                                 "/functions/getFactoryPerformanceOverview",
                                 token(who), body.dump(), status);
  }
  // Call it only after SetUp has opened history_. The value is stored as decimal text.
  void set_origin(std::int64_t origin) {
    history_->set_meta("origin_ms", std::to_string(origin));
  }
  lc::TimeZone zone() const { return *lc::TimeZone::load("Asia/Kolkata"); }
  std::vector<fn::SummaryMachine> machines() const {
    // The rows are read by these ids, so they must match four_machine_factory. The order matters
    // too: days is filled in it and handed to month_summary beside this list.
    return {{"G1", "A1", "A-1"},
            {"G1", "A2", "A-2"},
            {"G1", "A3", "A-3"},
            {"G2", "B1", "B-1"}};
  }
};

TEST(MonthArithmetic, MonthsFollowTheFactoryZone) {
  const auto kolkata = *lc::TimeZone::load("Asia/Kolkata");
  // 2026-12-01T00:00 in Kolkata is 2026-11-30T18:30Z.
  const std::int64_t december = 1'796'063'400'000;
  // One millisecond before midnight the current month is still November, so one month back is
  // October; at midnight it becomes December and the answer moves on to November.
  EXPECT_EQ(fn::month_before(kolkata, december - 1, 1).label, "October 2026");
  EXPECT_EQ(fn::month_before(kolkata, december, 1).label, "November 2026");
  const auto november = fn::month_before(kolkata, december, 1);
  EXPECT_EQ(november.end_ms, december);
  EXPECT_EQ(november.end_ms - november.start_ms, 30 * kDayMs);
  EXPECT_EQ(fn::month_before(lc::TimeZone::utc(), december, 1).label,
            "October 2026");
  // Across a year's end.
  EXPECT_EQ(fn::month_before(kolkata, december + 40 * kDayMs, 2).label,
            "November 2026");
  // Forty days after 1 December is 10 January 2027, so one step back lands in the previous year.
  EXPECT_EQ(fn::month_before(kolkata, december + 40 * kDayMs, 1).label,
            "December 2026");
}

TEST_F(PerformanceOverview, AMonthIsTheSumOfItsDaysAndTheDaysOfTheMinuteRows) {
  const auto month = fn::month_before(zone(), now_, 1);
  ASSERT_EQ(month.label, "November 2026");
  std::vector<std::vector<lc::history::MachineDay>> days;
  std::int64_t power_on = 0, run = 0;
  int rolls = 0;
  for (const auto &m : machines()) {
    days.push_back(history_->machine_days(m.gateway, m.node, month.start_ms,
                                          month.end_ms));
    EXPECT_EQ(days.back().size(), 30u) << m.node;
    for (const auto &d : days.back()) {
      std::int64_t seen = 0, running = 0;
      // The range ends one millisecond before the next day, so the row at the next midnight is not
      // counted twice.
      for (const auto &r : history_->minutes(m.gateway, m.node, d.day_ms,
                                             d.day_ms + kDayMs - 1, 5000))
        if (r.eligible)
          ++seen, running += r.running ? 1 : 0;
      // The stored day may differ by one minute from the count of eligible rows, and likewise for
      // the running ones.
      EXPECT_NEAR(d.power_on_minutes, seen, 1) << m.node << " " << d.day_ms;
      EXPECT_NEAR(d.run_minutes, running, 1) << m.node << " " << d.day_ms;
      std::int64_t signed_in = 0;
      for (const auto &w : d.workers)
        signed_in += w.power_on_minutes;
      // Minutes without a signed-in worker are allowed, so the workers' sum may fall short of the
      // day's power-on minutes but not exceed them.
      EXPECT_LE(signed_in, d.power_on_minutes);
      power_on += d.power_on_minutes;
      run += d.run_minutes;
      rolls += d.completed_rolls;
    }
  }
  // Without at least one roll the comparison below could pass as zero against zero.
  ASSERT_GT(rolls, 0);
  const json summary = fn::month_summary(month, false, machines(), days, {});
  EXPECT_EQ(summary["production"]["completedRolls"], rolls);
  EXPECT_EQ(summary["production"]["activeMachineCount"], 4);
  // Minutes become hours per machine: 144000 minutes over four machines would give 600 hours.
  EXPECT_NEAR(summary["fleet"]["avgPowerOnHours"].get<double>(),
              power_on / 60.0 / 4, 0.05);
  EXPECT_NEAR(summary["fleet"]["avgRunHours"].get<double>(), run / 60.0 / 4,
              0.05);
  // Efficiency is weighted by time, from the summed minutes and not from an average of daily
  // percentages: 108000 of 144000 gives 75.
  EXPECT_NEAR(summary["fleet"]["efficiencyPct"].get<double>(),
              100.0 * run / power_on, 0.05);
}

TEST_F(PerformanceOverview, AnswersTheLastTwoWholeMonthsWithTheirLeaders) {
  set_origin(now_ - kHistoryHours * kHourMs);
  const json a = overview(owner_, {{"factory_id", "f1"}});
  EXPECT_EQ(a["ok"], true);
  EXPECT_EQ(a["factoryName"], "Test Mills");
  EXPECT_EQ(a["lastMonthLabel"], "November 2026");
  EXPECT_EQ(a["priorMonthLabel"], "October 2026");
  const json &last = a["lastMonth"];
  EXPECT_EQ(last["label"], "November 2026");
  EXPECT_EQ(last["limitedData"], false);
  EXPECT_EQ(a["priorMonth"]["limitedData"], true);
  EXPECT_FALSE(a.contains("emptyReason"));
  // A fatal check, because the loop below indexes three entries. The factory has four machines, so
  // one is left out.
  ASSERT_EQ(last["topMachines"].size(), 3u);
  for (std::size_t i = 1; i < 3; ++i)
    EXPECT_GE(last["topMachines"][i - 1]["efficiencyPct"].get<double>(),
              last["topMachines"][i]["efficiencyPct"].get<double>());
  ASSERT_FALSE(last["topOperators"].empty());
  const json &best = last["topOperators"][0];
  for (const char *f : {"workerId", "displayName", "avgEfficiencyPct",
                        "powerOnHours", "shiftCount"})
    EXPECT_TRUE(best.contains(f)) << f;
  EXPECT_GT(best["shiftCount"].get<int>(), 1);
  // The second answer is the kept one.
  EXPECT_EQ(overview(staff_, {{"factory_id", "f1"}}), a);
}

TEST_F(PerformanceOverview, MonthsTheHistoryDoesNotCoverAreLimitedOrAbsent) {
  const auto november = fn::month_before(zone(), now_, 1);
  // The origin falls on 4 November at midnight: November is covered in part and stays with
  // limitedData, while October lies wholly before it and is dropped.
  set_origin(november.start_ms + 3 * kDayMs);
  json a = overview(owner_, {{"factory_id", "f1"}});
  EXPECT_EQ(a["lastMonth"]["limitedData"], true);
  EXPECT_FALSE(a.contains("priorMonth"));
  EXPECT_FALSE(a.contains("priorMonthLabel"));

  // Now November has ended a minute before the origin, so neither month is left, yet the request
  // still succeeds. An answer kept from the first request would fail here.
  set_origin(november.end_ms + kMinuteMs);
  a = overview(owner_, {{"factory_id", "f1"}});
  EXPECT_EQ(a["ok"], true);
  for (const char *f :
       {"lastMonth", "priorMonth", "lastMonthLabel", "emptyReason"})
    EXPECT_FALSE(a.contains(f)) << f;
}

TEST_F(PerformanceOverview, RefusesWithoutAFactoryAndForAnotherFactory) {
  const json missing = overview(owner_, json::object(), 400);
  EXPECT_NE(missing["error"].get<std::string>().find("factory_id"),
            std::string::npos);
  const json other = overview(stranger_, {{"factory_id", "f1"}}, 403);
  EXPECT_FALSE(other["error"].get<std::string>().empty());
}

} // namespace
