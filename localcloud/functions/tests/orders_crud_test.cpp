// ordersCRUD through the functions router, on a simulated factory: the
// documents each action writes, the machine conflicts and moves, and the
// refusals that leave everything as it was.
#include <gtest/gtest.h>

#include "docstore/values.hpp"
#include "functions/tests/orders_fixture.hpp"

namespace {
using nlohmann::json;
namespace http = lc::server::http;

// The tests drive the orders actions and then read back the order, its events and segments, and
// the map of assignments that says which machine counts for which order. That map and the machines
// inside an order have to agree, so several tests look at both.
class OrdersCrud : public lc::functions::test_support::OrdersFixture {
protected:
  OrdersCrud() : OrdersFixture("lc-orders-") {}
};

TEST_F(OrdersCrud, CreateWritesTheOrderItsNumberAndItsFirstEvent) {
  const std::string a = create("Navy jersey");
  const std::string b = create("White rib");
  const json o = order(a);
  EXPECT_EQ(o["order_no"], 1);
  EXPECT_EQ(order(b)["order_no"], 2);
  EXPECT_EQ(o["status"], "active");
  // Weights are stored in grams: a target of 500 kg, and a sample of 20,000 g over 1000
  // revolutions, which makes 20 g a revolution.
  EXPECT_EQ(o["target_g"], 500'000);
  EXPECT_EQ(o["sample_g"], 20'000);
  EXPECT_EQ(o["sample_rev"], 1000);
  EXPECT_EQ(o["machines"], json::object());
  EXPECT_GT(o["updated_ms"].get<std::int64_t>(), 0);
  const auto events =
      store_->list_collection("factory_configs/f1/orders/" + a + "/events");
  ASSERT_EQ(events.size(), 1u);
  const json e = lc::docstore::plain_from_fields(events[0].fields());
  EXPECT_EQ(e["kind"], "created");
  EXPECT_EQ(e["by"], "owner-1@example.com");
}

TEST_F(OrdersCrud, AMachineOnAnotherOrderIsAConflictUntilItIsMoved) {
  const std::string a = create("Navy jersey");
  const std::string b = create("White rib");
  assign(a, {"A1", "A2"});
  // The map is keyed by machine, so a machine can count for one order at a time. It carries a copy
  // of the order's name.
  EXPECT_EQ(assignments()["A2"],
            json({{"order_id", a}, {"order_name", "Navy jersey"}}));
  ASSERT_TRUE(order(a)["machines"]["A2"].contains("seg_id"));

  // A2 is taken and B1 is free, so only A2 is named as a conflict, yet the batch is refused as a
  // whole.
  const json refused = assign(b, {"A2", "B1"}, false, 409);
  EXPECT_EQ(refused["error"],
            "Some of these machines are counting for another order.");
  EXPECT_EQ(refused["conflicts"],
            json::parse(R"([{"slave_uid":"A2","order_id":")" + a +
                        R"(","order_name":"Navy jersey"}])"));
  // Nothing of the refused batch was written, B1 included.
  EXPECT_EQ(order(b)["machines"], json::object());
  EXPECT_FALSE(assignments().contains("B1"));

  // The last argument allows the move. A2 then stays in the old order's machines with member false
  // and no seg_id, so that order still shows the machine was once on it.
  assign(b, {"A2", "B1"}, true);
  EXPECT_EQ(assignments()["A2"]["order_id"], b);
  EXPECT_EQ(assignments()["A1"]["order_id"], a);
  EXPECT_EQ(order(a)["machines"]["A2"]["member"], false);
  EXPECT_FALSE(order(a)["machines"]["A2"].contains("seg_id"));
  EXPECT_EQ(order(b)["machines"]["A2"]["planned_rpm"], 25.0);
  EXPECT_EQ(event_kinds(a).back(), "machine_moved");
  // Two machine_added events, for A2 and B1, also show that the refused attempt left none behind;
  // otherwise there would be more.
  const auto kinds = event_kinds(b);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "machine_added"), 2);
}

