// sensorIncidentActions through the functions router: paging the open
// incidents, the two decisions and the refusals.
#include <gtest/gtest.h>

#include "factory/factory_spec.hpp"
#include "functions/tests/function_test_fixture.hpp"

namespace {
using nlohmann::json;
namespace http = lc::server::http;

// Tests listing and deciding on sensor incidents by writing records straight into the document
// store and then posting to the endpoint as an owner. keep stores what incident builds, act posts
// one body and passes on the expected status, and pages repeats the list request until no cursor
// comes back. The decision tests list again afterwards, so they check what was stored as well as
// what was answered. This instant is the base that the records' detection times are counted from.
constexpr std::int64_t kDetected = 1'765'000'000'000;

// Builds an open record; tests that need a closed one overwrite lifecycle before storing it. The
// factory argument only fills the factory_id field, while keep's own argument picks where the
// record is stored, so the two can differ on purpose.
json incident(const std::string &id, std::int64_t detected,
              const std::string &factory = "f1") {
  return {{"schema_version", 1},
          {"operational_rule_version", 2},
          {"measurement_schema_version", 1},
          {"lifecycle", "open"},
          {"incident_id", id},
          {"factory_id", factory},
          {"current_gateway_uid", "G1"},
          {"current_slave_uid", "A1"},
          {"machine_key", "G1_A1"},
          {"current_name", "A-1"},
          {"name_at_detection", "A-1"},
          {"detected_at_ms", detected},
          {"first_affected_at_ms", detected - 60'000}};
}

class SensorIncidentActions
    : public lc::functions::test_support::FunctionFixture {
protected:
  SensorIncidentActions() : FunctionFixture("lc-incidents-") {}

  void SetUp() override {
    FunctionFixture::SetUp();
    // Both users have the owner role and differ in factory and gateway, so a refusal of stranger_
    // on f1 turns on the factory and not on the role.
    owner_ = member("owner-1", "owner", "f1", {"G1"});
    stranger_ = member("other-1", "owner", "f2", {"G9"});
  }

  // The incident id becomes the last part of the document path, so two records kept for one
  // factory need different ids.
  void keep(const std::string &factory, const json &record) {
    store_->write_documents([&](lc::store::DocumentBatch &b) {
      b.set(lc::factory::sensor_incidents_path(factory) + "/" +
                record["incident_id"].get<std::string>(),
            lc::docstore::fields_from_plain(record));
    });
  }

  // A default argument cannot name the member owner_, so null stands for it.
  json act(const json &body, int status = 200,
           const lc::auth::UserRecord *who = nullptr) {
    return call(http::verb::post, "/functions/sensorIncidentActions",
                token(who ? *who : owner_), body.dump(), status);
  }

  // Every page of the open list, following the cursors.
  std::vector<json> pages() {
    std::vector<json> out;
    json body = {{"factory_id", "f1"}, {"action", "list_active"}};
    // The bound keeps a cursor that never runs out from hanging the test; the caller's page count
    // then fails instead.
    for (int guard = 0; guard < 10; ++guard) {
      out.push_back(act(body));
      if (!out.back().contains("next_cursor"))
        break;
      // The cursor goes back unchanged, while the factory and action stay in the same body.
      body["cursor"] = out.back()["next_cursor"];
    }
    return out;
  }

  lc::auth::UserRecord owner_, stranger_;
};

TEST_F(SensorIncidentActions, ListsTwoHundredFiftyOpenIncidentsInThreePages) {
  // Ten share each detection time, so ties are ordered by id across pages.
  for (int i = 0; i < 250; ++i) {
    char id[16];
    // The zero padding makes text order equal number order; without it "i10" would sort before
    // "i2".
    std::snprintf(id, sizeof id, "i%03d", i);
    keep("f1", incident(id, kDetected - (i / 10) * 1000));
  }
  // This record and the foreign one are detected later than all the others, so if either slipped
  // through it would head the list and shift every id after it.
  json closed = incident("closed", kDetected + 5000);
  closed["lifecycle"] = "closed";
  keep("f1", closed);
  // Stored under f1 but carrying f2 in its field, so the list has to check the field as well as
  // the path.
  keep("f1", incident("foreign", kDetected + 5000, "f2"));

  const auto answers = pages();
  ASSERT_EQ(answers.size(), 3u);
  std::vector<std::string> ids;
  for (const json &a : answers) {
    EXPECT_EQ(a["ok"], true);
    for (const json &i : a["incidents"])
      ids.push_back(i["incident_id"]);
  }
  EXPECT_EQ(answers[0]["incidents"].size(), 100u);
  EXPECT_EQ(answers[2]["incidents"].size(), 50u);
  // The cursor names the last record returned. For i099 the division gives 9, hence 9000 ms before
  // the base time.
  EXPECT_EQ(
      answers[0]["next_cursor"],
      json({{"detected_at_ms", kDetected - 9000}, {"incident_id", "i099"}}));
  // Newest detection comes first and ids rise within a tie, which is the order the records were
  // written in. The size must hold before ids is indexed.
  ASSERT_EQ(ids.size(), 250u);
  for (int i = 0; i < 250; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "i%03d", i);
    EXPECT_EQ(ids[i], id);
  }
}

TEST_F(SensorIncidentActions, AnswersPagesOfTheAskedLimit) {
  for (const char *id : {"a", "b", "c"})
    keep("f1", incident(id, kDetected));
  const json first =
      act({{"factory_id", "f1"}, {"action", "list_active"}, {"limit", 2}});
  EXPECT_EQ(first["incidents"].size(), 2u);
  // All three share one detection time, so only the id in the cursor can tell the second page to
  // start at c.
  EXPECT_EQ(first["next_cursor"]["incident_id"], "b");
  const json rest = act({{"factory_id", "f1"},
                         {"action", "list_active"},
                         {"limit", 2},
                         {"cursor", first["next_cursor"]}});
  EXPECT_EQ(rest["incidents"].size(), 1u);
  EXPECT_FALSE(rest.contains("next_cursor"));
}

TEST_F(SensorIncidentActions, KeepsTheDecisionOnTheIncidentStillListed) {
  keep("f1", incident("i1", kDetected));
  // The second decision replaces the first, and neither takes the incident off the open list.
  for (const std::string action : {"dismiss", "acknowledge"}) {
    const json answer =
        act({{"factory_id", "f1"}, {"action", action}, {"incident_id", "i1"}});
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["incident"]["user_action"]["action"], action);
    // Taken by value because pages returns a temporary; a reference into it would dangle after
    // this statement.
    const json listed = pages().front()["incidents"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["user_action"]["action"], action);
    EXPECT_TRUE(listed[0]["user_action"]["at_ms"].is_number_integer());
  }
}

TEST_F(SensorIncidentActions, Refuses) {
  keep("f1", incident("i1", kDetected));
  json closed = incident("gone", kDetected);
  closed["lifecycle"] = "closed";
  keep("f1", closed);
  keep("f2", incident("theirs", kDetected, "f2"));
  // An unknown id, a closed incident, another factory's incident and an id with slashes all get
  // the same 404 sentence, so the answer does not tell them apart. A missing action is answered
  // like an unknown one.
  const std::vector<std::tuple<json, int, std::string>> cases = {
      {{{"factory_id", "f1"}, {"action", "dismiss"}, {"incident_id", "nope"}},
       404,
       "That sensor incident is no longer open."},
      {{{"factory_id", "f1"}, {"action", "dismiss"}, {"incident_id", "gone"}},
       404,
       "That sensor incident is no longer open."},
      {{{"factory_id", "f1"}, {"action", "dismiss"}, {"incident_id", "theirs"}},
       404,
       "That sensor incident is no longer open."},
      {{{"factory_id", "f1"},
        {"action", "acknowledge"},
        {"incident_id", "../../users/owner-1"}},
       404,
       "That sensor incident is no longer open."},
      {{{"factory_id", "f2"}, {"action", "list_active"}},
       403,
       "That factory is not yours."},
      {{{"factory_id", "f1"}, {"action", "close"}, {"incident_id", "i1"}},
       400,
       "Ask for list_active, acknowledge or dismiss."},
      {{{"factory_id", "f1"}},
       400,
       "Ask for list_active, acknowledge or dismiss."},
  };
  for (const auto &[body, status, sentence] : cases) {
    const json answer = act(body, status);
    EXPECT_EQ(answer["ok"], false) << body.dump();
    EXPECT_EQ(answer["error"], sentence) << body.dump();
  }
  // The other factory's owner cannot decide on this factory's incident.
  EXPECT_EQ(
      act({{"factory_id", "f1"}, {"action", "dismiss"}, {"incident_id", "i1"}},
          403, &stranger_)["ok"],
      false);
  // None of the refused requests may have left a decision on i1.
  EXPECT_FALSE(pages().front()["incidents"][0].contains("user_action"));
}

TEST_F(SensorIncidentActions, AnswersAMalformedBodyWithAnError) {
  // act takes parsed JSON and could not send this text, so the raw body goes through respond.
  const auto res = respond(http::verb::post, "/functions/sensorIncidentActions",
                           token(owner_), "{not json");
  EXPECT_GE(static_cast<int>(res.result()), 400);
  // parse throws if the reply is not JSON, so even this error must come back as an object with ok
  // and error.
  const json answer = json::parse(res.body());
  EXPECT_EQ(answer["ok"], false);
  EXPECT_TRUE(answer["error"].is_string());
}

} // namespace
