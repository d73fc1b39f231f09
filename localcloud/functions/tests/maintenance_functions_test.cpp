// The maintenance function and the reminder firing on a simulated factory.
#include <gtest/gtest.h>

#include "functions/mailbox.hpp"
#include "functions/maintenance.hpp"
#include "functions/tests/simulated_factory_fixture.hpp"

namespace {
using nlohmann::json;
namespace http = lc::server::http;

// The tests call the functions on their own thread, so a firing may run at
// once.
const lc::functions::MaintenanceFiring::Dispatch kRunNow =
    [](std::function<void()> job) { job(); };

// Two gateways of one factory: three machines on G1, so that tests can keep their reminders apart,
// and one on G2 for a reminder in another hall. The id f1 is the one maint() fills in.
const json kFactory = json::parse(R"({
  "factory": {"id": "f1", "name": "Test Mills", "timezone": "Asia/Kolkata"},
  "gateways": [
    {"id": "G1", "name": "Hall 1", "machines": [
      {"node_id": "A1", "name": "A-1", "panel_type": "ch_panel"},
      {"node_id": "A2", "name": "A-2", "panel_type": "ch_panel"},
      {"node_id": "A3", "name": "A-3", "panel_type": "ch_panel"}]},
    {"id": "G2", "name": "Hall 2", "machines": [{"node_id": "B1", "name": "B-1", "panel_type": "ch_panel"}]}],
  "workers": [{"id": 1, "name": "Asha"}]
})");

class MaintenanceFunctions
    : public lc::functions::test_support::SimulatedFactoryFixture {
protected:
  MaintenanceFunctions()
      : SimulatedFactoryFixture("lc-maint-", kFactory, 1, 7) {}

  void SetUp() override {
    SimulatedFactoryFixture::SetUp();
    // The live run writes the gateway records the reminders read.
    sim_->advance_to(now_ + 5000);
  }

  // Adds the factory id f1 unless the body names one, which is how a test speaks for another
  // factory. The body is taken by value, so the caller's object stays unchanged.
  json maint(const lc::auth::UserRecord &who, json body, int status = 200) {
    if (!body.contains("factory_id"))
      body["factory_id"] = "f1";
    return call(http::verb::post, "/functions/maintenanceCRUD", token(who),
                body.dump(), status);
  }
  // The smallest valid reminder for a machine on G1, whose machine key is gateway and node joined,
  // such as G1_A1. It sends no current_total, so an add-on reminder counts from the live total
  // unless a test adds one.
  json reminder(const std::string &node, const std::string &name,
                const std::string &mode, double threshold) {
    return {
        {"action", "upsertAlert"},     {"gateway_uid", "G1"}, {"node_id", node},
        {"machine_key", "G1_" + node}, {"name", name},        {"mode", mode},
        {"threshold", threshold},      {"push_enabled", true}};
  }
  // The form's edit of a reminder, sent with the machine's total of now.
  json edit(const json &id, const std::string &node, const std::string &name,
            const std::string &mode, double threshold, double total) {
    // The alert_id is what makes the upsert change an existing reminder instead of creating
    // another.
    json r = reminder(node, name, mode, threshold);
    r["alert_id"] = id;
    r["current_total"] = total;
    return r;
  }
  // Reads the counter from the gateway's telemetry document, the same figure the function falls
  // back on. It answers -1 when the document holds no total for the node.
  std::int64_t live_total(const std::string &node) {
    const auto doc = store_->get_document("device_telemetry/G1");
    EXPECT_TRUE(doc.has_value());
    return lc::functions::live_total_counter(
               lc::docstore::plain_from_fields(doc->fields()), node)
        .value_or(-1);
  }
  // The alerts by name.
  std::map<std::string, json> alerts() {
    std::map<std::string, json> out;
    // Held in a named variable, since the loop walks a part of it and a temporary answer could be
    // gone before the first turn. The map is keyed by name, so reminders that share a name would
    // overwrite each other; the tests give them different ones.
    const json answer = maint(owner_, {{"action", "listAlerts"}});
    for (const json &a : answer["alerts"])
      out[a["name"]] = a;
    return out;
  }
  json save_log(const json &expected, const std::string &text) {
    json body = {{"action", "saveLog"},
                 {"gateway_uid", "G1"},
                 {"node_id", "A1"},
                 {"machine_key", "G1_A1"},
                 {"columns", {{{"id", "c1"}, {"label", "What"}}}},
                 {"rows", {{{"id", "r1"}, {"values", {{"c1", text}}}}}}};
    // Null leaves the field out altogether. An empty string is sent and means that the editor saw
    // no saved log, and any other value is the stamp of the version being edited.
    if (!expected.is_null())
      body["expected_updated_at"] = expected;
    return body;
  }
};