TEST_F(OrdersCrud, FinishingClosesEverySegmentAndFreesTheMachines) {
  const std::string a = create("Navy jersey");
  assign(a, {"A1", "B1"});
  // The id is kept from before the pause so that the same segment can be read afterwards and seen
  // to be closed.
  const std::string seg = order(a)["machines"]["A1"]["seg_id"];
  post(owner_, {{"action", "pause"}, {"order_id", a}});
  EXPECT_EQ(order(a)["status"], "paused");
  EXPECT_EQ(assignments(), json::object());
  EXPECT_GT(
      doc("factory_configs/f1/orders/" + a + "/segments/" + seg)["closed_ms"],
      0);
  EXPECT_EQ(post(owner_, {{"action", "pause"}, {"order_id", a}}, 409)["error"],
            "This order is already paused.");

  post(owner_,
       {{"action", "complete"}, {"order_id", a}, {"final_weighed_g", 512000}});
  const json done = order(a);
  EXPECT_EQ(done["status"], "completed");
  EXPECT_EQ(done["final_weighed_g"], 512000);
  EXPECT_TRUE(done.contains("produced_g_at_completion"));
  // A finished order refuses updates, and the refusal logs nothing: completed is still the last
  // event below.
  EXPECT_EQ(post(owner_,
                 {{"action", "update"}, {"order_id", a}, {"notes", "x"}},
                 409)["error"],
            "This order is finished and cannot be changed.");
  EXPECT_EQ(event_kinds(a).back(), "completed");
}

TEST_F(OrdersCrud, StampsAreInTheFactorysTimeWhenItRunsAhead) {
  // A sped-up floor stands hours ahead of the wall clock; a segment stamped in
  // wall time would count the rolls the floor made before it was put on.
  const std::int64_t wall = clock_.now_ms();
  const std::int64_t ahead = 3 * 3'600'000;
  // Ties the present wall time to a factory time three hours later, 3 times 3,600,000 = 10,800,000
  // ms.
  clock_.follow_factory(wall, wall + ahead);
  const std::string a = create("Navy jersey");
  assign(a, {"A1"});
  const std::string seg = order(a)["machines"]["A1"]["seg_id"];
  const std::int64_t opened =
      doc("factory_configs/f1/orders/" + a + "/segments/" + seg)["opened_ms"];
  EXPECT_GE(opened, wall + ahead);
  // The upper bound catches an offset added twice: that would put the stamp about six hours past
  // wall, while this allows three hours, the time the test itself took and one minute to spare.
  EXPECT_LT(opened, clock_.now_ms() + ahead + 60'000);
  EXPECT_GE(order(a)["updated_ms"].get<std::int64_t>(), wall + ahead);
}

TEST_F(OrdersCrud, ResumeSkipsAMachineAnotherOrderTookMeanwhile) {
  const std::string a = create("Navy jersey");
  const std::string b = create("White rib");
  assign(a, {"A1", "A2"});
  EXPECT_EQ(post(owner_, {{"action", "resume"}, {"order_id", a}}, 409)["error"],
            "This order is already counting.");
  post(owner_, {{"action", "pause"}, {"order_id", a}});
  // No move is asked for here and no conflict is expected, because the pause has freed A2.
  assign(b, {"A2"});
  const json answer = post(owner_, {{"action", "resume"}, {"order_id", a}});
  EXPECT_EQ(answer["resumed"], 1);
  EXPECT_EQ(answer["skipped"],
            json::parse(R"([{"slave_uid":"A2","order_id":")" + b +
                        R"(","order_name":"White rib"}])"));
  // The order becomes active again with A1 alone. A2 is turned into a former member, neither taken
  // back from the other order nor allowed to block the resume.
  const json o = order(a);
  EXPECT_EQ(o["status"], "active");
  EXPECT_TRUE(o["machines"]["A1"].contains("seg_id"));
  EXPECT_EQ(o["machines"]["A2"]["member"], false);
  EXPECT_EQ(assignments()["A1"]["order_id"], a);
  EXPECT_EQ(assignments()["A2"]["order_id"], b);
  const auto resumed =
      store_->list_collection("factory_configs/f1/orders/" + a + "/events");
  EXPECT_EQ(lc::docstore::plain_from_fields(
                resumed.back().fields())["not_brought_back"],
            1);
  // The resume request gives no mode, so next_roll is what the action chooses by itself.
  const std::string seg = o["machines"]["A1"]["seg_id"];
  EXPECT_EQ(doc("factory_configs/f1/orders/" + a + "/segments/" + seg)["mode"],
            "next_roll");
}

