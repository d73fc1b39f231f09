// The orders engine over a simulated shift: orders set up through ordersCRUD,
// the simulator's clock driven minute by minute (the functions' clock kept
// with it), the figures checked against the machines' own counter readings.
#include <gtest/gtest.h>

#include <map>

#include "factory/factory_spec.hpp"
#include "functions/order_actions.hpp"
#include "functions/tests/orders_fixture.hpp"
#include "orders/order_engine.hpp"

namespace {
using lc::kMinuteMs;
using lc::history::MinuteRow;
using nlohmann::json;

constexpr double kGramsPerRev = 20; // the fixture's 20 kg in 1,000 revolutions

class OrdersEngine : public lc::functions::test_support::OrdersFixture {
protected:
  OrdersEngine() : OrdersFixture("lc-orders-engine-") {}

  void SetUp() override {
    OrdersFixture::SetUp();
    restart_engine();
    t_ = now_;
  }

  // A new engine, as after a restart of the local cloud: it knows only what
  // the documents hold.
  void restart_engine() {
    engine_ = std::make_unique<lc::orders::OrderEngine>(
        *store_, *history_,
        lc::factory::parse_factory_spec(
            lc::functions::test_support::four_machine_factory()));
  }

  // Runs the factory `minutes` on, the engine after each minute unless told
  // to stay off.
  void run(int minutes, bool engine = true) {
    for (int i = 0; i < minutes; ++i) {
      t_ += kMinuteMs;
      sim_->advance_to(t_);
      clock_.set_skew_ms(clock_.skew_ms() + (t_ - clock_.now_ms()));
      if (engine)
        engine_->advance(t_);
    }
  }

  // The panel restarts: its total counter comes back at a small count.
  void restart_panel(const std::string &node) {
    lc::sim::ScenarioRequest r;
    r.gateway = node[0] == 'B' ? "G2" : "G1";
    r.node = node;
    r.scenario = lc::sim::Scenario::Restart;
    ASSERT_EQ(sim_->apply_scenario(r), "");
  }

  std::string create_order(double target_kg) {
    json body = {
        {"action", "create"},
        {"name", "Navy jersey"},
        {"target", {{"value", target_kg}, {"unit", "kg"}}},
        {"sample",
         {{"weight_value", 20}, {"unit", "kg"}, {"revolutions", 1000}}}};
    return post(owner_, body)["order_id"];
  }

  json progress(const std::string &id) {
    return doc("factory_configs/f1/orders/" + id + "/progress/current");
  }
  std::vector<json> listed(const std::string &id, const std::string &what) {
    std::vector<json> out;
    for (const auto &d : store_->list_collection("factory_configs/f1/orders/" +
                                                 id + "/" + what))
      out.push_back(lc::docstore::plain_from_fields(d.fields()));
    return out;
  }
  std::vector<json> events_of(const std::string &id, const std::string &kind) {
    std::vector<json> out;
    for (const json &e : listed(id, "events"))
      if (e["kind"] == kind)
        out.push_back(e);
    return out;
  }

  std::vector<MinuteRow> rows(const std::string &node, std::int64_t from,
                              std::int64_t to) {
    return history_->minutes(node[0] == 'B' ? "G2" : "G1", node, from, to,
                             100000);
  }
  std::vector<lc::history::EventRecord>
  doffs(const std::string &node, std::int64_t from, std::int64_t to) {
    return history_->events(node[0] == 'B' ? "G2" : "G1", node,
                            lc::history::EventRecord::Kind::Roll, from, to,
                            100000);
  }
  // The total counter's reading at or before `ts`.
  std::int64_t total_at(const std::string &node, std::int64_t ts) {
    const auto r = rows(node, ts - 10 * kMinuteMs, ts);
    EXPECT_FALSE(r.empty()) << node << " has no reading before " << ts;
    return r.empty() ? 0 : r.back().total;
  }
  double made(const std::string &id, const std::string &node) {
    return progress(id)["machines"][node]["produced_g"].get<double>();
  }

