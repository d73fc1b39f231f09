// The set-up wizard's side of the local cloud: claiming a spare gateway by its
// label, the simulated WiFi radio, the panels heard and the names typed.
#include <fstream>
#include <iterator>

#include "functions/gateway_radio.hpp"
#include "functions/tests/function_test_fixture.hpp"
#include "store/store.hpp"

namespace {
using lc::server::http::verb;
using nlohmann::json;

// Tests start from an owner with no gateways and a registry holding GWS1A1 with two panels,
// GWS2B2, the revoked GWX9Z9 and GWD001, held by another factory. They claim what they need, send
// requests through the router and read the documents back from the store.
class OnboardingFunctionsTest
    : public lc::functions::test_support::FunctionFixture {
protected:
  OnboardingFunctionsTest() : FunctionFixture("lc-onb-") {}

  void SetUp() override {
    FunctionFixture::SetUp();
    store_->write_documents([](lc::store::DocumentBatch &b) {
      const json panels = {
          {{"node_id", "1A1-01"}, {"panel_type", "ch_panel"}},
          {{"node_id", "1A1-02"}, {"panel_type", "dspc_display"}}};
      b.set("gateway_registry/GWS1A1",
            lc::docstore::fields_from_plain({{"gateway_id", "GWS1A1"},
                                             {"revoked", false},
                                             {"panels", panels}}));
      b.set("gateway_registry/GWS2B2",
            lc::docstore::fields_from_plain(
                {{"gateway_id", "GWS2B2"}, {"revoked", false}}));
      b.set("gateway_registry/GWX9Z9",
            lc::docstore::fields_from_plain(
                {{"gateway_id", "GWX9Z9"}, {"revoked", true}}));
      b.set("gateway_registry/GWD001",
            lc::docstore::fields_from_plain({{"gateway_id", "GWD001"},
                                             {"claimed_by", "demo-factory"},
                                             {"revoked", false}}));
    });
    // The token is made while the owner's gateway list is empty and is reused after each claim.
    // The commands accepted later therefore depend on what claiming wrote, not on a list fixed in
    // the token.
    owner_ = token(member("owner1", "owner", "F-NEW", {}));
  }
  void TearDown() override {
    // The radios are kept per services object, the same one gateway_radios() is given, so they are
    // dropped while services_ can still be dereferenced and before the base fixture clears up.
    lc::functions::forget_gateway_radios(*services_);
    FunctionFixture::TearDown();
  }

  json post(const std::string &fn, const json &body, int expected,
            const std::string &who = {}) {
    return call(verb::post, "/functions/" + fn, who.empty() ? owner_ : who,
                body.dump(), expected);
  }
  json doc(const std::string &path) {
    const auto d = store_->get_document(path);
    // A document that does not exist comes back as a null json. Indexing that temporary gives null
    // again, so a missing document makes a plain comparison fail instead of throwing.
    return d ? lc::docstore::plain_from_fields(d->fields()) : json();
  }
  void claim(const std::string &id) {
    const json r = post("claimGateways", {{"gateway_ids", {id}}}, 200);
    ASSERT_EQ(r["results"][0]["status"], "claimed") << r.dump();
  }
  // Moves the server's clock on and lets the radios answer.
  void pass_ms(std::int64_t ms) {
    // The clock moves first because deliver_due() is handed its new reading. In the other order,
    // an answer that has just come due would wait for the next call.
    clock_.advance_ms(ms);
    lc::functions::gateway_radios(*services_)
        .deliver_due(*store_, clock_.now_ms());
  }
  json connect(const std::string &ssid, const std::string &password,
               const std::string &command_id) {
    // A wrong password or an unknown network still answers 200 here, since the radio's verdict
    // comes later in the wifi_connect_result document, marked with the same command_id.
    return post("sendGatewayCommand",
                {{"gateway", "GWS1A1"},
                 {"command", "wifi_connect"},
                 {"data",
                  {{"action", "connect"},
                   {"ssid", ssid},
                   {"password", password},
                   {"command_id", command_id}}}},
                200);
  }

  std::string owner_;
};

TEST_F(OnboardingFunctionsTest, ClaimsByLabelOrBareIdAndAnswersTheRegistryId) {
  // One request mixes good and bad ids and still answers 200, with one result for each id in the
  // order sent. Ids are trimmed, upper-cased and freed of the label's prefix first: "
  // zuvo-gtwy-gws1a1 " becomes GWS1A1, and the unknown ZUVO-GTWY-NOPE00 is reported as NOPE00.
  const json r = post("claimGateways",
                      {{"gateway_ids",
                        {" zuvo-gtwy-gws1a1 ", "GWS2B2", "ZUVO-GTWY-GWD001",
                         "GWX9Z9", "ZUVO-GTWY-NOPE00"}}},
                      200);
  const json want =
      json::array({{{"gateway_id", "GWS1A1"}, {"status", "claimed"}},
                   {{"gateway_id", "GWS2B2"}, {"status", "claimed"}},
                   {{"gateway_id", "GWD001"},
                    {"status", "refused"},
                    {"reason", "already_claimed"}},
                   {{"gateway_id", "GWX9Z9"},
                    {"status", "refused"},
                    {"reason", "gateway_revoked"}},
                   {{"gateway_id", "NOPE00"},
                    {"status", "refused"},
                    {"reason", "gateway_not_recognized"}}});
  EXPECT_EQ(r["results"], want);
  EXPECT_EQ(doc("users/owner1")["gateway_ids"], json({"GWS1A1", "GWS2B2"}));
  EXPECT_EQ(doc("factory_configs/F-NEW")["gateway_ids"],
            json({"GWS1A1", "GWS2B2"}));
}

TEST_F(OnboardingFunctionsTest, AClaimedSparesPanelsWaitInTheRegistryQueue) {
  claim("ZUVO-GTWY-GWS1A1");
  const json state = doc("factory_configs/F-NEW/registry_meta/state");
  // Both panels are queued as one change, so rev is 1 and not 2.
  EXPECT_EQ(state["rev"], 1);
  ASSERT_EQ(state["unassigned"].size(), 2u);
  EXPECT_EQ(state["unassigned"]["1A1-02"]["gateway_uid"], "GWS1A1");
  // Claiming it again queues nothing twice and raises nothing.
  claim("GWS1A1");
  EXPECT_EQ(doc("factory_configs/F-NEW/registry_meta/state")["rev"], 1);
}

TEST_F(OnboardingFunctionsTest,
       CommandsAreRefusedForOthersGatewaysAndBadInput) {
  claim("GWS1A1");
  // The stranger has GWS1A1 in their own list but belongs to another factory, and the manager
  // belongs to the right factory but has an empty list. Both are refused, so neither the list nor
  // the factory is enough alone.
  const std::string stranger =
      token(member("other", "owner", "F-OTHER", {"GWS1A1"}));
  const std::string manager = token(member("mgr", "manager", "F-NEW", {}));
  // Two sizes in the table sit one past the limit: a network name of 33 characters where WiFi
  // allows 32, and a password of 64 where 63 is accepted.
  struct Case {
    json body;
    std::string who;
    int status;
    std::string error;
  } cases[] = {
      {{{"gateway", "GWS1A1"}, {"command", "wifi_scan"}},
       stranger,
       403,
       "This gateway is not on your account."},
      {{{"gateway", "GWS1A1"}, {"command", "wifi_scan"}},
       manager,
       403,
       "This gateway is not on your account."},
      {{{"gateway", "GWS2B2"}, {"command", "wifi_scan"}},
       "",
       403,
       "This gateway is not on your account."},
      {{{"gateway", "GWS1A1"}, {"command", "reboot"}},
       "",
       400,
       "The gateway does not know this command."},
      {{{"gateway", "GWS1A1"},
        {"command", "wifi_connect"},
        {"data", {{"action", "connect"}, {"ssid", ""}}}},
       "",
       400,
       "Choose a network first."},
      {{{"gateway", "GWS1A1"},
        {"command", "wifi_connect"},
        {"data", {{"action", "connect"}, {"ssid", std::string(33, 'x')}}}},
       "",
       400,
       "Choose a network first."},
      {{{"gateway", "GWS1A1"},
        {"command", "wifi_connect"},
        {"data",
         {{"action", "connect"},
          {"ssid", "Sunrise-Knits"},
          {"password", std::string(64, 'p')}}}},
       "",
       400,
       "A WiFi password has at most 63 characters."},
  };
  for (const auto &c : cases) {
    const json r = post("sendGatewayCommand", c.body, c.status, c.who);
    EXPECT_EQ(r["error"], c.error) << c.body.dump();
  }
}

TEST_F(OnboardingFunctionsTest, AScanIsAnsweredTwoToFourSecondsLater) {
  claim("GWS1A1");
  post("sendGatewayCommand",
       {{"gateway", "ZUVO-GTWY-GWS1A1"},
        {"command", "wifi_scan"},
        {"data", {{"action", "scan"}}}},
       200);
  // The window is tested at both ends: at 1999 ms no answer may exist, and after 2001 ms more, at
  // 4000 ms in total, it must be there wherever in the window it fell due.
  pass_ms(1999);
  EXPECT_TRUE(doc("device_telemetry/GWS1A1/commands/wifi_results").is_null());
  pass_ms(2001);
  const json r = doc("device_telemetry/GWS1A1/commands/wifi_results");
  EXPECT_EQ(r["status"], "scan_complete");
  ASSERT_EQ(r["networks"].size(), 3u);
  EXPECT_EQ(r["networks"][0], json({{"ssid", "Sunrise-Knits"},
                                    {"rssi", -48},
                                    {"secure", true},
                                    {"auth", 3}}));
  // The radio has to know the right password to tell auth_failed from connected, and a scan must
  // not pass it on.
  EXPECT_FALSE(r["networks"][0].contains("password"));
  EXPECT_FALSE(r["networks"][1]["secure"].get<bool>());
}

TEST_F(OnboardingFunctionsTest, AConnectSaysConnectingAtOnceThenItsOutcome) {
  claim("GWS1A1");
  // The four attempts run on one gateway and write to the same document. Seeing connecting with
  // the new id proves that the outcome of the attempt before was replaced.
  struct Case {
    std::string ssid, password;
    json outcome;
  } cases[] = {
      {"Sunrise-Knits", "wrong-one", {{"status", "auth_failed"}}},
      {"Sunrise-Guest", "", {{"status", "connected"}}},
      {"Sunrise-Knits", "sunrise-loom-24", {{"status", "connected"}}},
      {"Far-Away", "x", {{"status", "not_found"}}},
  };
  int n = 0;
  for (const auto &c : cases) {
    const std::string id = "cmd-" + std::to_string(++n);
    connect(c.ssid, c.password, id);
    json r = doc("device_telemetry/GWS1A1/commands/wifi_connect_result");
    EXPECT_EQ(r["status"], "connecting");
    EXPECT_EQ(r["command_id"], id);
    EXPECT_EQ(r["ssid"], c.ssid);
    // The outcome is due between 3 and 6 seconds: at 2999 ms the status still has to be
    // connecting, and at 2999 + 3001 = 6000 ms it has to be final.
    pass_ms(2999);
    EXPECT_EQ(
        doc("device_telemetry/GWS1A1/commands/wifi_connect_result")["status"],
        "connecting");
    pass_ms(3001);
    r = doc("device_telemetry/GWS1A1/commands/wifi_connect_result");
    EXPECT_EQ(r["status"], c.outcome["status"]) << c.ssid;
    EXPECT_EQ(r["command_id"], id);
    EXPECT_EQ(r.contains("ip"), c.outcome["status"] == "connected");
  }
}

TEST_F(OnboardingFunctionsTest,
       AConnectsPasswordIsInNeitherTheDataFolderNorTheLog) {
  claim("GWS1A1");
  const std::string secret = "Typed-Secret-4471";
  ::testing::internal::CaptureStderr();
  // Capture has to start before this call and end after the outcome, so that both the request and
  // the late answer are covered. 7000 ms is past the 6-second end of the connect window.
  connect("Sunrise-Knits", secret, "c1");
  pass_ms(7000);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find(secret), std::string::npos);
  for (const auto &f : std::filesystem::recursive_directory_iterator(dir_)) {
    if (!f.is_regular_file())
      continue;
    std::ifstream in(f.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes.find(secret), std::string::npos) << f.path();
  }
}