TEST_F(OrdersCrud, DetailsSamplesSpeedsAlertsAndRemovals) {
  const std::string a = create("Navy jersey");
  assign(a, {"A1"});
  post(owner_,
       {{"action", "update"}, {"order_id", a}, {"name", "Navy jersey 2"}});
  EXPECT_EQ(order(a)["name"], "Navy jersey 2");
  // The name in the assignments is a copy, so a rename has to update it as well.
  EXPECT_EQ(assignments()["A1"]["order_name"], "Navy jersey 2");

  const json sample = {
      {"weight_value", 22}, {"unit", "kg"}, {"revolutions", 1000}};
  // The 22 kg are turned into 22,000 g. With a machine named, the sample goes into that machine's
  // calibration and the order keeps its own 20,000 g; the next request changes the order's figure.
  post(owner_, {{"action", "setSample"},
                {"order_id", a},
                {"slave_uid", "A1"},
                {"sample", sample}});
  EXPECT_EQ(order(a)["machines"]["A1"]["calibration"],
            json({{"sample_g", 22000}, {"sample_rev", 1000}}));
  EXPECT_EQ(order(a)["sample_g"], 20000);
  post(owner_, {{"action", "setSample"},
                {"order_id", a},
                {"slave_uid", ""},
                {"sample", sample}});
  EXPECT_EQ(order(a)["sample_g"], 22000);

  post(owner_, {{"action", "setPlannedRpm"},
                {"order_id", a},
                {"slave_uid", "A1"},
                {"planned_rpm", nullptr}});
  EXPECT_TRUE(order(a)["machines"]["A1"]["planned_rpm"].is_null());
  post(owner_,
       {{"action", "setAlerts"},
        {"order_id", a},
        {"alerts",
         {{"presets", {{"halfway", {{"on", true}}}}}, {"custom", nullptr}}}});
  EXPECT_EQ(order(a)["alerts"]["presets"]["halfway"]["on"], true);
  // Only halfway was sent, so this other preset must be filled in as off rather than left out.
  EXPECT_EQ(order(a)["alerts"]["presets"]["target_reached"]["on"], false);

  post(owner_, {{"action", "removeMachine"},
                {"order_id", a},
                {"slave_uid", "A1"},
                {"reason", ""}});
  EXPECT_EQ(order(a)["machines"]["A1"]["member"], false);
  EXPECT_FALSE(assignments().contains("A1"));
  // Each accepted action since the creation left one event, in the order sent, and the two sample
  // changes, one for the machine and one for the order, are logged alike.
  EXPECT_EQ(event_kinds(a),
            (std::vector<std::string>{"created", "machine_added", "updated",
                                      "sample_changed", "sample_changed",
                                      "planned_rpm_changed", "alerts_changed",
                                      "machine_removed"}));
}

TEST_F(OrdersCrud, RefusalsAnswerASentenceAndWriteNothing) {
  const std::string a = create("Navy jersey");
  const json before = order(a);
  struct Case {
    json body;
    int status;
    const char *error;
  };
  // The first case has no order_id and is still answered about its action, so the action is
  // checked before the order. The rest separate input of the wrong shape (400), things outside the
  // caller's factory (403) and things that do not exist (404).
  const Case cases[] = {
      {{{"action", "drop"}}, 400, "There is no orders action called drop."},
      {{{"action", "pause"}, {"order_id", "nope"}},
       404,
       "There is no such order."},
      {{{"action", "update"}, {"order_id", a}, {"name", 5}},
       400,
       "The order needs a name."},
      {{{"action", "setPlannedRpm"},
        {"order_id", a},
        {"slave_uid", "A9"},
        {"planned_rpm", 20}},
       404,
       "That machine is not on this order."},
      {{{"action", "assignMachines"},
        {"order_id", a},
        {"machines",
         {{{"gateway_uid", "G9"}, {"slave_uid", "Z1"}, {"mode", "now"}}}}},
       403,
       "The gateway G9 is not part of your factory."},
      {{{"action", "assignMachines"}, {"order_id", a}, {"machines", "A1"}},
       400,
       "The machines have to be a list."},
      {{{"action", "pause"}, {"order_id", a}, {"factory_id", "f2"}},
       403,
       "That factory is not yours."},
  };
  for (const Case &c : cases) {
    const json answer = post(owner_, c.body, c.status);
    EXPECT_EQ(answer["ok"], false) << c.body;
    EXPECT_EQ(answer["error"], c.error) << c.body;
  }
  // Compared after all the refusals, the order has to be identical, updated_ms included, and its
  // one event is the one from its creation.
  EXPECT_EQ(order(a), before);
  EXPECT_EQ(event_kinds(a).size(), 1u);
  // The stranger's own factory has no such order.
  EXPECT_EQ(post(stranger_,
                 {{"action", "pause"}, {"order_id", a}, {"factory_id", "f2"}},
                 404)["error"],
            "There is no such order.");
}

} // namespace