TEST_F(MaintenanceFunctions, TargetTotalsComeFromTheSentOrTheLiveTotal) {
  // Add-on counts from the total sent: 1,200,000 + 50,000 gives 1,250,000.
  json addon = reminder("A1", "Needles", "addon", 50000);
  addon["current_total"] = 1200000;
  maint(owner_, addon);
  // Absolute takes the threshold as the target, so the 3,000,000 sent along must not change it.
  // The mode is sent with a capital and has to be stored in lower case.
  json absolute = reminder("A1", "Oil", "Absolute", 1250000);
  absolute["current_total"] = 3000000;
  maint(owner_, absolute);
  // No total is sent, so the live one is used. The simulation stands still between this save and
  // the reading below, which lets the two be compared exactly.
  maint(owner_, reminder("A2", "Belt", "addon", 300));
  const auto total = live_total("A2");
  ASSERT_GE(total, 0);

  auto by_name = alerts();
  EXPECT_EQ(by_name["Needles"]["target_total"], 1250000);
  EXPECT_EQ(by_name["Oil"]["target_total"], 1250000);
  EXPECT_EQ(by_name["Oil"]["mode"], "absolute");
  EXPECT_EQ(by_name["Belt"]["target_total"], total + 300);
  EXPECT_EQ(by_name["Belt"]["status"], "armed");
  EXPECT_EQ(by_name["Belt"]["machine_key"], "G1_A2");

  // One good row, one whose threshold is not a number and one on a gateway the factory does not
  // have. The bad rows are reported one by one and do not stop the good one from being saved.
  const json bulk = maint(owner_, {{"action", "bulkCreateAlerts"},
                                   {"alerts",
                                    {{{"gateway_uid", "G1"},
                                      {"node_id", "A3"},
                                      {"name", "Cam"},
                                      {"mode", "addon"},
                                      {"threshold", 1000}},
                                     {{"gateway_uid", "G1"},
                                      {"node_id", "A3"},
                                      {"name", "Cam"},
                                      {"mode", "addon"},
                                      {"threshold", "lots"}},
                                     {{"gateway_uid", "G9"},
                                      {"node_id", "Z1"},
                                      {"name", "Cam"},
                                      {"mode", "addon"},
                                      {"threshold", 1000}}}}});
  EXPECT_EQ(bulk["count"], 1);
  ASSERT_EQ(bulk["errors"].size(), 2u);
  EXPECT_EQ(bulk["errors"][0]["error"],
            "Threshold must be a number above zero.");
  EXPECT_EQ(alerts()["Cam"]["target_total"], live_total("A3") + 1000);
}

TEST_F(MaintenanceFunctions, RefusesWithTheFormsSentences) {
  // One fault per entry: a name of spaces only, an unknown mode, and thresholds of zero and below
  // zero. The sentences are compared in full because the form shows them as they are.
  const std::vector<std::pair<json, std::string>> cases = {
      {reminder("A1", " ", "addon", 10), "Give the alert a name."},
      {reminder("A1", "Oil", "weekly", 10), "Choose Absolute or Add-on."},
      {reminder("A1", "Oil", "addon", 0),
       "Threshold must be a number above zero."},
      {reminder("A1", "Oil", "addon", -5),
       "Threshold must be a number above zero."},
  };
  for (const auto &[body, sentence] : cases)
    EXPECT_EQ(maint(owner_, body, 400)["error"], sentence) << body.dump();
}

