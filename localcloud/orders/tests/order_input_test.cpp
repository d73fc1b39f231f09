/*
 * Checks how request bodies for orders are read: new orders, changes, machines, planned speeds and
 * alerts. Accepted input is compared with its normalised form, such as weights in grams, trimmed
 * text and rounded speeds. Refused input has to throw BadOrderInput, in most tests with the exact
 * sentence, so a reworded message fails here too. The order tests start from good_order() and
 * alter one part of it, which ties a refusal to that part.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "orders/order_input.hpp"

using namespace lc::orders;
using nlohmann::json;

namespace {

// Valid as a whole, at about 20.4 g per revolution. The spaces around the name and notes and the
// row with an empty value are there for the tests of trimming and dropping.
json good_order() {
  return {{"name", "  Navy jersey "},
          {"fields",
           {{{"label", "Customer Name"}, {"value", "Mehta Textiles"}},
            {{"label", "Colour"}, {"value", ""}}}},
          {"target", {{"value", 1.5}, {"unit", "ton"}}},
          {"sample",
           {{"weight_value", 24.5}, {"unit", "kg"}, {"revolutions", 1200}}},
          {"due_date", "2026-09-30"},
          {"notes", " rush "}};
}

// The sentence `body` is refused with, or "" when it is taken.
std::string refusal_of(const json &body) {
  // Another kind of exception is not caught here and fails the test that called.
  try {
    read_new_order(body);
    return "";
  } catch (const BadOrderInput &e) {
    return e.what();
  }
}

} // namespace

TEST(OrderInput, NewOrderIsStoredInGrams) {
  // 1.5 ton becomes 1,500,000 g and 24.5 kg becomes 24,500 g, while `unit` keeps the unit the
  // target was typed in.
  const json o = read_new_order(good_order());
  EXPECT_EQ(o["name"], "Navy jersey");
  EXPECT_EQ(o["unit"], "ton");
  EXPECT_EQ(o["target_g"], 1'500'000);
  EXPECT_EQ(o["sample_g"], 24'500);
  EXPECT_EQ(o["sample_rev"], 1200);
  EXPECT_EQ(o["due_date"], "2026-09-30");
  EXPECT_EQ(o["notes"], "rush");
  // A row without a value is dropped rather than stored empty.
  EXPECT_EQ(
      o["fields"],
      json::parse(R"([{"label":"Customer Name","value":"Mehta Textiles"}])"));

  json no_due = good_order();
  no_due["due_date"] = nullptr;
  EXPECT_TRUE(read_new_order(no_due)["due_date"].is_null());
}

TEST(OrderInput, WizardLimitsAreCheckedAgainWithItsSentences) {
  struct Case {
    const char *pointer;
    json value;
    const char *sentence;
  };
  // Zero, too much and a number given as text share this sentence. The cases keep pointers into
  // the string, so it has to outlive them.
  const std::string weight =
      "The order needs a weight above zero, and below 1,000 tonnes.";
  // The good order's 1,200 revolutions set the two limits on the roll: 0.024 kg is 24 g, or 0.020
  // g each, and 900 kg is 750 g each. The target of 1000.001 is in tons, just over the limit.
  const Case cases[] = {
      {"/name", "   ", "The order needs a name."},
      {"/name", 7, "The order needs a name."},
      {"/target/value", 0, weight.c_str()},
      {"/target/value", 1000.001, weight.c_str()},
      {"/target/value", "12", weight.c_str()},
      {"/target/unit", "lb", "The order's unit has to be kg or ton."},
      {"/sample/weight_value", 0, "The sample roll needs a weight above zero."},
      {"/sample/revolutions", 0,
       "The sample roll needs a whole number of revolutions, at least 1."},
      {"/sample/revolutions", 12.5,
       "The sample roll needs a whole number of revolutions, at least 1."},
      {"/sample/revolutions", 1000001, "Revolutions cannot be above 1000000."},
      {"/sample/weight_value", 0.024,
       "That works out at 0.020 g per revolution, which is too light to be a "
       "real roll. Was the weight typed in grams instead of kg?"},
      {"/sample/weight_value", 900,
       "That works out at 750 g per revolution, which is too heavy to be a "
       "real "
       "roll. Check the weight and the revolutions."},
      {"/sample", nullptr,
       "Weigh one roll and type what it weighed and how many revolutions it "
       "took."},
      {"/due_date", "2026/02/10",
       "Write the due date as year-month-day, like 2026-09-30 — or leave it "
       "empty."},
      {"/due_date", "2026-02-30",
       "That date does not exist. Check the day and the month, or leave it "
       "empty."},
      {"/fields/1", {{"label", " "}, {"value", "Navy"}}, "Give row 2 a title."},
      {"/fields", "Customer", "The order's rows have to be a list."},
  };
  for (const Case &c : cases) {
    json body = good_order();
    // Overwrites one value in a fresh copy, so cases don't affect each other. The pointer counts
    // from 0, which is why "/fields/1" is refused as row 2.
    body[json::json_pointer(c.pointer)] = c.value;
    EXPECT_EQ(refusal_of(body), c.sentence) << c.pointer << " = " << c.value;
  }

  // 21 rows are one too many; with one erased, the same body passes at exactly 20.
  json rows = good_order();
  rows["fields"] = json::array();
  for (int i = 0; i < 21; ++i)
    rows["fields"].push_back({{"label", "Row"}, {"value", "x"}});
  EXPECT_EQ(refusal_of(rows), "An order has at most 20 rows.");
  rows["fields"].erase(rows["fields"].begin());
  EXPECT_EQ(refusal_of(rows), "");
}

TEST(OrderInput, ChangesHoldOnlyWhatWasGiven) {
  EXPECT_EQ(read_order_changes(json::object()), json::object());
  // The target becomes two stored keys, its grams and its unit: 800 kg is 800,000 g. No other key
  // may appear, since the whole object is compared.
  const json c = read_order_changes(
      {{"notes", "later"}, {"target", {{"value", 800}, {"unit", "kg"}}}});
  EXPECT_EQ(c,
            json::parse(R"({"notes":"later","target_g":800000,"unit":"kg"})"));
  // A name may be left out of a change, but one that is given still can't be empty.
  EXPECT_THROW(read_order_changes({{"name", ""}}), BadOrderInput);
  EXPECT_TRUE(
      read_order_changes({{"due_date", nullptr}})["due_date"].is_null());
}

TEST(OrderInput, MachinesAndPlannedSpeeds) {
  const auto m = read_machines(json::parse(R"([
    {"gateway_uid":"GW1","slave_uid":"7","mode":"now","planned_rpm":24.46,"sample":null},
    {"gateway_uid":"GW1","slave_uid":"8","mode":"next_roll","planned_rpm":null}])"));
  // Stops the test on a wrong size, because the lines below index both machines.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_TRUE(m[0].now);
  // Speeds are rounded to one decimal, 24.46 to 24.5, and a null speed is read as none.
  EXPECT_DOUBLE_EQ(*m[0].planned_rpm, 24.5);
  EXPECT_FALSE(m[1].now);
  EXPECT_FALSE(m[1].planned_rpm);

  const std::string speed = "A planned speed has to be between 1 and 99.9 RPM. "
                            "Leave it empty if you do not want one.";
  // 99.96 lies above 99.9 and would round to 100.0. The text "30" is refused although it reads as
  // a number in range.
  for (const json &rpm : {json(0.9), json(99.96), json("30")}) {
    try {
      read_planned_rpm(rpm);
      // Reached only when the value was accepted; without it a missing refusal would pass
      // unnoticed.
      ADD_FAILURE() << rpm;
    } catch (const BadOrderInput &e) {
      EXPECT_EQ(e.what(), speed);
    }
  }

  struct Case {
    json machines;
    const char *sentence;
  };
  // The 51 nodes all differ, so the list is refused for its length and not for a machine listed
  // twice.
  json many = json::array();
  for (int i = 0; i < 51; ++i)
    many.push_back({{"gateway_uid", "GW1"},
                    {"slave_uid", std::to_string(i)},
                    {"mode", "now"}});
  // The last case repeats the same gateway and node together; that pair tells machines apart.
  const Case cases[] = {
      {json::array(), "Tick at least one machine."},
      {json::object(), "The machines have to be a list."},
      {many, "An order has at most 50 machines."},
      {json::parse(R"([{"gateway_uid":"GW1","slave_uid":"","mode":"now"}])"),
       "Each machine needs its gateway and node."},
      {json::parse(R"([{"gateway_uid":"GW1","slave_uid":"3","mode":"soon"}])"),
       "The counting mode has to be next_roll or now."},
      {json::parse(R"([{"gateway_uid":"GW1","slave_uid":"3","mode":"now"},
                       {"gateway_uid":"GW1","slave_uid":"3","mode":"now"}])"),
       "A machine is listed twice."},
  };
  for (const Case &c : cases) {
    try {
      read_machines(c.machines);
      ADD_FAILURE() << c.sentence;
    } catch (const BadOrderInput &e) {
      EXPECT_EQ(e.what(), std::string(c.sentence));
    }
  }
  // 50 machines are still accepted, which fixes the limit from both sides.
  many.erase(many.begin());
  EXPECT_EQ(read_machines(many).size(), 50u);
}

TEST(OrderInput, AlertsAreNormalised) {
  // No presets at all: the defaults.
  const json defaults = normalized_alerts(json::object());
  // With no presets given, the target alert is on and the halfway one is off, and there is no
  // custom rule.
  EXPECT_EQ(defaults["presets"]["target_reached"],
            json::parse(R"({"on":true,"delivery":"notify"})"));
  EXPECT_EQ(defaults["presets"]["halfway"]["on"], false);
  EXPECT_TRUE(defaults["custom"].is_null());

  // Saved presets: a missing one is off, `on` only when exactly true, and the
  // state-change note always goes to the inbox.
  const json saved = normalized_alerts(json::parse(R"({
    "presets":{"halfway":{"on":true,"delivery":"inbox"},"due_at_risk":{"on":"yes"},
               "status_changed":{"on":true,"delivery":"notify"}},
    "custom":{"on":true,"field":"weight","test":"reaches","value":" 40 ","repeat":"every"}})"));
  EXPECT_EQ(saved["presets"]["halfway"],
            json::parse(R"({"on":true,"delivery":"inbox"})"));
  // "yes" is not the boolean true, so the preset counts as off.
  EXPECT_EQ(saved["presets"]["due_at_risk"]["on"], false);
  EXPECT_EQ(saved["presets"]["target_reached"]["on"], false);
  EXPECT_EQ(saved["presets"]["status_changed"]["delivery"], "inbox");
  // The field "weight" comes back as "percent", the text " 40 " as the number 40, and the delivery
  // that was not given as "notify".
  EXPECT_EQ(saved["custom"],
            json::parse(R"({"on":true,"field":"percent","test":"reaches",
    "value":40.0,"delivery":"notify","repeat":"every"})"));

  // A boolean is not taken as the number 1; the rule gets 75 instead.
  EXPECT_EQ(
      normalized_alerts(
          {{"custom", {{"on", true}, {"value", true}}}})["custom"]["value"],
      75.0);
  // A rule that is on has to have a usable number: both -1 and 2,000,000 are refused.
  EXPECT_THROW(normalized_alerts({{"custom", {{"on", true}, {"value", -1}}}}),
               BadOrderInput);
  EXPECT_THROW(normalized_alerts({{"custom", {{"on", true}, {"value", 2e6}}}}),
               BadOrderInput);
  // A rule that is off is kept as it is, whatever its number.
  EXPECT_NO_THROW(
      normalized_alerts({{"custom", {{"on", false}, {"value", -1}}}}));
  EXPECT_THROW(normalized_alerts("all"), BadOrderInput);
}
