/*
 * Drives the cloud functions through the real dispatcher, with a store, users and signed tokens
 * built afresh in a temporary folder for each test. The fixture's call() turns a method, target,
 * token and body into a request, checks the status and hands back the parsed reply, so the tests
 * read as lists of calls with expected answers. Where the reply is not enough, they look at the
 * stored documents. The password policy needs none of this and is checked from a plain table.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "auth/identity.hpp"
#include "common/crypto.hpp"
#include "functions/password_policy.hpp"
#include "functions/registry.hpp"
#include "livedb/tree.hpp"
#include "store/typed_value.hpp"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;
namespace http = lc::server::http;

// Registered while the program loads, so the dispatcher knows probeEcho before the first test
// runs. It echoes the caller and the input, which shows what the router passed on.
lc::functions::FunctionRegistration probe{
    "probeEcho", {{http::verb::get, http::verb::post}, true, [](lc::functions::Call& c) {
                    // The text of this exception must not reach the client; the router test
                    // searches the 500 reply for it.
                    if (c.input.contains("explode")) throw std::runtime_error("secret detail");
                    // Reading an absent key throws a JSON exception, which the router is expected
                    // to answer with 400 rather than 500.
                    if (c.input.contains("typed")) (void)c.input.at("missing").get<int>();
                    return lc::functions::ok({{"uid", c.caller->uid}, {"input", c.input}});
                  }}};

class FunctionsTest : public ::testing::Test {
 protected:
  // The order matters: each object is built from the ones before it, and Services, which ties them
  // together, comes last.
  void SetUp() override {
    lc::crypto::init();
    // Process id and test name together keep test processes that run side by side out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("lc-fn-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A crashed run with the same process id could have left a folder behind, and its old data
    // would change the results.
    fs::remove_all(dir_);
    data_ = lc::DataFolder::open(dir_);
    store_ = std::make_unique<lc::store::Store>(data_.database_path(), clock_);
    tree_ = std::make_unique<lc::livedb::Tree>(*store_, clock_);
    users_ = std::make_unique<lc::auth::Users>(*store_);
    identity_ = std::make_unique<lc::auth::Identity>(*users_, clock_, data_.token_key());
    services_ = std::make_unique<lc::server::Services>(
        lc::server::Services{options_, data_, clock_, *store_, *tree_, *identity_, router_, io_});
    owner_ = users_->create("owner@example.com", "pw-123456", "Owner", clock_.now_ms() - 5000, "owner-1");
  }
  void TearDown() override { fs::remove_all(dir_); }

  json call(http::verb method, const std::string& target, const std::string& token, const std::string& body,
            int expected_status) {
    lc::server::Request req{method, target, 11};
    // An empty token sends no Authorization header at all, which is a different case from a
    // malformed token.
    if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
    req.body() = body;
    const auto q = target.find('?');
    // Without a question mark, q is npos and substr gives the whole target as the path.
    lc::server::Incoming in{req, target.substr(0, q), {}, "127.0.0.1"};
    if (q != std::string::npos) in.query = lc::server::parse_query(target.substr(q + 1));
    const auto res = lc::functions::dispatch(*services_, in);
    // The check does not stop the test, and it prints the body, so a wrong status shows the
    // server's own error text.
    EXPECT_EQ(static_cast<int>(res.result()), expected_status) << target << " " << res.body();
    return json::parse(res.body());
  }
  std::string token(const lc::auth::UserRecord& u) {
    // The clock counts milliseconds while tokens are issued in seconds.
    return identity_->issue_id_token(u, "password", clock_.now_ms() / 1000);
  }

  lc::Clock clock_;
  lc::Options options_;
  fs::path dir_;
  lc::DataFolder data_;
  // Members are destroyed in reverse order, so the store outlives the tree, users and identity
  // that were built on it.
  std::unique_ptr<lc::store::Store> store_;
  std::unique_ptr<lc::livedb::Tree> tree_;
  std::unique_ptr<lc::auth::Users> users_;
  std::unique_ptr<lc::auth::Identity> identity_;
  lc::server::Router router_;
  boost::asio::io_context io_;
  std::unique_ptr<lc::server::Services> services_;
  lc::auth::UserRecord owner_;
};

TEST_F(FunctionsTest, RouterChecksTokenMethodAndBody) {
  const std::string t = token(owner_);
  EXPECT_EQ(call(http::verb::post, "/functions/probeEcho", t, R"({"a":1})", 200)["input"]["a"], 1);
  EXPECT_EQ(call(http::verb::get, "/functions/probeEcho?x=y%20z", t, "", 200)["input"]["x"], "y z");
  EXPECT_EQ(call(http::verb::post, "/functions/probeEcho", "", "{}", 401)["ok"], false);
  EXPECT_EQ(call(http::verb::post, "/functions/probeEcho", "garbage", "{}", 401)["code"], "unauthenticated");
  EXPECT_EQ(call(http::verb::delete_, "/functions/probeEcho", t, "", 405)["ok"], false);
  EXPECT_EQ(call(http::verb::post, "/functions/nothing", t, "{}", 404)["ok"], false);
  // Three of these are valid JSON and one is broken. All must be refused, since a function's input
  // has to be an object.
  for (const char* bad : {"[1]", "{", "\"text\"", "null"})
    EXPECT_EQ(call(http::verb::post, "/functions/probeEcho", t, bad, 400)["code"], "invalid-argument") << bad;
  EXPECT_EQ(call(http::verb::post, "/functions/probeEcho", t, R"({"typed":1})", 400)["ok"], false);
  const auto failed = call(http::verb::post, "/functions/probeEcho", t, R"({"explode":1})", 500);
  EXPECT_EQ(failed["error"].get<std::string>().find("secret"), std::string::npos);
  // The token was issued before the account was disabled and has not changed, so the refusal shows
  // that the account itself is looked up on each call.
  owner_.disabled = true;
  users_->save(owner_);
  EXPECT_EQ(call(http::verb::post, "/functions/probeEcho", t, "{}", 401)["error"], "This account has been disabled.");
}

TEST_F(FunctionsTest, OwnerUpsertProfileCreatesOneFactoryForAVerifiedOwner) {
  owner_.email_verified = true;
  users_->save(owner_);
  const std::string t = token(owner_);
  const auto first = call(http::verb::post, "/functions/ownerUpsertProfile", t, R"({"display_name":" Asha ","phone":"+91 1"})", 200);
  EXPECT_EQ(first["setup_state"], "ready");
  const std::string factory = first["factory_id"];
  ASSERT_FALSE(factory.empty());
  // The second call sends no fields. It must find the first factory instead of making another, and
  // the checks below show that it leaves the stored name and phone as they were.
  const auto again = call(http::verb::post, "/functions/ownerUpsertProfile", t, "{}", 200);
  EXPECT_EQ(again["factory_id"], factory);
  const json user = lc::store::from_typed_fields(store_->get_document("users/owner-1")->fields);
  EXPECT_EQ(user["display_name"], "Asha");
  EXPECT_EQ(user["phone"], "+91 1");
  EXPECT_EQ(user["role"], "owner");
  EXPECT_EQ(user["factory_id"], factory);
  const json f = lc::store::from_typed_fields(store_->get_document("factory_configs/" + factory)->fields);
  EXPECT_EQ(f["owner_uid"], "owner-1");
  EXPECT_EQ(f["name"], "Asha's factory");
  // The raw literal ends inside an open JSON string; 200 letters and the closing quote and brace
  // complete it.
  EXPECT_EQ(call(http::verb::post, "/functions/ownerUpsertProfile", t, R"({"display_name":")" + std::string(200, 'x') + "\"}", 400)["ok"], false);
}

TEST_F(FunctionsTest, OwnerUpsertProfileDeclinesOthers) {
  const auto unverified = call(http::verb::post, "/functions/ownerUpsertProfile", token(owner_), "{}", 403);
  EXPECT_EQ(unverified["setup_state"], "declined");
  EXPECT_EQ(unverified["retryable"], false);
  auto admin = users_->create("admin@example.com", "pw-123456", "Admin", clock_.now_ms() - 5000, "admin-1");
  admin.email_verified = true;
  users_->save(admin);
  // The admin role is written straight into the profile, so the verified address alone must not be
  // enough to become an owner.
  store_->write_documents([](lc::store::DocumentBatch& b) {
    b.set("users/admin-1", lc::store::to_typed_fields({{"role", "admin"}}));
  });
  EXPECT_EQ(call(http::verb::post, "/functions/ownerUpsertProfile", token(admin), "{}", 403)["code"], "permission-denied");
  // A refusal has to leave the profile as it was, without a factory attached.
  EXPECT_FALSE(lc::store::from_typed_fields(store_->get_document("users/admin-1")->fields).contains("factory_id"));
}

}  // namespace

namespace {
TEST(PasswordPolicy, RefusesWhatThePageRefuses) {
  const lc::functions::PasswordContext owner{"owner", "asha.patel@gmail.com", "Northfield Knitting Mills", "Asha Patel"};
  struct Case {
    std::string password;
    lc::functions::PasswordContext context;
    const char* starts;  // nullptr: accepted
  };
  // Each refused password is meant to break the one rule named beside it. "fourteen chars" has 14
  // characters, enough for an owner's 12 but not for the 15 asked of staff. "p4ssw0rd12345" has
  // 13, so length does not refuse it, and "zuv0" must be caught although a zero replaces the
  // letter.
  const std::vector<Case> cases = {
      {"long winter evening by the loom", owner, nullptr},
      {"short one", owner, "Use at least 12"},
      {"fourteen chars", {"staff", "", "", ""}, "Use at least 15"},
      {std::string(129, 'a'), owner, "Use 128"},
      {"my zuv0 dashboard is great", owner, "It can't contain \"zuvo\""},
      {"northfield forever and ever", owner, "It can't contain your factory's"},
      {"knitting mills are my life", owner, nullptr},  // filler words of the factory name are fine
      {"i am asha.patel at home", owner, "It can't contain your email"},
      {"gmail is where I read mail", owner, nullptr},
      {"PATEL family garden 2024", {"owner", "x@y.in", "", "Asha Patel"}, "It can't contain your name"},
      {"p4ssw0rd12345", owner, "That's an everyday"},
  };
  for (const auto& c : cases) {
    const auto refusal = lc::functions::password_refusal(c.password, c.context);
    if (!c.starts) {
      EXPECT_FALSE(refusal) << c.password << ": " << refusal.value_or("");
    } else {
      // Stops here when there is no refusal, because the next line dereferences it.
      ASSERT_TRUE(refusal) << c.password;
      // rfind from position 0 can only match at the start, so this tests the prefix.
      EXPECT_EQ(refusal->rfind(c.starts, 0), 0u) << c.password << ": " << *refusal;
    }
  }
}
}  // namespace