TEST_F(MaintenanceFunctions, ARemindersFiresWhenTheSimulatedCounterPassesIt) {
  // With false no demo reminders are added, so the alerts in this test are just those it saves.
  // The object has to exist while the simulation advances, as it is what fires them.
  lc::functions::MaintenanceFiring firing(*services_, false, kRunNow);
  // One count above the present total, so a machine that runs at all during the next twenty
  // minutes passes it.
  for (const std::string node : {"A1", "A2", "A3"}) {
    json soon = reminder(node, "Soon " + node, "absolute",
                         static_cast<double>(live_total(node) + 1));
    maint(owner_, soon);
  }
  // A thousand million counts away, to show that a reminder far from its target stays armed while
  // its neighbour on the same machine fires.
  maint(owner_, reminder("A1", "Far", "addon", 1e9));
  sim_->advance_to(now_ + 20 * 60 * 1000);

  auto by_name = alerts();
  int fired = 0;
  // Whether a machine ran is up to the simulation, so the expected status is worked out from its
  // counter: due if the total has reached the target, else armed.
  for (const std::string node : {"A1", "A2", "A3"}) {
    const json &a = by_name["Soon " + node];
    const bool passed =
        live_total(node) >= a["target_total"].get<std::int64_t>();
    EXPECT_EQ(a["status"], passed ? "due" : "armed") << node;
    if (passed) {
      ++fired;
      EXPECT_TRUE(
          lc::parse_rfc3339(a["due_at"].get<std::string>()).has_value());
    }
  }
  // If no machine had run, the loop above would pass without a single firing having been tested.
  ASSERT_GT(fired, 0) << "no simulated machine ran for twenty minutes";
  EXPECT_EQ(by_name["Far"]["status"], "armed");
  const json mail = lc::functions::list_mail(*services_, "owner-1@example.com");
  // Uploads go on after a reminder has come due, so equal numbers show that each one sent its push
  // once and not again with every upload.
  int pushes = 0;
  for (const json &m : mail)
    pushes += m.value("kind", "") == "phone_push";
  EXPECT_EQ(pushes, fired);
}

TEST_F(MaintenanceFunctions, FiresWhatWasStoredBeforeItStartedAndFollowsEdits) {
  const auto near = [&](const std::string &gateway, const std::string &node,
                        const std::string &name) {
    // With a threshold of 1 and a sent total of -1 the target is 0, which any counter has already
    // reached.
    json r = reminder(node, name, "addon", 1);
    r["gateway_uid"] = gateway;
    r["machine_key"] = gateway + "_" + node;
    r["current_total"] = -1; // comes due at the next upload
    return r;
  };
  // Saved before the firing object exists, so it can come due only if reminders already in the
  // store are picked up at the start.
  maint(owner_, near("G1", "A1", "Stored before"));
  lc::functions::MaintenanceFiring firing(*services_, false, kRunNow);
  maint(owner_, near("G2", "B1", "Other hall"));
  maint(owner_, reminder("A2", "Brought forward", "addon", 1e9));
  maint(owner_, near("G1", "A3", "Deleted"));
  auto by_name = alerts();
  // The same alert moves from a target far away to 0. The firing has to follow the edit and not
  // keep the target it first saw.
  json forward = near("G1", "A2", "Brought forward");
  forward["alert_id"] = by_name["Brought forward"]["id"];
  maint(owner_, forward);
  // Deleted while due at the next upload, so a firing that still remembered it would send a fourth
  // push.
  maint(owner_,
        {{"action", "deleteAlert"}, {"alert_id", by_name["Deleted"]["id"]}});
  sim_->advance_to(now_ + 15000);

  by_name = alerts();
  for (const char *name : {"Stored before", "Other hall", "Brought forward"})
    EXPECT_EQ(by_name[name]["status"], "due") << name;
  int pushes = 0;
  for (const json &m :
       lc::functions::list_mail(*services_, "owner-1@example.com"))
    pushes += m.value("kind", "") == "phone_push";
  // Three pushes for the three due reminders and none for the deleted one.
  EXPECT_EQ(pushes, 3);
}

TEST_F(MaintenanceFunctions, AcknowledgeExpiresAbsoluteAndRearmsAddOn) {
  lc::functions::MaintenanceFiring firing(*services_, false, kRunNow);
  // A target of 1 is reached by any machine that has counted at all, so this comes due with the
  // next uploads.
  maint(owner_, reminder("A1", "Oil", "absolute", 1));
  json addon = reminder("A1", "Needles", "addon", 500);
  addon["current_total"] = -500; // comes due at once
  maint(owner_, addon);
  sim_->advance_to(now_ + 15000);
  auto by_name = alerts();
  ASSERT_EQ(by_name["Oil"]["status"], "due");
  ASSERT_EQ(by_name["Needles"]["status"], "due");

  // Both are acknowledged in the same way and part afterwards: an absolute target is reached once
  // and is finished, while an add-on one starts over.
  for (const char *name : {"Oil", "Needles"})
    maint(owner_,
          {{"action", "acknowledgeAlert"}, {"alert_id", by_name[name]["id"]}});
  by_name = alerts();
  EXPECT_EQ(by_name["Oil"]["status"], "expired");
  EXPECT_NE(by_name["Oil"]["acknowledged_at"], "");
  EXPECT_EQ(by_name["Needles"]["status"], "armed");
  // The new target counts from the live total at the time of acknowledging, not from the old
  // target of 0.
  EXPECT_EQ(by_name["Needles"]["target_total"], live_total("A1") + 500);
  // An id that does not exist is a 404, not a silent success.
  maint(owner_, {{"action", "acknowledgeAlert"}, {"alert_id", "gone"}}, 404);
}

