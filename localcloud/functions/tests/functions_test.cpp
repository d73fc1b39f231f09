/*
 * Sends requests through the functions router and checks the answers, the stored documents, the
 * user records and the mail that result. A small echoing function is registered next to the real
 * ones, so routing, token and body handling can be tested apart from any account logic. The
 * account tests build on one owner and one factory; they jump ahead by skewing the clock and read
 * codes back from the mailbox, so a flow has to send its code before a test can look it up. Staff
 * visits go from ticket to custom token to identity token, with the visit's claims carried along.
 * Two tests race threads against the counting of code tries, and the password rules are tested
 * last as a plain function.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <set>
#include <thread>

#include "auth/password_policy.hpp"
#include "docstore/values.hpp"
#include "functions/first_sign_in.hpp"
#include "functions/mailbox.hpp"
#include "functions/phone_handoff.hpp"
#include "functions/staff_visit.hpp"
#include "functions/tests/function_test_fixture.hpp"
#include "functions/verification_codes.hpp"

namespace {
using nlohmann::json;
namespace http = lc::server::http;

// Echoes the caller's uid and the parsed input, so a test can see what the router handed over. It
// dereferences the caller without a check, which relies on the router answering 401 before the
// handler runs when a token is missing or unreadable.
const lc::functions::FunctionSpec kProbe{
    {http::verb::get, http::verb::post}, true, [](lc::functions::Call &c) {
      // A plain exception stands for an unexpected failure: the router has to turn it into a 500
      // without passing on the message.
      if (c.input.contains("explode"))
        throw std::runtime_error("secret detail");
      // The key "missing" is absent from the test's input, so at() throws the JSON library's own
      // exception. The router treats that as bad input and answers 400, unlike the runtime_error
      // above.
      if (c.input.contains("typed"))
        (void)c.input.at("missing").get<int>();
      return lc::functions::ok({{"uid", c.caller->uid}, {"input", c.input}});
    }};

class FunctionsTest : public lc::functions::test_support::FunctionFixture {
protected:
  FunctionsTest() : FunctionFixture("lc-fn-") {}
  void SetUp() override {
    FunctionFixture::SetUp();
    functions_.emplace("probeEcho", kProbe);
    // The account is dated five seconds back, so a session started at the clock's present time is
    // later than the account itself.
    owner_ = users_->create("owner@example.com", "pw-123456", "Owner",
                            clock_.now_ms() - 5000, "owner-1");
  }

  // A copy taken at creation. What the functions or users_->update change later does not show up
  // here, so tests that need the current record fetch it with by_uid.
  lc::auth::UserRecord owner_;
};

// Walks the router's checks with one token: input from body and query, then missing and unreadable
// tokens, wrong method, unknown function, malformed bodies and failing handlers.
TEST_F(FunctionsTest, RouterChecksTokenMethodAndBody) {
  const std::string t = token(owner_);
  EXPECT_EQ(call(http::verb::post, "/functions/probeEcho", t, R"({"a":1})",
                 200)["input"]["a"],
            1);
  // A GET has no body, so its query string becomes the input, percent-decoded: "y%20z" arrives as
  // "y z".
  EXPECT_EQ(call(http::verb::get, "/functions/probeEcho?x=y%20z", t, "",
                 200)["input"]["x"],
            "y z");
  EXPECT_EQ(call(http::verb::post, "/functions/probeEcho", "", "{}", 401)["ok"],
            false);
  EXPECT_EQ(call(http::verb::post, "/functions/probeEcho", "garbage", "{}",
                 401)["code"],
            "unauthenticated");
  // The probe lists GET and POST, so DELETE is a 405 on a known name, while an unknown name below
  // is a 404 even with a good token.
  EXPECT_EQ(call(http::verb::delete_, "/functions/probeEcho", t, "", 405)["ok"],
            false);
  EXPECT_EQ(call(http::verb::post, "/functions/nothing", t, "{}", 404)["ok"],
            false);
  // The input has to be a JSON object. An array, a cut-off text, a bare string and null are
  // refused alike, three of them although they are valid JSON.
  for (const char *bad : {"[1]", "{", "\"text\"", "null"})
    EXPECT_EQ(
        call(http::verb::post, "/functions/probeEcho", t, bad, 400)["code"],
        "invalid-argument")
        << bad;
  EXPECT_EQ(call(http::verb::post, "/functions/probeEcho", t, R"({"typed":1})",
                 400)["ok"],
            false);
  // The thrown text was "secret detail"; the caller must get a 500 whose error does not contain
  // it.
  const auto failed = call(http::verb::post, "/functions/probeEcho", t,
                           R"({"explode":1})", 500);
  EXPECT_EQ(failed["error"].get<std::string>().find("secret"),
            std::string::npos);
  // The token is the same one that earned a 200 at the top, so this shows that the account's state
  // is looked up on each call and a disable takes effect before the token runs out.
  owner_.disabled = true;
  users_->save(owner_);
  EXPECT_EQ(
      call(http::verb::post, "/functions/probeEcho", t, "{}", 401)["error"],
      "This account has been disabled.");
}

TEST_F(FunctionsTest, OwnerUpsertProfileCreatesOneFactoryForAVerifiedOwner) {
  // The address must be verified and saved first; the next test shows the same call refused
  // without it.
  owner_.email_verified = true;
  users_->save(owner_);
  const std::string t = token(owner_);
  // The name is sent with spaces around it and the phone without; the stored document below has to
  // hold the trimmed name.
  const auto first = call(http::verb::post, "/functions/ownerUpsertProfile", t,
                          R"({"display_name":" Asha ","phone":"+91 1"})", 200);
  EXPECT_EQ(first["setup_state"], "ready");
  const std::string factory = first["factory_id"];
  ASSERT_FALSE(factory.empty());
  // The repeat has an empty body. Because the documents are read after it, the checks below also
  // prove that leaving out the name and phone keeps the earlier values and that no second factory
  // id replaces the first.
  const auto again =
      call(http::verb::post, "/functions/ownerUpsertProfile", t, "{}", 200);
  EXPECT_EQ(again["factory_id"], factory);
  const json user = lc::docstore::plain_from_fields(
      store_->get_document("users/owner-1")->fields());
  EXPECT_EQ(user["display_name"], "Asha");
  EXPECT_EQ(user["phone"], "+91 1");
  EXPECT_EQ(user["role"], "owner");
  EXPECT_EQ(user["factory_id"], factory);
  // The factory's document is found under the id that was answered, and its name is built from the
  // trimmed display name.
  const json f = lc::docstore::plain_from_fields(
      store_->get_document("factory_configs/" + factory)->fields());
  EXPECT_EQ(f["owner_uid"], "owner-1");
  EXPECT_EQ(f["name"], "Asha's factory");
  // The body is pieced together by hand around 200 letters, which is longer than a display name
  // may be, so the call answers 400.
  EXPECT_EQ(call(http::verb::post, "/functions/ownerUpsertProfile", t,
                 R"({"display_name":")" + std::string(200, 'x') + "\"}",
                 400)["ok"],
            false);
}

TEST_F(FunctionsTest, OwnerUpsertProfileDeclinesOthers) {
  // The owner is left as created, without a verified address. The answer says retryable is false,
  // so a page is told not to repeat the call by itself.
  const auto unverified =
      call(http::verb::post, "/functions/ownerUpsertProfile", token(owner_),
           "{}", 403);
  EXPECT_EQ(unverified["setup_state"], "declined");
  EXPECT_EQ(unverified["retryable"], false);
  // This account does have a verified address, so its refusal can come only from the role stored
  // below.
  auto admin = users_->create("admin@example.com", "pw-123456", "Admin",
                              clock_.now_ms() - 5000, "admin-1");
  admin.email_verified = true;
  users_->save(admin);
  store_->write_documents([](lc::store::DocumentBatch &b) {
    b.set("users/admin-1",
          lc::docstore::fields_from_plain({{"role", "admin"}}));
  });
  EXPECT_EQ(call(http::verb::post, "/functions/ownerUpsertProfile",
                 token(admin), "{}", 403)["code"],
            "permission-denied");
  // A refusal must leave the user's document as it was, without a factory id written on the way.
  EXPECT_FALSE(lc::docstore::plain_from_fields(
                   store_->get_document("users/admin-1")->fields())
                   .contains("factory_id"));
}

// A member of demo-factory, and a staff visit of it signed in through the
// ticket.
class AccountFlowsTest : public FunctionsTest {
protected:
  // Writes the user, the factory and its gateway in one batch. The links have to agree: the user's
  // factory_id names the document f1, and GWA appears in both gateway_ids lists and as the
  // document below the factory. The three entries in machines are what factory_status later counts
  // as three panels.
  void SetUp() override {
    FunctionsTest::SetUp();
    store_->write_documents([](lc::store::DocumentBatch &b) {
      b.set("users/owner-1",
            lc::docstore::fields_from_plain({{"role", "owner"},
                                             {"factory_id", "f1"},
                                             {"gateway_ids", {"GWA"}}}));
      b.set("factory_configs/f1",
            lc::docstore::fields_from_plain(
                {{"name", "Mill"}, {"gateway_ids", {"GWA"}}}));
      b.set("factory_configs/f1/gateways/GWA",
            lc::docstore::fields_from_plain({{"name", "A"},
                                             {"machines", {1, 2, 3}},
                                             {"network", "wifi"},
                                             {"wifi_ssid", "floor"}}));
    });
  }
  // Posts a JSON body to the named function; an empty token means a caller who is not signed in.
  // The expected status is handed on to call().
  json post(const std::string &fn, const std::string &tok, const json &body,
            int expected) {
    return call(http::verb::post, "/functions/" + fn, tok, body.dump(),
                expected);
  }
  // Redeems a fresh ticket and answers an identity token carrying the visit's
  // claims.
  std::string staff_token() {
    // Each call issues its own ticket, because a ticket can be redeemed once. Calling this again
    // therefore opens a new visit instead of continuing the last one.
    const std::string ticket = lc::functions::issue_staff_ticket(
        *services_, "owner-1", "st-9", "helper@zuvo.test",
        "https://console.zuvo.test");
    const auto r = post("staffVisit", "",
                        {{"action", "redeem_ticket"}, {"ticket", ticket}}, 200);
    EXPECT_EQ(r["admin_url"], "https://console.zuvo.test");
    const auto custom =
        identity_->read_custom_token(r["token"].get<std::string>());
    EXPECT_TRUE(custom);
    // Kept for renewed_staff_token, which repeats them. Every redeemed ticket replaces them, so a
    // renewal belongs to the latest visit, and before the first staff_token there are no claims to
    // repeat.
    visit_claims_ = custom->second;
    return renewed_staff_token();
  }
  // What a token refresh gives the visit: a new hour, the same visit claims.
  std::string renewed_staff_token() {
    // The token is dated by the skewed clock, so it is fresh however far the clock has moved. If
    // the visit is then refused, the reason is the visit and not the token's age.
    return identity_->issue_id_token(*users_->by_uid("owner-1"), "custom",
                                     clock_.now_ms() / 1000, visit_claims_);
  }
  json visit_claims_;
  // Takes the first entry of the mailbox, which has to be the latest mail. Call it right after the
  // code was sent, since a later mail to the same address would take that place.
  std::string last_code(const std::string &to) {
    return lc::functions::list_mail(*services_, to)[0]["code"];
  }
};

TEST_F(AccountFlowsTest,
       StaffTicketIsSingleUseAndTheVisitEndsAfterTwelveHours) {
  const std::string ticket = lc::functions::issue_staff_ticket(
      *services_, "owner-1", "st-9", "helper@zuvo.test", "");
  // The page sends the ticket as a text/plain body holding JSON.
  lc::server::Request req{http::verb::post, "/functions/staffVisit", 11};
  // The request is built by hand and given to dispatch directly, because post() has no parameter
  // for a content type. The body must be parsed as JSON although the header says plain text.
  req.set(http::field::content_type, "text/plain;charset=UTF-8");
  req.body() = json{{"action", "redeem_ticket"}, {"ticket", ticket}}.dump();
  const auto res = lc::functions::dispatch(
      *services_, functions_,
      lc::server::Incoming{req, "/functions/staffVisit", {}, "127.0.0.1"});
  ASSERT_EQ(static_cast<int>(res.result()), 200) << res.body();
  const auto claims =
      identity_
          ->read_custom_token(
              json::parse(res.body())["token"].get<std::string>())
          ->second;
  EXPECT_EQ(claims["zuvo_staff_uid"], "st-9");
  EXPECT_EQ(claims["zuvo_staff_email"], "helper@zuvo.test");
  EXPECT_EQ(post("staffVisit", "",
                 {{"action", "redeem_ticket"}, {"ticket", ticket}},
                 400)["code"],
            "ticket_used");
  // An invented ticket gets the same answer as a used one, so the answer does not reveal whether a
  // ticket ever existed.
  EXPECT_EQ(post("staffVisit", "",
                 {{"action", "redeem_ticket"}, {"ticket", "made-up"}},
                 400)["code"],
            "ticket_used");

  const std::string visit = staff_token();
  // The counts come from the documents of SetUp: one gateway, three machines. No telemetry was
  // written for it, so it is reported as offline.
  const auto status =
      post("staffAccounts", visit, {{"action", "factory_status"}}, 200);
  EXPECT_EQ(status["handover_state"], "handed_over");
  ASSERT_EQ(status["gateways"].size(), 1u);
  EXPECT_EQ(status["gateways"][0]["panels"], 3);
  EXPECT_EQ(status["gateways"][0]["online"], false);
  EXPECT_EQ(status["gateways"][0]["wifi_ssid"], "floor");
  // Owner-only actions are refused for the visit, the rest works.
  EXPECT_EQ(post("accountSecurity", visit, {{"action", "status"}}, 200)["role"],
            "owner");
  // The new password is one the policy test below accepts for an owner, so the 403 comes from the
  // visit itself and not from a weak password. One body serves the four actions.
  for (const char *action :
       {"change_password", "secure_now", "recovery_start", "recovery_remove"})
    EXPECT_EQ(post("accountSecurity", visit,
                   {{"action", action},
                    {"new_password", "long winter evening by the loom"}},
                   403)["code"],
              "owner_only")
        << action;
  // The opposite direction: the owner's ordinary token carries no visit claims and cannot use the
  // staff function.
  EXPECT_EQ(post("staffAccounts", token(owner_), {{"action", "factory_status"}},
                 403)["code"],
            "staff_only");

  // Twelve hours and a minute later the visit is over, even with a renewed
  // identity token.
  clock_.set_skew_ms(lc::functions::kStaffVisitLimitMs - 60'000);
  // One minute before the limit a renewed token still works, which fixes the lower side of the
  // boundary.
  EXPECT_EQ(post("staffAccounts", renewed_staff_token(),
                 {{"action", "factory_status"}}, 200)["ok"],
            true);
  // One minute past the limit, so the two checks enclose it within two minutes. Both the staff
  // function and the account function must see the visit as over.
  clock_.set_skew_ms(lc::functions::kStaffVisitLimitMs + 60'000);
  const std::string renewed = renewed_staff_token();
  EXPECT_EQ(post("staffAccounts", renewed, {{"action", "factory_status"}},
                 401)["code"],
            "signed_out");
  EXPECT_EQ(
      post("accountSecurity", renewed, {{"action", "status"}}, 401)["code"],
      "signed_out");
  // A new ticket at the same late time works again: what ended was the visit, not the owner's
  // account or the helper's right to come back.
  EXPECT_EQ(post("staffAccounts", staff_token(), {{"action", "factory_status"}},
                 200)["ok"],
            true);
}

TEST_F(AccountFlowsTest, StaffVisitClosesByBeaconOrByMakingACode) {
  const std::string visit = staff_token();
  // The token travels in the body because a browser's beacon cannot set an Authorization header.
  const json beacon = {
      {"action", "close"}, {"reason", "tab_closed"}, {"id_token", visit}};
  EXPECT_EQ(post("staffVisit", "", beacon, 200)["closed"], true);
  // Closing twice is no error, as a page may send its beacon more than once; the second answer
  // just reports that nothing was left to close.
  EXPECT_EQ(post("staffVisit", "", beacon, 200)["closed"], false);
  EXPECT_EQ(
      post("staffAccounts", visit, {{"action", "factory_status"}}, 401)["code"],
      "signed_out");
  EXPECT_EQ(post("staffVisit", "",
                 {{"action", "close"}, {"id_token", "forged"}}, 401)["ok"],
            false);
  // The owner's token is valid but belongs to no visit, so this is a 400, unlike the 401 for the
  // forged token above.
  EXPECT_EQ(
      post("staffVisit", token(owner_), {{"action", "close"}}, 400)["code"],
      "not_a_visit");

  // A temporary code: old password gone, recovery address removed, every
  // session out.
  const std::string owner_token = token(owner_);
  // A confirmed recovery address has to exist first, otherwise making the code would have nothing
  // to remove and backup_email_removed would prove nothing.
  post("accountSecurity", owner_token,
       {{"action", "recovery_start"},
        {"password", "pw-123456"},
        {"recovery_email", "spare@example.com"}},
       200);
  post("accountSecurity", owner_token,
       {{"action", "recovery_confirm"},
        {"code", last_code("spare@example.com")}},
       200);
  // The first visit was closed above, so a new one is needed to make the code.
  const std::string second = staff_token();
  const auto made =
      post("staffAccounts", second,
           {{"action", "make_code"}, {"reason", "recovery"}}, 200);
  const std::string code = made["code"];
  // Nine characters with a space at index 4: two groups of four that are easy to read aloud.
  ASSERT_EQ(code.size(), 9u);
  EXPECT_EQ(code[4], ' ');
  EXPECT_EQ(made["reason"], "recovery");
  EXPECT_EQ(made["backup_email_removed"], true);
  EXPECT_EQ(made["devices_signed_out"], true);
  // The answer for this reason has no code_emailed field at all, rather than one set to false.
  EXPECT_FALSE(made.contains("code_emailed"));
  // An empty hash means that no password is set, so the old one cannot be used beside the
  // temporary code.
  EXPECT_EQ(users_->by_uid("owner-1")->password_hash, "");
  // The visit token is revoked with every other session.
  EXPECT_EQ(
      post("staffAccounts", second, {{"action", "factory_status"}}, 401)["ok"],
      false);
  // Sessions and valid_since_s count whole seconds. Moving on by two seconds puts the next visit
  // clearly after the moment the sessions were revoked; within the same second it could be refused
  // with them.
  clock_.set_skew_ms(2000);
  EXPECT_EQ(post("staffAccounts", staff_token(), {{"action", "factory_status"}},
                 200)["handover_state"],
            "code_made");
  // The owner's token is only seconds old by the clock, so this 401 is due to the revocation and
  // not to the token running out.
  EXPECT_EQ(call(http::verb::post, "/functions/accountSecurity", owner_token,
                 R"({"action":"status"})", 401)["ok"],
            false);
}

TEST_F(AccountFlowsTest, PhoneHandoffIsSingleUse) {
  const std::string id =
      lc::functions::issue_phone_handoff(*services_, "owner-1");
  const auto first =
      post("consumeMobileDashboardHandoff", "", {{"handoffId", id}}, 200);
  // The first half of the decoded custom token is the uid, which must be the user the hand-off was
  // issued for.
  EXPECT_EQ(
      identity_->read_custom_token(first["token"].get<std::string>())->first,
      "owner-1");
  EXPECT_EQ(post("consumeMobileDashboardHandoff", "", {{"handoffId", id}},
                 400)["code"],
            "handoff_used");
  // A body without a handoffId is answered like a used one, so the page has one case to handle.
  EXPECT_EQ(
      post("consumeMobileDashboardHandoff", "", json::object(), 400)["code"],
      "handoff_used");
}

TEST_F(AccountFlowsTest, RecoveryAddressIsProvedByCodeAndUsableAfterThreeDays) {
  const std::string t = token(owner_);
  // Sends each step with the same token, which works until the clock is moved past its hour
  // further down.
  const auto sec = [&](const json &body, int expected) {
    return post("accountSecurity", t, body, expected);
  };
  EXPECT_EQ(sec({{"action", "status"}}, 200)["recovery"]["state"], "none");
  // The three refused starts each have one thing wrong: the password, the form of the address, and
  // an address equal to the sign-in one. None of them leaves a pending address, as the successful
  // start after them shows.
  EXPECT_EQ(sec({{"action", "recovery_start"},
                 {"password", "wrong"},
                 {"recovery_email", "spare@example.com"}},
                400)["code"],
            "password_wrong");
  EXPECT_EQ(sec({{"action", "recovery_start"},
                 {"password", "pw-123456"},
                 {"recovery_email", "spare"}},
                400)["code"],
            "invalid-email");
  // The comparison ignores case, so capitals do not let the sign-in address serve as its own
  // recovery address.
  EXPECT_EQ(sec({{"action", "recovery_start"},
                 {"password", "pw-123456"},
                 {"recovery_email", "OWNER@example.com"}},
                400)["code"],
            "same_as_sign_in");
  // The address is trimmed and put in lower case before it is stored, and the mail is looked up
  // under that form below.
  const auto started = sec({{"action", "recovery_start"},
                            {"password", "pw-123456"},
                            {"recovery_email", " Spare@Example.com "}},
                           200);
  EXPECT_EQ(started["pending_email"], "spare@example.com");
  EXPECT_EQ(started["resend_in_s"], 60);
  EXPECT_EQ(sec({{"action", "status"}}, 200)["recovery"]["state"], "pending");
  // The code was sent a moment ago and the wait is 60 seconds, so a resend is a 429 that says how
  // long is left.
  EXPECT_GT(sec({{"action", "recovery_resend"}}, 429)["retry_after_s"], 0);
  const std::string code = last_code("spare@example.com");
  // The guess is "000000" unless that happens to be the code, so it is wrong for certain. One miss
  // out of five tries leaves four.
  const auto wrong = sec({{"action", "recovery_confirm"},
                          {"code", code == "000000" ? "111111" : "000000"}},
                         400);
  EXPECT_EQ(wrong["code"], "wrong_code");
  EXPECT_EQ(wrong["tries_left"], 4);
  const auto confirmed =
      sec({{"action", "recovery_confirm"}, {"code", code}}, 200)["recovery"];
  // Proving the address is not enough to use it: the state is "waiting" until three days have gone
  // by.
  EXPECT_EQ(confirmed["state"], "waiting");
  EXPECT_EQ(confirmed["email"], "spare@example.com");
  // The notice goes to the sign-in address, so the owner hears of a recovery address that somebody
  // else may have added.
  EXPECT_EQ(
      lc::functions::list_mail(*services_, "owner@example.com")[0]["kind"],
      "recovery_added");
  // The code was spent by the successful confirmation; a second use is told "code_expired" and not
  // "wrong_code".
  EXPECT_EQ(sec({{"action", "recovery_confirm"}, {"code", code}}, 400)["code"],
            "code_expired");

  // Reset links reach the recovery address only once it is usable.
  clock_.set_skew_ms(3LL * 24 * 3600 * 1000 + 1000);
  // The clock now stands one second past three days, which is 259,201,000 ms.
  EXPECT_EQ(sec({{"action", "status"}}, 401)["ok"],
            false); // the hour-long token ran out meanwhile
  const std::string later = token(owner_);
  EXPECT_EQ(post("accountSecurity", later, {{"action", "status"}},
                 200)["recovery"]["state"],
            "active");
  // Asked for without a token and with the sign-in address, yet the mail is looked up in the spare
  // mailbox.
  post("sendCustomPasswordResetEmail", "", {{"email", "owner@example.com"}},
       200);
  EXPECT_EQ(
      lc::functions::list_mail(*services_, "spare@example.com")[0]["kind"],
      "password_reset");
  // Removal takes effect at once, without a waiting time, and the address is then null rather than
  // an empty string.
  const auto removed = post("accountSecurity", later,
                            {{"action", "recovery_remove"}}, 200)["recovery"];
  EXPECT_EQ(removed["state"], "none");
  EXPECT_TRUE(removed["email"].is_null());
}

TEST_F(AccountFlowsTest, ConfirmCodeAndSecureNow) {
  const std::string t = token(owner_);
  const auto sent =
      post("accountSecurity", t, {{"action", "confirm_code_send"}}, 200);
  EXPECT_EQ(sent["sent_to"], "owner@example.com");
  // The wait here is 30 seconds, half that of the recovery code, so a second send straight away
  // must still be a 429.
  EXPECT_EQ(sent["resend_in_s"], 30);
  EXPECT_EQ(lc::functions::list_mail(*services_, "owner@example.com")[0]["code"]
                .get<std::string>()
                .size(),
            6u);
  EXPECT_GT(post("accountSecurity", t, {{"action", "confirm_code_send"}},
                 429)["retry_after_s"],
            0);

  // Securing the account drops the old password, mails a reset link and ends the sessions. The
  // link is therefore the way back in, and the newest mail must be that link and not the confirm
  // code sent before.
  const auto secured =
      post("accountSecurity", t, {{"action", "secure_now"}}, 200);
  EXPECT_EQ(secured["passkeys_removed"], 0);
  EXPECT_EQ(secured["emailed"], true);
  EXPECT_EQ(
      lc::functions::list_mail(*services_, "owner@example.com")[0]["kind"],
      "password_reset");
  EXPECT_FALSE(lc::crypto::check_password(
      users_->by_uid("owner-1")->password_hash, "pw-123456"));
  // The token that asked for the securing is ended too, so the caller has to sign in again.
  EXPECT_EQ(post("accountSecurity", t, {{"action", "status"}}, 401)["ok"],
            false);
}

// A change of the account that lands while change_password hashes the new
// password (between its read of the account and its write) is kept: a
// securing or a disable ends the change, anything else stays beside it.
TEST_F(AccountFlowsTest, APasswordChangeKeepsWhatLandsDuringItsHash) {
  const std::string new_password = "long winter evening by the loom";
  // One thing that can happen during the hash, the status change_password must then answer, and
  // what must be true of the account afterwards.
  struct Case {
    const char *name;
    std::function<void()> meanwhile;
    int status;
    // The account afterwards and the session's auth time.
    std::function<void(const lc::auth::UserRecord &, std::int64_t)> check;
  };
  // Undoes what an earlier round left behind, the disable and the new name, so that the rounds do
  // not depend on their order.
  const auto change = [](lc::auth::UserRecord &u) {
    u.disabled = false;
    u.display_name = "Owner";
    return true;
  };
  const std::vector<Case> cases = {
      {"secured meanwhile",
       [&] {
         post("accountSecurity", token(owner_), {{"action", "secure_now"}},
              200);
       },
       401,
       [&](const lc::auth::UserRecord &u, std::int64_t session_s) {
         EXPECT_FALSE(
             lc::crypto::check_password(u.password_hash, new_password));
         // The session began at session_s, so valid_since_s has to be strictly greater for that
         // session to be refused.
         EXPECT_GT(u.valid_since_s, session_s);
       }},
      {"disabled meanwhile",
       [&] {
         users_->update("owner-1", [](lc::auth::UserRecord &u) {
           u.disabled = true;
           return true;
         });
       },
       401,
       [&](const lc::auth::UserRecord &u, std::int64_t) {
         EXPECT_TRUE(u.disabled);
         EXPECT_FALSE(
             lc::crypto::check_password(u.password_hash, new_password));
       }},
      {"renamed meanwhile",
       [&] {
         users_->update("owner-1", [](lc::auth::UserRecord &u) {
           u.display_name = "Asha";
           return true;
         });
       },
       200,
       [&](const lc::auth::UserRecord &u, std::int64_t) {
         // Both changes must survive. Writing back the record read before the hash would bring the
         // old name back.
         EXPECT_EQ(u.display_name, "Asha");
         EXPECT_TRUE(lc::crypto::check_password(u.password_hash, new_password));
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Done before the hook is set, so that this update does not set off the round's event.
    users_->update("owner-1", change);
    const std::int64_t session_s = clock_.now_ms() / 1000;
    const std::string session = identity_->issue_id_token(
        *users_->by_uid("owner-1"), "password", session_s);
    bool landed = false;
    // The hook runs before an update is applied, which places the event after change_password has
    // read the account and before it writes. The flag is set before the event runs, because the
    // event updates the account itself and would otherwise call itself without end.
    users_->before_each_update([&](const std::string &) {
      if (!std::exchange(landed, true))
        c.meanwhile();
    });
    post("accountSecurity", session,
         {{"action", "change_password"},
          {"current_password", "pw-123456"},
          {"new_password", new_password}},
         c.status);
    // The hook refers to locals of this round, so it has to be taken off before they go out of
    // scope; it would also run during later updates.
    users_->before_each_update(nullptr);
    // Without this check a round could pass although its event never happened.
    EXPECT_TRUE(landed);
    c.check(*users_->by_uid("owner-1"), session_s);
    // The next round starts from the old password again.
    auto reset = *users_->by_uid("owner-1");
    // Clearing valid_since_s matters as much as the password: the securing moved it forward, and
    // the next round's session could be refused for that alone.
    reset.password_hash = lc::crypto::hash_password("pw-123456");
    reset.valid_since_s = 0;
    users_->save(reset);
  }
}

// Twenty wrong codes sent at once against each e-mailed code: every one of
// them is checked against the code's tries, so exactly that many are counted
// wrong and the rest find the code used up, and the right code no longer works.
TEST_F(AccountFlowsTest, ConcurrentWrongCodesCannotStretchTheTries) {
  // Describes one way to get and try an e-mailed code, so that the same race runs against three
  // functions that name their errors differently.
  struct Flow {
    const char *name;
    // Sends the code; answers the mailbox it went to.
    std::function<std::string()> send;
    // One attempt with the code.
    std::function<json(const std::string &code)> attempt;
    const char *wrong, *spent;
  };
  const std::string t = token(owner_);
  // Written by the first sign-in flow's send and read by its attempts. The send finishes before
  // the threads start, so they merely read it.
  std::string step_token;
  // Expects 400 each time, as a wrong code and a used-up one share that status and differ in their
  // code field.
  const auto attempt = [&](const std::string &fn, const std::string &tok,
                           json body) {
    return call(http::verb::post, "/functions/" + fn, tok, body.dump(), 400);
  };
  const std::vector<Flow> flows = {
      {"sign-in",
       [&] {
         post("accountSignIn", "",
              {{"action", "code_start"}, {"email", "owner@example.com"}}, 200);
         return std::string("owner@example.com");
       },
       [&](const std::string &code) {
         return attempt("accountSignIn", "",
                        {{"action", "code_verify"},
                         {"email", "owner@example.com"},
                         {"code", code}});
       },
       "wrong_code", "code_expired"},
      {"first sign-in e-mail code",
       [&] {
         // This flow has two codes. The setup code opens the first step, which answers the step
         // token and mails the second code, and the race is against that second one.
         const std::string setup = lc::functions::issue_setup_code(
             *services_, "new@example.com", "New", "handover");
         step_token = post("accountFirstSignIn", "",
                           {{"action", "start"},
                            {"email", "new@example.com"},
                            {"code", setup}},
                           200)["step_token"];
         return std::string("new@example.com");
       },
       [&](const std::string &code) {
         return attempt("accountFirstSignIn", "",
                        {{"action", "verify_email"},
                         {"email", "new@example.com"},
                         {"step_token", step_token},
                         {"email_code", code}});
       },
       "email_code_wrong", "email_code_expired"},
      {"recovery address",
       [&] {
         post("accountSecurity", t,
              {{"action", "recovery_start"},
               {"password", "pw-123456"},
               {"recovery_email", "spare@example.com"}},
              200);
         return std::string("spare@example.com");
       },
       [&](const std::string &code) {
         return attempt("accountSecurity", t,
                        {{"action", "recovery_confirm"}, {"code", code}});
       },
       "wrong_code", "code_expired"},
  };
  for (const auto &flow : flows) {
    SCOPED_TRACE(flow.name);
    // The send runs first and names the mailbox, and the code is then read from it.
    const std::string code = last_code(flow.send());
    const std::string wrong = code == "000000" ? "111111" : "000000";
    // Sized before the threads start, so each writes to an element of its own and the vector never
    // moves; no lock is needed.
    std::vector<json> replies(20);
    std::vector<std::thread> senders;
    // Holds the threads until all twenty have arrived, so that the attempts overlap as much as
    // possible.
    std::latch start(static_cast<std::ptrdiff_t>(replies.size()));
    for (auto &reply : replies)
      senders.emplace_back([&] {
        start.arrive_and_wait();
        reply = flow.attempt(wrong);
      });
    for (auto &s : senders)
      s.join();
    std::multiset<int> tries_left;
    int spent = 0;
    // A reply that is neither wrong nor spent adds to neither count, so any other answer makes the
    // totals below fall short.
    for (const auto &r : replies) {
      if (r["code"] == flow.wrong)
        tries_left.insert(r["tries_left"].get<int>());
      else
        spent += r["code"] == flow.spent;
    }
    // Five tries must report 4, 3, 2, 1 and 0 left, once each. A number seen twice would mean that
    // two attempts read the same count before either wrote it back. The other 15 of the 20 find
    // the code spent.
    EXPECT_EQ(tries_left, (std::multiset<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(spent, 15);
    EXPECT_EQ(flow.attempt(code)["code"], flow.spent);
  }
}

// Many wrong guesses at one code at once, straight at the code module: each is
// counted against the code's tries however the threads interleave, so exactly
// as many are told "wrong" as the code has tries, round after round.
TEST_F(AccountFlowsTest, ParallelGuessesAtOneCodeEachCostATry) {
  // The code lives ten minutes, far longer than a round takes, so a guess can be turned away only
  // because the five tries are gone.
  const lc::functions::CodePolicy policy{
      .purpose = "parallel_guesses", .ttl_ms = 10 * 60 * 1000, .tries = 5};
  constexpr int kGuessers = 32;
  for (int round = 0; round < 10; ++round) {
    // A subject of its own gives each round a new code with full tries, and the check below makes
    // sure that the issue was not throttled.
    const std::string subject = "subject-" + std::to_string(round);
    const auto issued = lc::functions::issue_code(*services_, policy, subject);
    ASSERT_FALSE(issued.throttled());
    const std::string wrong = issued.code == "000000" ? "111111" : "000000";
    std::atomic<int> counted_wrong{0};
    std::latch start(kGuessers);
    std::vector<std::thread> guessers;
    for (int i = 0; i < kGuessers; ++i)
      guessers.emplace_back([&] {
        start.arrive_and_wait();
        // With 32 guesses and five tries, exactly five may be told "wrong" and the other 27 must
        // get another verdict.
        if (lc::functions::verify_code(*services_, policy, subject, wrong)
                .verdict == lc::functions::CodeVerdict::Wrong)
          ++counted_wrong;
      });
    for (auto &g : guessers)
      g.join();
    // Stands after the joins on purpose: a failed ASSERT leaves the function, and destroying
    // threads that were not joined would end the whole program.
    ASSERT_EQ(counted_wrong.load(), policy.tries) << "round " << round;
  }
}

} // namespace

namespace {
TEST(PasswordPolicy, RefusesWhatThePageRefuses) {
  // The context holds the kind of account, the e-mail address, the factory name and the person's
  // name; the last three feed the rules about guessable words.
  const lc::auth::PasswordContext owner{"owner", "asha.patel@gmail.com",
                                        "Northfield Knitting Mills",
                                        "Asha Patel"};
  struct Case {
    std::string password;
    lc::auth::PasswordContext context;
    const char *starts; // nullptr: accepted
  };
  // Each entry is meant to meet one rule. "fourteen chars" has 14 characters, enough for an
  // owner's 12 but not for the 15 of staff, and 129 letters are one over the maximum. A zero in
  // place of an "o" still counts as the product name, and case is ignored. The mail provider's
  // name is fine, since the address rule is about the part before the @. The entry for the
  // person's name has an unrelated address, so the e-mail rule cannot answer first.
  const std::vector<Case> cases = {
      {"long winter evening by the loom", owner, nullptr},
      {"short one", owner, "Use at least 12"},
      {"fourteen chars", {"staff", "", "", ""}, "Use at least 15"},
      {std::string(129, 'a'), owner, "Use 128"},
      {"my zuv0 dashboard is great", owner, "It can't contain \"zuvo\""},
      {"northfield forever and ever", owner, "It can't contain your factory's"},
      {"knitting mills are my life", owner,
       nullptr}, // filler words of the factory name are fine
      {"i am asha.patel at home", owner, "It can't contain your email"},
      {"gmail is where I read mail", owner, nullptr},
      {"PATEL family garden 2024",
       {"owner", "x@y.in", "", "Asha Patel"},
       "It can't contain your name"},
      {"p4ssw0rd12345", owner, "That's an everyday"},
  };
  for (const auto &c : cases) {
    const auto refusal = lc::auth::password_refusal(c.password, c.context);
    if (!c.starts) {
      EXPECT_FALSE(refusal) << c.password << ": " << refusal.value_or("");
    } else {
      // An ASSERT, because the next line dereferences the refusal.
      ASSERT_TRUE(refusal) << c.password;
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix and leaves the rest of the sentence free.
      EXPECT_EQ(refusal->rfind(c.starts, 0), 0u)
          << c.password << ": " << *refusal;
    }
  }
}
} // namespace