TEST_F(OnboardingFunctionsTest,
       ThePreviewListsThePanelsTheCallersGatewaysHeard) {
  claim("GWS1A1");
  // Another factory's waiting panel on another gateway is not the caller's.
  store_->write_documents([](lc::store::DocumentBatch &b) {
    // OLD-1 is queued for GWS1A1 but is not among the panels its registry entry lists, and it is
    // the one expected offline below. since_ms is 0 for all four, so the waiting time cannot be
    // the difference.
    b.set("factory_configs/F-NEW/registry_meta/state",
          lc::docstore::fields_from_plain(
              {{"rev", 2},
               {"unassigned",
                {{"1A1-01", {{"gateway_uid", "GWS1A1"}, {"since_ms", 0}}},
                 {"1A1-02", {{"gateway_uid", "GWS1A1"}, {"since_ms", 0}}},
                 {"OLD-1", {{"gateway_uid", "GWS1A1"}, {"since_ms", 0}}},
                 {"ELSE-1", {{"gateway_uid", "GWD001"}, {"since_ms", 0}}}}}}));
  });
  post("saveOnboardingMachineLabels",
       {{"labels", {{"1A1-02", "  Knitter 2 "}}}}, 200);
  const json r = call(verb::get, "/functions/getOnboardingMachinePreview",
                      owner_, "", 200);
  // A label is trimmed before it is saved, so the second panel shows as Knitter 2, and a panel
  // without one falls back to its uid.
  const json want = json::array({{{"gateway_uid", "GWS1A1"},
                                  {"slave_uid", "1A1-01"},
                                  {"display_name", "1A1-01"},
                                  {"online", true}},
                                 {{"gateway_uid", "GWS1A1"},
                                  {"slave_uid", "1A1-02"},
                                  {"display_name", "Knitter 2"},
                                  {"online", true}},
                                 {{"gateway_uid", "GWS1A1"},
                                  {"slave_uid", "OLD-1"},
                                  {"display_name", "OLD-1"},
                                  {"online", false}}});
  EXPECT_EQ(r["machines"], want);
  const std::string worker = token(member("w1", "worker", "F-NEW", {}));
  call(verb::get, "/functions/getOnboardingMachinePreview", worker, "", 403);
}