TEST_F(MaintenanceFunctions,
       AnEditKeepsWhereTheReminderStandsUnlessItsCountChanges) {
  lc::functions::MaintenanceFiring firing(*services_, false, kRunNow);
  // Target 500 - 500 = 0, so this one will be due, while the one below stays armed. The edits are
  // then tried on both states.
  json due = reminder("A1", "Needles", "addon", 500);
  due["current_total"] = -500; // comes due at once
  maint(owner_, due);
  json counting = reminder("A2", "Belt", "addon", 1e9);
  counting["current_total"] = 1000;
  maint(owner_, counting);
  sim_->advance_to(now_ + 15000);
  auto before = alerts();
  ASSERT_EQ(before["Needles"]["status"], "due");
  // Noted before the edits: 1,000 sent plus the threshold.
  ASSERT_EQ(before["Belt"]["target_total"], 1000 + 1'000'000'000);

  // Renamed, the push switched off, the form's total of now sent along.
  json renamed = edit(before["Needles"]["id"], "A1", "Needles (cylinder)",
                      "addon", 500, 5000);
  // Name and push setting change while threshold and mode stay, so the total of 5,000 sent with
  // the edit must be ignored. Otherwise a mere rename would move the target to 5,500 and lose the
  // due state.
  renamed["push_enabled"] = false;
  maint(owner_, renamed);
  maint(owner_,
        edit(before["Belt"]["id"], "A2", "Belt (main)", "addon", 1e9, 7000));
  auto after = alerts();
  // A reference into the map, valid until the map is assigned anew below.
  const json &needles = after["Needles (cylinder)"];
  EXPECT_EQ(needles["status"], "due");
  EXPECT_EQ(needles["due_at"], before["Needles"]["due_at"]);
  EXPECT_EQ(needles["target_total"], before["Needles"]["target_total"]);
  EXPECT_EQ(needles["push_enabled"], false);
  // Still 1,000 plus the threshold: the 7,000 sent with the rename did not count.
  EXPECT_EQ(after["Belt (main)"]["target_total"], 1000 + 1'000'000'000);
  EXPECT_EQ(after["Belt (main)"]["status"], "armed");

  // A new threshold or mode counts again from the total sent.
  maint(owner_,
        edit(needles["id"], "A1", "Needles (cylinder)", "addon", 800, 5000));
  // The number stays the same and the mode alone changes, which is enough to work out the target
  // again: absolute makes it the threshold itself.
  maint(owner_,
        edit(before["Belt"]["id"], "A2", "Belt (main)", "absolute", 1e9, 7000));
  // This replaces the map that needles refers to, so the checks from here on look the reminders up
  // by name.
  after = alerts();
  EXPECT_EQ(after["Needles (cylinder)"]["status"], "armed");
  EXPECT_EQ(after["Needles (cylinder)"]["due_at"], "");
  // 5,000 sent plus the new threshold of 800. The reminder is armed again and its due time is
  // cleared.
  EXPECT_EQ(after["Needles (cylinder)"]["target_total"], 5800);
  EXPECT_EQ(after["Belt (main)"]["target_total"], 1'000'000'000);
}

TEST_F(MaintenanceFunctions, OfTwoSavesFromTheSameStampOneWinsAndOneIsRefused) {
  // The empty stamp says that no log was seen before, which is true here, so the first save is
  // accepted.
  const json first = maint(owner_, save_log("", "Oiled"))["log"];
  const std::string stamp = first["updated_at"];
  ASSERT_NE(stamp, "");
  // Each save gives the log a new stamp, so the one just used is out of date from here on.
  const json won = maint(owner_, save_log(stamp, "Needles changed"))["log"];
  EXPECT_NE(won["updated_at"], stamp);
  // Carries the stamp the winner has already used up, so it is a 409 and must leave the winner's
  // text in place, as the getLog below confirms.
  const json lost = maint(owner_, save_log(stamp, "Belt fitted"), 409);
  EXPECT_EQ(lost["code"], "LOG_CHANGED");
  EXPECT_EQ(lost["error"],
            "Somebody else changed this service log while you were editing, so "
            "nothing was saved. Press Cancel to see their version, then make "
            "your changes again.");
  const json stored =
      maint(owner_, {{"action", "getLog"}, {"machine_key", "G1_A1"}})["log"];
  EXPECT_EQ(stored["rows"][0]["values"]["c1"], "Needles changed");
  EXPECT_EQ(stored["updated_at"], won["updated_at"]);
  // A new log saved over an existing one is a change meanwhile too.
  maint(owner_, save_log("", "Again"), 409);

  const std::string too_large =
      "This service log is too large to save. Remove some rows or columns, "
      "then save again.";
  // The three oversized logs carry the current stamp, so they are refused for their size and not
  // as a change meanwhile. This one has 65 columns.
  json wide = save_log(won["updated_at"], "x");
  wide["columns"] = json::array();
  for (int i = 0; i < 65; ++i)
    wide["columns"].push_back({{"id", "c" + std::to_string(i)}, {"label", ""}});
  EXPECT_EQ(maint(owner_, wide, 400)["error"], too_large);
  // 5,001 rows without any values, so here it is the number of rows that is too large.
  json long_log = save_log(won["updated_at"], "x");
  long_log["rows"] = json::array();
  for (int i = 0; i < 5001; ++i)
    long_log["rows"].push_back(
        {{"id", "r" + std::to_string(i)}, {"values", json::object()}});
  EXPECT_EQ(maint(owner_, long_log, 400)["error"], too_large);
  // One row and one column, but 614,400 characters in the cell: the size of the text is limited as
  // well as the counts.
  json heavy = save_log(won["updated_at"], std::string(600 * 1024, 'x'));
  EXPECT_EQ(maint(owner_, heavy, 400)["error"], too_large);
}

TEST_F(MaintenanceFunctions, TheDemoSeedPlacesItsRemindersAroundTheTotalsOnce) {
  {
    // True asks for the demo reminders. The block ends this object before the second one is made,
    // as a restart would.
    lc::functions::MaintenanceFiring firing(*services_, true, kRunNow);
    sim_->advance_to(now_ + 10000);
  }
  auto by_name = alerts();
  ASSERT_EQ(by_name.size(), 4u);
  EXPECT_EQ(by_name["Needle check"]["status"], "due");
  const json &oil = by_name["Oil the cylinder"];
  EXPECT_EQ(oil["status"], "armed");
  // The seed picks the machine, so the test reads it from the reminder and uses it to find the
  // parts and the log of that machine.
  const std::string node = oil["node_id"];
  const auto left = oil["target_total"].get<std::int64_t>() - live_total(node);
  // The target must lie ahead of the counter, as the reminder would otherwise be due at once and
  // not armed.
  EXPECT_GT(left, 0);
  EXPECT_LE(left, 60 * 60 * 2 * 60) << "more than two hours at 60 rpm";
  EXPECT_EQ(by_name["Yearly service"]["status"], "armed");
  const std::string key = "G1_" + node;
  const json parts =
      maint(owner_, {{"action", "listAccessories"}, {"machine_key", key}});
  ASSERT_EQ(parts["accessories"].size(), 1u);
  EXPECT_EQ(parts["accessories"][0]["columns"].size(), 3u);
  const json log = maint(owner_, {{"action", "getLog"}, {"machine_key", key}});
  EXPECT_EQ(log["log"]["rows"].size(), 3u);

  // A later start leaves them as they are.
  lc::functions::MaintenanceFiring again(*services_, true, kRunNow);
  // The second start seeds with data already in the store. Letting the simulation run on gives it
  // the chance to add reminders, and there must still be four.
  sim_->advance_to(now_ + 20000);
  EXPECT_EQ(alerts().size(), 4u);
}

TEST_F(MaintenanceFunctions, RefusesAnotherFactorysCallers) {
  maint(owner_, reminder("A1", "Oil", "addon", 100));
  // maint() fills in f1, a factory this caller does not belong to.
  maint(stranger_, {{"action", "listAlerts"}}, 403);
  // Names the caller's own factory but a machine of the other one. Membership of f2 must not be
  // enough to reach a gateway that belongs to f1.
  json theirs = reminder("A1", "Mine now", "addon", 100);
  theirs["factory_id"] = "f2";
  maint(stranger_, theirs, 403);
  json own = save_log("", "x");
  own["factory_id"] = "f2";
  maint(stranger_, own, 403);
  // The caller's own factory can be listed and is empty, so neither the owner's reminder nor the
  // refused one has ended up in it.
  EXPECT_EQ(maint(stranger_,
                  {{"action", "listAlerts"}, {"factory_id", "f2"}})["alerts"]
                .size(),
            0u);
  // A key with path characters is refused as bad input even for the rightful owner, so that it
  // cannot point to another document.
  maint(owner_, {{"action", "getLog"}, {"machine_key", "../G1_A1"}}, 400);
}

} // namespace