  std::unique_ptr<lc::orders::OrderEngine> engine_;
  std::int64_t t_ = 0;
};

TEST_F(OrdersEngine, NowCountsTheCounterIncreaseInGramsAndWritesEveryDoff) {
  const std::string id = create_order(5000);
  const std::int64_t start = t_;
  assign(id, {"A1", "A3"}, false, 200, "now");
  run(180);

  const double a1 = (total_at("A1", t_) - total_at("A1", start)) * kGramsPerRev;
  EXPECT_EQ(made(id, "A1"), a1);
  // The display panel counts from its roll counter, which starts again a few
  // revolutions in after each doff; its total counter runs on beside it.
  const auto a3_doffs = doffs("A3", start + 1, t_);
  ASSERT_FALSE(a3_doffs.empty());
  const double a3_total =
      (total_at("A3", t_) - total_at("A3", start)) * kGramsPerRev;
  EXPECT_NEAR(made(id, "A3"), a3_total,
              4.0 * kGramsPerRev * static_cast<double>(a3_doffs.size()));

  const json p = progress(id);
  const std::int64_t as_of = lc::floor_to(t_, kMinuteMs);
  EXPECT_EQ(p["as_of_ms"], as_of);
  EXPECT_EQ(p["produced_g"], made(id, "A1") + made(id, "A3"));
  EXPECT_EQ(p["machines"]["A1"]["counter_source"], "total");
  EXPECT_EQ(p["machines"]["A3"]["counter_source"], "roll");
  EXPECT_EQ(p["machines"]["A1"]["phase"], "active");
  EXPECT_NEAR(p["machines"]["A1"]["share_pct"].get<double>() +
                  p["machines"]["A3"]["share_pct"].get<double>(),
              100, 0.11);
  EXPECT_EQ(p["remaining_g"], 5'000'000 - p["produced_g"].get<double>());
  EXPECT_EQ(p["rolls_needed"], 250);

  // One roll document per doff of the order's machines, kinds from the panel.
  const auto rolls = listed(id, "rolls");
  const auto a1_doffs = doffs("A1", start + 1, t_);
  ASSERT_EQ(rolls.size(), a1_doffs.size() + a3_doffs.size());
  std::int64_t complete = 0;
  for (const auto &d : a1_doffs) {
    const auto it =
        std::find_if(rolls.begin(), rolls.end(), [&](const json &r) {
          return r["ts_ms"] == d.ts && r["slave_uid"] == "A1";
        });
    ASSERT_NE(it, rolls.end());
    EXPECT_EQ((*it)["type"], d.pct >= 95 ? "completed" : "incomplete");
    EXPECT_EQ((*it)["cal_source"], "order");
    EXPECT_EQ((*it)["est_g"], (*it)["rev"].get<double>() * kGramsPerRev);
  }
  for (const json &r : rolls)
    complete += r["type"] == "completed" ? 1 : 0;
  EXPECT_EQ(p["rolls_complete"], complete);
  EXPECT_EQ(p["rolls_incomplete"],
            static_cast<std::int64_t>(rolls.size()) - complete);

  // Three hours of counting give a measured pace; both machines have a
  // planned speed of 25, so the planned estimate is 2 × 25 × 20 g a minute.
  EXPECT_EQ(p["pace"]["basis"], "observed");
  EXPECT_GT(p["pace"]["rev_per_min"].get<double>(), 10);
  const double remaining = p["remaining_g"];
  EXPECT_EQ(p["eta"]["at_planned_ms"],
            as_of + static_cast<std::int64_t>(std::ceil(
                        remaining / (2 * 25 * kGramsPerRev) * kMinuteMs)));
  EXPECT_GT(p["eta"]["at_pace_ms"].get<std::int64_t>(), t_);
}

TEST_F(OrdersEngine, OnlyTheMachinesOwnWeighedRollTakingOverSplitsARoll) {
  const std::string id = create_order(50000);
  assign(id, {"A1"}, false, 200, "now");
  // Runs on to the machine's next doff and answers that roll; `change` is
  // sent a minute into it, so both weighed rolls count on it.
  const auto next_roll = [&](const json &change) {
    const std::int64_t from = t_;
    for (int i = 0; i < 240 && doffs("A1", from + 1, t_).empty(); ++i)
      run(1);
    const auto begun = doffs("A1", from + 1, t_);
    EXPECT_FALSE(begun.empty()) << "A1 doffed no roll in four hours";
    run(1);
    if (!change.is_null())
      post(owner_, change);
    const std::int64_t changed = t_;
    for (int i = 0; i < 240 && doffs("A1", changed + 1, t_).empty(); ++i)
      run(1);
    const auto ended = doffs("A1", changed + 1, t_);
    EXPECT_FALSE(ended.empty()) << "A1 doffed no roll in four hours";
    for (const json &r : listed(id, "rolls"))
      if (!ended.empty() && r["ts_ms"] == ended.front().ts)
        return r;
    return json();
  };
  const auto weighed = [&](const std::string &node, double kg) {
    return json{
        {"action", "setSample"},
        {"order_id", id},
        {"slave_uid", node},
        {"sample",
         {{"weight_value", kg}, {"unit", "kg"}, {"revolutions", 1000}}}};
  };

  // A correction of the order's own weighed roll weighs the whole roll by it.
  const json corrected = next_roll(weighed("", 22));
  ASSERT_TRUE(corrected.is_object());
  EXPECT_EQ(corrected["cal_source"], "order");
  EXPECT_FALSE(corrected.contains("split_rev"));
  EXPECT_EQ(corrected["est_g"], corrected["rev"].get<std::int64_t>() * 22);

  // The machine's own taking over splits it: the part before by the order's.
  const json split = next_roll(weighed("A1", 25));
  ASSERT_TRUE(split.is_object());
  EXPECT_EQ(split["cal_source"], "split");
  const std::int64_t rev = split["rev"], before = split.value("split_rev", 0);
  EXPECT_GT(before, 0);
  EXPECT_LT(before, rev);
  EXPECT_EQ(split["est_g"], before * 22 + (rev - before) * 25);

  // A correction of the machine's own weighs the whole roll by it.
  const json own = next_roll(weighed("A1", 24));
  ASSERT_TRUE(own.is_object());
  EXPECT_EQ(own["cal_source"], "own");
  EXPECT_FALSE(own.contains("split_rev"));
  EXPECT_EQ(own["est_g"], own["rev"].get<std::int64_t>() * 24);
}

TEST_F(OrdersEngine, NextRollWaitsForTheMachinesDoff) {
  const std::string id = create_order(5000);
  const std::int64_t start = t_;
  assign(id, {"B1"});
  std::optional<lc::history::EventRecord> first;
  for (int i = 0; i < 240 && !first; ++i) {
    run(1);
    const auto d = doffs("B1", start + 1, t_);
    if (!d.empty())
      first = d.front();
    else {
      ASSERT_EQ(progress(id)["machines"]["B1"]["phase"], "waiting");
      ASSERT_EQ(made(id, "B1"), 0);
    }
  }
  ASSERT_TRUE(first) << "B1 doffed no roll in four hours";
  run(30);
  EXPECT_EQ(progress(id)["machines"]["B1"]["phase"], "active");
  const auto started = events_of(id, "segment_started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["ts_ms"], first->ts);
  EXPECT_EQ(started[0]["by"], "engine");
  EXPECT_EQ(made(id, "B1"),
            (total_at("B1", t_) - total_at("B1", first->ts - 1)) *
                kGramsPerRev);
}

TEST_F(OrdersEngine, AForcedPanelRestartNeitherLosesNorDoubles) {
  const std::string id = create_order(5000);
  const std::int64_t start = t_;
  assign(id, {"A2"}, false, 200, "now");
  run(30);
  const std::int64_t restart = t_;
  restart_panel("A2");
  run(30);
  const auto after = rows("A2", restart + 1, t_);
  ASSERT_FALSE(after.empty());
  ASSERT_LT(after.front().total, total_at("A2", restart))
      << "the counter dropped";
  const double expected = (total_at("A2", restart) - total_at("A2", start) +
                           after.back().total - after.front().total) *
                          kGramsPerRev;
  EXPECT_EQ(made(id, "A2"), expected);
  EXPECT_EQ(events_of(id, "counter_replaced").size(), 1u);
}

TEST_F(OrdersEngine, ARestartedEngineCatchesUpOnceFromWhereItStopped) {
  const std::string id = create_order(5000);
  const std::int64_t start = t_;
  assign(id, {"A1", "A2", "A3"}, false, 200, "now");
  run(59);
  // A panel restart just before the local cloud stops: the engine keeps
  // where it stopped in memory and stores it only now and then, so the next
  // start walks these minutes again.
  const std::int64_t panel_restart = t_;
  restart_panel("A2");
  run(1);
  restart_engine();
  run(120, false); // the local cloud was down
  engine_->advance(t_);
  const json caught_up = progress(id);
  const auto rolls = listed(id, "rolls");
  EXPECT_EQ(made(id, "A1"),
            (total_at("A1", t_) - total_at("A1", start)) * kGramsPerRev);
  const auto a2 = rows("A2", panel_restart + 1, t_);
  ASSERT_FALSE(a2.empty());
  EXPECT_EQ(made(id, "A2"),
            (total_at("A2", panel_restart) - total_at("A2", start) +
             a2.back().total - a2.front().total) *
                kGramsPerRev);
  EXPECT_EQ(events_of(id, "counter_replaced").size(), 1u);
  EXPECT_EQ(rolls.size(), doffs("A1", start + 1, t_).size() +
                              doffs("A2", start + 1, t_).size() +
                              doffs("A3", start + 1, t_).size());
  // Another start at the same moment changes nothing.
  restart_engine();
  engine_->advance(t_);
  EXPECT_EQ(progress(id)["produced_g"], caught_up["produced_g"]);
  EXPECT_EQ(listed(id, "rolls").size(), rolls.size());
  EXPECT_EQ(events_of(id, "counter_replaced").size(), 1u);
}

// The same, started an hour before midnight UTC, where the history begins a
// new day of doffs.
class OrdersEngineAtMidnight : public OrdersEngine {
protected:
  void SetUp() override {
    midnight_ =
        lc::floor_to(lc::functions::test_support::kFixtureStartMs, lc::kDayMs) +
        lc::kDayMs;
    starts_at_ms_ = midnight_ - lc::kHourMs;
    OrdersEngine::SetUp();
  }
  std::int64_t midnight_ = 0;
};

TEST_F(OrdersEngineAtMidnight, EveryDoffOnEitherSideIsWrittenOnce) {
  const std::vector<std::string> nodes = {"A1", "A2", "A3", "B1"};
  const std::string id = create_order(5000);
  const std::int64_t start = t_;
  assign(id, nodes, false, 200, "now");
  run(150);
  ASSERT_GT(t_, midnight_ + lc::kHourMs);
  std::size_t doffed = 0, after_midnight = 0;
  for (const std::string &node : nodes)
    for (const auto &d : doffs(node, start + 1, t_)) {
      ++doffed;
      after_midnight += d.ts >= midnight_ ? 1 : 0;
    }
  ASSERT_GT(after_midnight, 0u);
  ASSERT_LT(after_midnight, doffed);
  EXPECT_EQ(listed(id, "rolls").size(), doffed);
  EXPECT_EQ(made(id, "A1"),
            (total_at("A1", t_) - total_at("A1", start)) * kGramsPerRev);
}

TEST_F(OrdersEngine, PauseStopsCountingAndResumeSkipsAMachineHeldElsewhere) {
  const std::string a = create_order(5000);
  const std::string b = create_order(5000);
  assign(a, {"A1", "A2"}, false, 200, "now");
  run(30);
  post(owner_, {{"action", "pause"}, {"order_id", a}});
  run(1);
  const double paused_at = progress(a)["produced_g"];
  EXPECT_GT(paused_at, 0);
  EXPECT_EQ(progress(a)["machines"]["A1"]["phase"], "closed");
  assign(b, {"A2"}, false, 200, "now");
  run(30);
  EXPECT_EQ(progress(a)["produced_g"], paused_at);
  EXPECT_GT(made(b, "A2"), 0);

  const json resumed = post(owner_, {{"action", "resume"}, {"order_id", a}});
  EXPECT_EQ(resumed["resumed"], 1);
  ASSERT_EQ(resumed["skipped"].size(), 1u);
  EXPECT_EQ(resumed["skipped"][0]["slave_uid"], "A2");
  run(1);
  EXPECT_EQ(progress(a)["machines"]["A2"]["phase"], "closed");
  EXPECT_NE(progress(a)["machines"]["A1"]["phase"], "closed");
}

TEST_F(OrdersEngine, TheTargetReachedIsKeptAndNothingIsLeftToEstimate) {
  const std::string id = create_order(5); // 250 revolutions
  assign(id, {"A1", "A2"}, false, 200, "now");
  run(40);
  const json p = progress(id);
  ASSERT_TRUE(p["target_reached_ms"].is_number());
  EXPECT_LE(p["target_reached_ms"].get<std::int64_t>(), t_);
  EXPECT_GE(p["pct"].get<double>(), 100);
  EXPECT_EQ(p["remaining_g"], 0);
  EXPECT_EQ(p["extra_g"], p["produced_g"].get<double>() - 5000);
  EXPECT_TRUE(p["eta"]["at_pace_ms"].is_null());
  EXPECT_TRUE(p["eta"]["at_planned_ms"].is_null());
  run(10);
  EXPECT_EQ(progress(id)["target_reached_ms"], p["target_reached_ms"]);
}

TEST_F(OrdersEngine, TheDemoSeedsThreeOrdersOnceAndTheCountingOneCounts) {
  const auto &file = lc::functions::test_support::four_machine_factory();
  lc::functions::seed_demo_orders(*store_, file, "owner@example.com", t_);
  lc::functions::seed_demo_orders(*store_, file, "owner@example.com", t_);
  std::map<std::string, std::string> by_status;
  for (const auto &d : store_->list_collection("factory_configs/f1/orders")) {
    const json o = lc::docstore::plain_from_fields(d.fields());
    by_status[o["status"]] = o["id"];
  }
  ASSERT_EQ(by_status.size(), 3u);
  ASSERT_TRUE(by_status.contains("active") && by_status.contains("paused") &&
              by_status.contains("completed"));
  const std::string active = by_status["active"];
  EXPECT_EQ(order(active)["machines"].size(), 4u);
  for (const std::string node : {"A1", "A2", "A3", "B1"})
    EXPECT_EQ(assignments()[node]["order_id"], active) << node;
  EXPECT_EQ(order(by_status["completed"])["final_weighed_g"], 402'600);

  run(5);
  // The fixture's history reaches back an hour: that much has been counted.
  EXPECT_GT(progress(active)["produced_g"].get<double>(), 0);
  EXPECT_EQ(progress(by_status["paused"])["machines"]["A1"]["phase"], "closed");
}

} // namespace
