#include <gtest/gtest.h>

#include "plugins/opener/opener_commands.h"
#include "plugins/testing/command_call.h"
#include "webshell/fake/fake_backend.h"
#include "webshell/url_rules.h"

namespace zuvo::opener {
namespace {

using plugins::testing::answer;

const std::vector<std::string> kPatterns{"https://dashboard.zuvo.example/*", "mailto:support@zuvo.example*",
                                         "https://wa.me/919800000000*"};

TEST(OpenerPatterns, OnlyTheThreeSettingsPass) {
  const char* allowed_urls[] = {
      "https://dashboard.zuvo.example/privacy",
      "https://dashboard.zuvo.example/privacy#your-data-and-requests",
      "https://dashboard.zuvo.example/",
      "mailto:support@zuvo.example?subject=Zuvo%20Vizedov%20Arozov%20support",
      "https://wa.me/919800000000?text=hello",
  };
  const char* refused_urls[] = {
      "https://dashboard.zuvo.example",           // the pattern wants a path
      "https://dashboard.zuvo.example.evil.test/", // another host
      "https://evil.test/https://dashboard.zuvo.example/",
      "http://dashboard.zuvo.example/privacy",
      "HTTPS://dashboard.zuvo.example/privacy",
      "https://dashboard.zuvo.example/ x",
      "https://dashboard.zuvo.example/\\@evil.test",
      "https://dashboard.zuvo.example/\n",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "",
  };
  for (const char* u : allowed_urls) EXPECT_TRUE(allowed(kPatterns, u)) << u;
  for (const char* u : refused_urls) EXPECT_FALSE(allowed(kPatterns, u)) << u;
  EXPECT_TRUE(matches_pattern("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(matches_pattern("a*b*c", "aXXbYY"));
  EXPECT_TRUE(matches_pattern("*", ""));
}

TEST(OpenerPatterns, TheLocalPasskeyPageIsOnLocalhostAtTheCloudsPort) {
  const struct {
    const char* origin;
    const char* pattern;
  } origins[] = {
      {"http://127.0.0.1:39111", "http://localhost:39111/passkey.html#h=*"},
      {"http://localhost:8080", "http://localhost:8080/passkey.html#h=*"},
      {"http://[::1]:5000", "http://localhost:5000/passkey.html#h=*"},
      {"http://[::1]", "http://localhost/passkey.html#h=*"},
      {"http://127.0.0.1", "http://localhost/passkey.html#h=*"},
  };
  for (const auto& o : origins) {
    EXPECT_EQ(webshell::local_passkey_page_pattern(o.origin), o.pattern) << o.origin;
    EXPECT_TRUE(webshell::is_local_passkey_page_pattern(o.pattern)) << o.pattern;
  }
  for (const std::string& p : kPatterns) EXPECT_FALSE(webshell::is_local_passkey_page_pattern(p)) << p;

  const std::vector<std::string> local{webshell::local_passkey_page_pattern("http://127.0.0.1:39111")};
  EXPECT_TRUE(allowed(local, "http://localhost:39111/passkey.html#h=0123456789abcdef0123456789abcdef"));
  const char* refused[] = {
      "http://localhost:39112/passkey.html#h=0123456789abcdef0123456789abcdef",
      "http://127.0.0.1:39111/passkey.html#h=0123456789abcdef0123456789abcdef",
      "http://localhost:39111/passkey.html?h=1",
      "http://localhost:39111/index.html#h=/passkey.html#h=1",
      "http://localhost:39111@evil.test/passkey.html#h=1",
      "http://localhost:39111/passkey.html#h=1 x",
      "https://localhost:39111/passkey.html#h=1",
  };
  for (const char* u : refused) EXPECT_FALSE(allowed(local, u)) << u;
}

TEST(OpenerPatterns, NewWindowsOpenOutsideOnlyForHttps) {
  EXPECT_TRUE(webshell::is_https_address("https://news.example/story?id=1"));
  EXPECT_TRUE(webshell::is_https_address("HTTPS://help.example"));
  const char* refused[] = {"http://news.example/", "https://", "https:///path", "https://@/", "https://:443/",
                           "javascript:alert(1)", "file:///tmp/x", "zuvo://localhost/", "https://a b/", ""};
  for (const char* u : refused) EXPECT_FALSE(webshell::is_https_address(u)) << u;
}

TEST(OpenerCommands, AnAllowedAddressReachesTheSystemAndOthersAreRefused) {
  webshell::fake::FakeOpener system;
  const auto set = make_opener_commands(system, kPatterns);
  ASSERT_TRUE(answer(set, "open_url", {{"url", "https://dashboard.zuvo.example/support"}}).ok());
  EXPECT_EQ(answer(set, "open_url", {{"url", "https://evil.test/"}}).sentence(), "The app may not open this address.");
  EXPECT_FALSE(answer(set, "open_url", {{"url", "https://dashboard.zuvo.example/x"}, {"with", "/bin/sh"}}).ok());
  EXPECT_FALSE(answer(set, "open_url", {{"url", 3}}).ok());
  EXPECT_EQ(system.opened, std::vector<std::string>{"https://dashboard.zuvo.example/support"});
}

TEST(OpenerCommands, TheSystemsFailureIsTold) {
  struct Failing final : webshell::OpenerService {
    webshell::Outcome open_url(const std::string&) override { return webshell::Outcome::failure("no browser is set"); }
    webshell::Outcome open_path(const std::filesystem::path&) override { return webshell::Outcome::success(); }
    webshell::Outcome reveal_path(const std::filesystem::path&) override { return webshell::Outcome::success(); }
  } system;
  const auto set = make_opener_commands(system, kPatterns);
  EXPECT_EQ(answer(set, "open_url", {{"url", "mailto:support@zuvo.example"}}).sentence(),
            "The address could not be opened: no browser is set");
}

}  // namespace
}  // namespace zuvo::opener