TEST_F(OnboardingFunctionsTest, LabelsForAPanelNotHeardWriteNothing) {
  claim("GWS1A1");
  const json before = doc("factory_configs/F-NEW");
  // The first case pairs a good label with one for an unknown panel, and the good one must not be
  // saved either. The other two miss the length limits: three spaces trim to nothing, and 41
  // characters are one too many.
  struct Case {
    json labels;
    std::string error;
  } cases[] = {
      {{{"1A1-01", "Knitter 1"}, {"ZZ-9", "Stranger"}},
       "One of these panels is not on your gateways."},
      {{{"1A1-01", "   "}}, "Give each machine a name of 1 to 40 characters."},
      {{{"1A1-01", std::string(41, 'k')}},
       "Give each machine a name of 1 to 40 characters."},
  };
  for (const auto &c : cases) {
    const json r =
        post("saveOnboardingMachineLabels", {{"labels", c.labels}}, 400);
    EXPECT_EQ(r["error"], c.error);
  }
  EXPECT_EQ(doc("factory_configs/F-NEW"), before);
  const json r = post("saveOnboardingMachineLabels",
                      {{"labels", {{"1A1-01", std::string(40, 'k')}}}}, 200);
  EXPECT_EQ(r["saved"], 1);
  EXPECT_EQ(doc("factory_configs/F-NEW")["renamed_nodes"]["1A1-01"],
            std::string(40, 'k'));
  // Saving names must add to the factory document, not replace it, or the claimed gateways would
  // be lost.
  EXPECT_EQ(doc("factory_configs/F-NEW")["gateway_ids"], json({"GWS1A1"}));
}

} // namespace
