#pragma once
// What the function tests share: a fresh data folder per test with the store,
// the realtime tree, the accounts and the services the functions run with, and
// a call through the functions router the way the HTTP server hands it over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/identity.hpp"
#include "common/crypto.hpp"
#include "common/percent_decode.hpp"
#include "docstore/values.hpp"
#include "functions/families.hpp"
#include "livedb/tree.hpp"
#include "server/demo_seed.hpp"

namespace lc::functions::test_support {

class FunctionFixture : public ::testing::Test {
protected:
  // `folder_prefix` names the test's data folder under the temporary directory;
  // `factory` is the factory the services describe.
  explicit FunctionFixture(
      std::string folder_prefix,
      const nlohmann::json &factory = server::demo_factory())
      : folder_prefix_(std::move(folder_prefix)), factory_(factory) {}

  void SetUp() override {
    crypto::init();
    dir_ = std::filesystem::temp_directory_path() /
           (folder_prefix_ + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    data_ = DataFolder::open(dir_);
    store_ = std::make_unique<store::Store>(data_.database_path(), clock_);
    tree_ = std::make_unique<livedb::Tree>(*store_, clock_);
    users_ = std::make_unique<auth::Users>(*store_);
    identity_ =
        std::make_unique<auth::Identity>(*users_, clock_, data_.token_key());
    services_ = std::make_unique<server::Services>(
        server::Services{options_, data_, clock_, *store_, *tree_, *identity_,
                         router_, io_, factory_});
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string token(const auth::UserRecord &u) {
    return identity_->issue_id_token(u, "password", clock_.now_ms() / 1000);
  }

  // An account with its user document: a member of `factory` with the role.
  auth::UserRecord member(const std::string &uid, const std::string &role,
                          const std::string &factory,
                          std::vector<std::string> gateways) {
    auto u = users_->create(uid + "@example.com", "pw-123456", uid,
                            clock_.now_ms() - 5000, uid);
    store_->write_documents([&](store::DocumentBatch &b) {
      b.set("users/" + uid,
            docstore::fields_from_plain({{"role", role},
                                         {"factory_id", factory},
                                         {"gateway_ids", gateways}}));
    });
    return u;
  }

  // Sends `body` with a Bearer `token` (none when empty) and expects the
  // status.
  nlohmann::json call(server::http::verb method, const std::string &target,
                      const std::string &token, const std::string &body,
                      int expected_status) {
    const auto res = respond(method, target, token, body);
    EXPECT_EQ(static_cast<int>(res.result()), expected_status)
        << target << " " << res.body().substr(0, 300);
    return nlohmann::json::parse(res.body());
  }

  // The whole response, for answers that are files.
  server::Response respond(server::http::verb method, const std::string &target,
                           const std::string &token, const std::string &body) {
    server::Request req{method, target, 11};
    if (!token.empty())
      req.set(server::http::field::authorization, "Bearer " + token);
    req.body() = body;
    const auto q = target.find('?');
    server::Incoming in{req, target.substr(0, q), {}, "127.0.0.1"};
    if (q != std::string::npos)
      in.query = lc::parse_form_urlencoded(target.substr(q + 1));
    return dispatch(*services_, functions_, in);
  }

  Clock clock_;
  Options options_;
  std::filesystem::path dir_;
  DataFolder data_;
  std::unique_ptr<store::Store> store_;
  std::unique_ptr<livedb::Tree> tree_;
  std::unique_ptr<auth::Users> users_;
  std::unique_ptr<auth::Identity> identity_;
  server::Router router_;
  boost::asio::io_context io_;
  std::unique_ptr<server::Services> services_;
  Functions functions_ = all_functions();

private:
  std::string folder_prefix_;
  const nlohmann::json &factory_;
};

} // namespace lc::functions::test_support
