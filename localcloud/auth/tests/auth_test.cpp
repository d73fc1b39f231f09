/*
 * Exercises accounts, tokens and staff visits against a real store in a directory made for each
 * test. SetUp() builds the store, Users on top of it and Identity on top of that with a fixed key,
 * then saves one account, uid-1, which the tests go on to change. Some tests call Identity and
 * Users directly; others post JSON through AuthApi with the helper functions and compare the error
 * message, or OK when there is none. Account state carries over from step to step inside a test,
 * so the order of its saves and checks matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <thread>

#include "auth/access.hpp"
#include "auth/identity.hpp"
#include "auth/rest.hpp"
#include "auth/staff_visits.hpp"
#include "common/crypto.hpp"
#include "docstore/values.hpp"

namespace {
namespace fs = std::filesystem;
using lc::auth::TokenProblem;
using nlohmann::json;

class IdentityTest : public ::testing::Test {
protected:
  void SetUp() override {
    lc::crypto::init();
    // The process id and the test's name keep parallel runs apart. The directory is removed before
    // it is made, so a database left by an earlier run can't leak into this one.
    dir_ = fs::temp_directory_path() /
           ("lc-auth-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    store_ = std::make_unique<lc::store::Store>(dir_ / "a.sqlite", clock_);
    users_ = std::make_unique<lc::auth::Users>(*store_);
    identity_ = std::make_unique<lc::auth::Identity>(*users_, clock_,
                                                     std::string(32, 'k'));
    // Created ten seconds in the past, so valid_since_s lies before the sign-in time of tokens
    // issued now and they don't count as revoked. The capitals and the trailing space give the
    // tests an address that has to be normalized.
    user_ = users_->create("Owner@Example.com ", "pw-123456", "Owner",
                           clock_.now_ms() - 10000, "uid-1");
    user_.custom_claims = {{"zuvo_must_change", true},
                           {"exp", 1}}; // "exp" may not be overridden
    users_->save(user_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string token() {
    return identity_->issue_id_token(user_, "password", clock_.now_ms() / 1000);
  }
  // A staff visit of the account, begun `age_ms` ago.
  void add_visit(const std::string &id, std::int64_t age_ms, bool closed) {
    // The schema uses IF NOT EXISTS, so a test can add several visits, and the table is there
    // whether or not a visit check has run before.
    store_->ensure_schema(lc::auth::kStaffVisitSchema);
    store_->transact([&](lc::store::Database &db) {
      auto st = db.prepare("INSERT INTO staff_visits(id, owner_uid, "
                           "staff_uid, staff_email, since_ms, closed_at_ms) "
                           "VALUES(?, 'uid-1', 's1', 's@example.com', ?, ?)");
      st.bind(1, id).bind(2, clock_.now_ms() - age_ms);
      // The close time is what marks a visit as closed; an open one must hold NULL, since
      // staff_visit_ended() selects on closed_at_ms IS NULL.
      if (closed)
        st.bind(3, clock_.now_ms());
      else
        st.bind(3, nullptr);
      st.run();
    });
  }

  // Members are destroyed from the bottom up, so identity_ goes before the users_ and clock_ it
  // was built on, and users_ before store_. Keep this order when adding members.
  lc::Clock clock_;
  fs::path dir_;
  std::unique_ptr<lc::store::Store> store_;
  std::unique_ptr<lc::auth::Users> users_;
  std::unique_ptr<lc::auth::Identity> identity_;
  // A copy of the stored account: changing it has no effect on token checks until users_->save()
  // writes it.
  lc::auth::UserRecord user_;
};

// Swaps one part of a header.payload.signature token and leaves the other two untouched. The index
// runs from 0 to 2, and the token must contain two dots.
std::string replace_segment(const std::string &jwt, int index,
                            const std::string &text) {
  const auto a = jwt.find('.'), b = jwt.find('.', a + 1);
  std::string parts[3] = {jwt.substr(0, a), jwt.substr(a + 1, b - a - 1),
                          jwt.substr(b + 1)};
  parts[index] = text;
  return parts[0] + "." + parts[1] + "." + parts[2];
}

// The address comes back as create() normalized it, and exp stays 3600 seconds after iat although
// the account's own claims hold an exp of 1.
TEST_F(IdentityTest, IssuesTokensWithTheClaimsTheSdkReads) {
  const auto v = identity_->verify_id_token(token());
  ASSERT_TRUE(v) << v.sentence();
  const json &c = v.caller->claims;
  EXPECT_EQ(c["sub"], "uid-1");
  EXPECT_EQ(c["email"], "owner@example.com");
  EXPECT_EQ(c["zuvo_must_change"], true);
  EXPECT_EQ(c["exp"].get<std::int64_t>() - c["iat"].get<std::int64_t>(), 3600);
  EXPECT_TRUE(c.contains("auth_time"));
  EXPECT_EQ(c["firebase"]["sign_in_provider"], "password");
}

TEST_F(IdentityTest, RefusesTamperedForgedAndStaleTokens) {
  const std::string good = token();
  // The payload is the text between the first and the last dot. Only its sub is changed below, so
  // the forged token is well formed and fails on its signature alone.
  const auto payload = *lc::crypto::base64url_decode(
      good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1));
  json forged = json::parse(payload);
  forged["sub"] = "someone-else";
  const std::string none = lc::crypto::base64url_encode(R"({"alg":"none"})");
  struct Case {
    std::string token;
    TokenProblem problem;
  };
  // The forged payload keeps the signature of the good one, and the "none" header comes with an
  // empty signature; both must fail as BadSignature. The custom and refresh tokens come from the
  // same Identity, so they are refused as Malformed for what they contain.
  const std::vector<Case> cases = {
      {"", TokenProblem::Missing},
      {"abc", TokenProblem::Malformed},
      {"a.b.c.d", TokenProblem::Malformed},
      {replace_segment(good, 1, lc::crypto::base64url_encode(forged.dump())),
       TokenProblem::BadSignature},
      {replace_segment(replace_segment(good, 0, none), 2, ""),
       TokenProblem::BadSignature},
      {identity_->issue_custom_token("uid-1", {}), TokenProblem::Malformed},
      {identity_->issue_refresh_token(user_, "password", 0),
       TokenProblem::Malformed},
  };
  for (const auto &c : cases) {
    const auto v = identity_->verify_id_token(c.token);
    EXPECT_FALSE(v);
    EXPECT_EQ(v.problem, c.problem) << c.token;
    // Searching for an empty string always succeeds at position 0, which would fail the check for
    // the missing token. A byte that the sentence doesn't contain stands in for it.
    EXPECT_EQ(v.sentence().find(c.token.empty() ? "\x01" : c.token),
              std::string::npos)
        << "no token in the text";
  }
}

TEST_F(IdentityTest, ChecksExpiryAccountStateAndRevocation) {
  const std::string t = token();
  // Two hours ahead of clock_, while a token lives for one, so the same token and key now fail on
  // time alone.
  lc::Clock later(2 * 3600 * 1000);
  lc::auth::Identity future(*users_, later, std::string(32, 'k'));
  EXPECT_EQ(future.verify_id_token(t).problem, TokenProblem::Expired);
  lc::auth::Identity other_key(*users_, clock_, std::string(32, 'q'));
  EXPECT_EQ(other_key.verify_id_token(t).problem, TokenProblem::BadSignature);

  // Five seconds ahead of now puts the token's sign-in before valid_since_s, which is what revokes
  // it. The refresh token issued below carries the current time and is refused for the same
  // reason.
  user_.valid_since_s = clock_.now_ms() / 1000 + 5;
  users_->save(user_);
  EXPECT_EQ(identity_->verify_id_token(t).problem, TokenProblem::Revoked);
  std::string error;
  EXPECT_FALSE(identity_->read_refresh_token(
      identity_->issue_refresh_token(user_, "password", clock_.now_ms() / 1000),
      error));
  EXPECT_EQ(error, "TOKEN_EXPIRED");

  // Set back to 0 so that revocation no longer applies and the disabled flag is the only reason
  // left. That is also why a sign-in time of 1 is late enough for the refresh token below.
  user_.valid_since_s = 0;
  user_.disabled = true;
  users_->save(user_);
  EXPECT_EQ(identity_->verify_id_token(t).problem, TokenProblem::UserDisabled);
  EXPECT_FALSE(identity_->read_refresh_token(
      identity_->issue_refresh_token(user_, "password", 1), error));
  EXPECT_EQ(error, "USER_DISABLED");

  // The token is still genuine and in time; with its row gone the check has no account to find.
  users_->remove("uid-1");
  EXPECT_EQ(identity_->verify_id_token(t).problem, TokenProblem::UserNotFound);
  EXPECT_FALSE(identity_->read_refresh_token("garbage", error));
  EXPECT_EQ(error, "INVALID_REFRESH_TOKEN");
}

TEST_F(IdentityTest, CustomTokensCarrySessionClaimsThroughRefreshes) {
  // No account named visit-1 exists here, so reading a custom token doesn't depend on one. The
  // claims it returns are handed to issue_refresh_token(), and reading that token must give them
  // back.
  const auto grant = identity_->read_custom_token(
      identity_->issue_custom_token("visit-1", {{"zuvo_staff", true}}));
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->first, "visit-1");
  const auto refresh = identity_->issue_refresh_token(
      user_, "custom", clock_.now_ms() / 1000, grant->second);
  std::string error;
  const auto g = identity_->read_refresh_token(refresh, error);
  ASSERT_TRUE(g) << error;
  EXPECT_EQ(g->session_claims["zuvo_staff"], true);
  EXPECT_EQ(g->provider, "custom");
  EXPECT_FALSE(identity_->read_custom_token(
      token())); // an identity token is not a custom token
}

TEST_F(IdentityTest, RefusesOtherSignedTokensAsRefreshTokens) {
  // Signed with the same key, so only their contents tell them apart.
  const std::vector<std::string> others = {
      token(), identity_->issue_custom_token("uid-1", json::object()),
      identity_->issue_custom_token("uid-1", {{"zuvo_staff", true}})};
  for (const auto &other : others) {
    std::string error;
    EXPECT_FALSE(identity_->read_refresh_token(other, error)) << other;
    EXPECT_EQ(error, "INVALID_REFRESH_TOKEN") << other;
  }
}

// Returns the error message of one password sign-in, or OK. The request's own target is just "/";
// the path given in Incoming is the one that names the method.
std::string sign_in_answer(lc::auth::AuthApi &api,
                           const std::string &password) {
  lc::server::Request req{lc::server::http::verb::post, "/", 11};
  req.body() =
      json{{"email", "owner@example.com"}, {"password", password}}.dump();
  const auto res = api.accounts(lc::server::Incoming{
      req,
      "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword",
      {},
      "127.0.0.1"});
  const json body = json::parse(res.body());
  return body.contains("error") ? body["error"]["message"].get<std::string>()
                                : "OK";
}

TEST_F(IdentityTest, ParallelWrongPasswordsGetExactlyTheLimitOfChecks) {
  lc::auth::AuthApi api(*identity_, *store_);
  constexpr int kGuesses = 64;
  std::vector<std::string> answers(kGuesses);
  // Holds every thread until all 64 have arrived, so the sign-ins overlap as much as possible.
  // Started one by one, they might run in sequence and never test the counting under contention.
  std::latch start(kGuesses);
  std::vector<std::thread> threads;
  for (int i = 0; i < kGuesses; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Each thread writes only its own element and the vector never grows, so the answers need no
      // lock.
      answers[i] = sign_in_answer(api, "wrong-" + std::to_string(i));
    });
  for (auto &t : threads)
    t.join();
  const auto checked =
      std::count(answers.begin(), answers.end(), "INVALID_LOGIN_CREDENTIALS");
  // With a limit of 5, exactly five guesses may reach the password check. The other 59 must be
  // turned away as locked, even though all started together.
  EXPECT_EQ(checked, lc::auth::kMaxFailedSignIns);
  for (const auto &a : answers) {
    if (a != "INVALID_LOGIN_CREDENTIALS") {
      // rfind() with position 0 is a prefix test: the message may carry text after its code.
      EXPECT_EQ(a.rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0), 0u) << a;
    }
  }
  // Still locked: even the right password waits out the lockout.
  EXPECT_EQ(
      sign_in_answer(api, "pw-123456").rfind("TOO_MANY_ATTEMPTS_TRY_LATER", 0),
      0u);
  EXPECT_GT(users_->by_uid("uid-1")->locked_until_ms, clock_.now_ms());
}

std::string refresh_answer(lc::auth::AuthApi &api, const std::string &token) {
  lc::server::Request req{lc::server::http::verb::post, "/", 11};
  req.set(lc::server::http::field::content_type, "application/json");
  req.body() =
      json{{"grant_type", "refresh_token"}, {"refresh_token", token}}.dump();
  const auto res = api.token(lc::server::Incoming{
      req, "/securetoken.googleapis.com/v1/token", {}, "127.0.0.1"});
  const json body = json::parse(res.body());
  return body.contains("error") ? body["error"]["message"].get<std::string>()
                                : "OK";
}

// Sign-ins and token refreshes note their times while an administrator
// disables the account: none of them writes the account back as it was before.
TEST_F(IdentityTest, SignInsAndRefreshesRacingADisableNeverUndoIt) {
  lc::auth::AuthApi api(*identity_, *store_);
  const std::string refresh =
      identity_->issue_refresh_token(user_, "password", clock_.now_ms() / 1000);
  for (int round = 0; round < 10; ++round) {
    // Each round starts by enabling the account again, since the round before left it disabled.
    // The record is read afresh so that the save keeps the other columns as they are.
    auto enabled = *users_->by_uid("uid-1");
    enabled.disabled = false;
    users_->save(enabled);
    // Shared by all the clients and this thread, hence atomic. Even-numbered clients sign in and
    // odd-numbered ones refresh until it is set.
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < 6; ++i)
      clients.emplace_back([&, i] {
        while (!stop)
          i % 2 ? refresh_answer(api, refresh)
                : sign_in_answer(api, "pw-123456");
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Read and saved while the clients are running. A sign-in that wrote back a whole record read
    // before this save would switch the account on again.
    auto disabled = *users_->by_uid("uid-1");
    disabled.disabled = true;
    users_->save(disabled);
    // Gives requests that were under way during the save time to finish their writes; stopping at
    // once could hide a late one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    for (auto &c : clients)
      c.join();
    // Checked only after every client has been joined: a failed ASSERT leaves the test at once,
    // and destroying a thread that is still joinable ends the process.
    ASSERT_TRUE(users_->by_uid("uid-1")->disabled) << "round " << round;
    EXPECT_EQ(refresh_answer(api, refresh), "USER_DISABLED");
  }
}

// A staff visit's token stands for the databases only while its visit is open
// and under twelve hours old; other tokens are judged by the token check alone.
TEST_F(IdentityTest, AStaffVisitsTokensStandWhileItsVisitIsOpen) {
  struct Case {
    const char *name;
    bool staff;
    std::int64_t visit_age_ms;
    bool closed;
    TokenProblem problem;
  };
  // Ages are in milliseconds, so 60'000 is a visit begun a minute ago. The last case lies a second
  // past the limit because a visit of exactly the limit still stands.
  const std::vector<Case> cases = {
      {"owner", false, 0, false, TokenProblem::None},
      {"open visit", true, 60'000, false, TokenProblem::None},
      {"closed visit", true, 60'000, true, TokenProblem::StaffVisitEnded},
      {"visit past its hours", true, lc::auth::kStaffVisitLimitMs + 1000, false,
       TokenProblem::StaffVisitEnded},
  };
  lc::auth::AuthApi api(*identity_, *store_);
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The id is the table's primary key, so each case needs a new one: v1, v2 and so on.
    const std::string visit = "v" + std::to_string(++n);
    add_visit(visit, c.visit_age_ms, c.closed);
    // The owner's case has a visit row too, but its token names no staff member, so the row is
    // never consulted.
    const json claims =
        c.staff ? json{{"zuvo_staff_uid", "s1"}, {"zuvo_staff_visit", visit}}
                : json::object();
    const auto v = lc::auth::verify_caller(
        *identity_, *store_,
        identity_->issue_id_token(user_, "custom", clock_.now_ms() / 1000,
                                  claims));
    EXPECT_EQ(v.problem, c.problem);
    EXPECT_EQ(static_cast<bool>(v), c.problem == TokenProblem::None);
    // The session's refresh token stands and falls with the visit too.
    EXPECT_EQ(refresh_answer(
                  api, identity_->issue_refresh_token(
                           user_, "custom", clock_.now_ms() / 1000, claims)),
              c.problem == TokenProblem::None ? "OK" : "TOKEN_EXPIRED");
  }
}

// Returns the whole answer instead of a message, so the caller decides how to read an answer
// without an error.
json update_answer(lc::auth::AuthApi &api, const json &body) {
  lc::server::Request req{lc::server::http::verb::post, "/", 11};
  req.body() = body.dump();
  const auto res = api.accounts(
      lc::server::Incoming{req,
                           "/identitytoolkit.googleapis.com/v1/accounts:update",
                           {},
                           "127.0.0.1"});
  return json::parse(res.body());
}

// accounts:update takes a caller the way every function does, keeps the
// password and the e-mail address out of a staff visit's reach, and holds
// every new password to the policy.
TEST_F(IdentityTest, AccountUpdatesCheckTheCallerAndThePasswordPolicy) {
  // Stores the visit and then issues a token that names it. The ids must match, or the token would
  // read as one whose visit has ended.
  const auto visit_token = [&](const std::string &id, bool closed) {
    add_visit(id, 60'000, closed);
    return identity_->issue_id_token(
        user_, "custom", clock_.now_ms() / 1000,
        {{"zuvo_staff_uid", "s1"}, {"zuvo_staff_visit", id}});
  };
  const std::string open_visit = visit_token("open", false);
  const std::string closed_visit = visit_token("closed", true);
  const std::string good = "spindle harbour evening 41";
  struct Case {
    const char *name;
    std::string token;
    json change;
    std::string error; // empty: accepted
  };
  // The cases run in order on one account. The accepted name change comes before the refused one,
  // so the final name shows that "Gone" was not stored, and the accepted password comes last so
  // the sign-ins below can tell it from the refused ones.
  const std::vector<Case> cases = {
      {"a visit's password",
       open_visit,
       {{"password", good}},
       "PERMISSION_DENIED"},
      {"a visit's e-mail",
       open_visit,
       {{"email", "thief@example.com"}},
       "PERMISSION_DENIED"},
      {"a visit's name", open_visit, {{"displayName", "Mill office"}}, ""},
      {"a closed visit's password",
       closed_visit,
       {{"password", good}},
       "TOKEN_EXPIRED"},
      {"a closed visit's name",
       closed_visit,
       {{"displayName", "Gone"}},
       "TOKEN_EXPIRED"},
      {"a password under the policy",
       token(),
       {{"password", "1234567"}},
       "WEAK_PASSWORD"},
      {"a password naming the account",
       token(),
       {{"password", "owner-example-1234"}},
       "WEAK_PASSWORD"},
      {"the owner's password", token(), {{"password", good}}, ""},
  };
  lc::auth::AuthApi api(*identity_, *store_);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    json body = c.change;
    body["idToken"] = c.token;
    const json answer = update_answer(api, body);
    // Both lookups have defaults, so an answer without an error gives an empty string instead of
    // throwing.
    const std::string error =
        answer.value("error", json::object()).value("message", "");
    if (c.error.empty())
      EXPECT_EQ(error, "");
    else
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  // Read from the store again, because a refused change must leave no trace there, whatever the
  // answer said.
  const auto after = *users_->by_uid("uid-1");
  EXPECT_EQ(after.email, "owner@example.com");
  EXPECT_EQ(after.display_name, "Mill office");
  EXPECT_EQ(sign_in_answer(api, "1234567"), "INVALID_LOGIN_CREDENTIALS");
  EXPECT_EQ(sign_in_answer(api, good), "OK");
}

TEST_F(IdentityTest, ARightPasswordBeforeTheLimitClearsTheCount) {
  lc::auth::AuthApi api(*identity_, *store_);
  // Starting at 1 makes four wrong tries, one short of the limit of five, so the right password is
  // still checked.
  for (int i = 1; i < lc::auth::kMaxFailedSignIns; ++i)
    EXPECT_EQ(sign_in_answer(api, "wrong"), "INVALID_LOGIN_CREDENTIALS");
  EXPECT_EQ(sign_in_answer(api, "pw-123456"), "OK");
  EXPECT_EQ(users_->by_uid("uid-1")->failed_attempts, 0);
  EXPECT_EQ(users_->by_uid("uid-1")->locked_until_ms, 0);
  // Checked like a first wrong try, not refused as locked.
  EXPECT_EQ(sign_in_answer(api, "wrong"), "INVALID_LOGIN_CREDENTIALS");
}

TEST_F(IdentityTest, UsersKeepEmailsUniqueAndCaseless) {
  EXPECT_EQ(users_->by_email("OWNER@example.COM")->uid, "uid-1");
  // No uid is given, so the new account gets a random one and its address clashes with uid-1's.
  // The hash check below shows that the refused creation left the first account's password alone.
  EXPECT_THROW(users_->create("owner@example.com", "x", "", 0),
               std::invalid_argument);
  EXPECT_TRUE(lc::crypto::check_password(users_->by_uid("uid-1")->password_hash,
                                         "pw-123456"));
}

TEST_F(IdentityTest, MembershipJoinsUserAndFactoryGateways) {
  // The two lists overlap in G1 and the factory's holds a number. The result must be G1 and G2:
  // the duplicate counted once and the 7 dropped.
  store_->write_documents([](lc::store::DocumentBatch &b) {
    b.set("users/uid-1",
          lc::docstore::fields_from_plain({{"role", " Owner "},
                                           {"factory_id", "f1"},
                                           {"gateway_ids", {"G1"}}}));
    b.set("factory_configs/f1",
          lc::docstore::fields_from_plain({{"gateway_ids", {"G1", "G2", 7}}}));
    b.set("users/uid-2", lc::docstore::fields_from_plain(
                             {{"role", 5}, {"gateway_ids", "not a list"}}));
  });
  const auto v = identity_->verify_id_token(token());
  const auto m = lc::auth::membership_of(*store_, *v.caller);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->role, "owner");
  EXPECT_EQ(m->gateway_ids, (std::vector<std::string>{"G1", "G2"}));
  lc::auth::Caller odd{"uid-2", "", json::object(), 0};
  const auto m2 =
      lc::auth::membership_of(*store_, odd); // wrong types read as missing
  ASSERT_TRUE(m2);
  // A role that isn't text reads as owner, the same as a missing one, while a gateway list of the
  // wrong type gives no gateways.
  EXPECT_EQ(m2->role, "owner");
  EXPECT_TRUE(m2->gateway_ids.empty());
  // Unlike wrong types, having no user document at all means no membership.
  lc::auth::Caller stranger{"uid-3", "", json::object(), 0};
  EXPECT_FALSE(lc::auth::membership_of(*store_, stranger));
}

} // namespace
