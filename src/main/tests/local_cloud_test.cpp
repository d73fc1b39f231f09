/*
 * Checks how a local cloud origin given at run time rewrites the configuration, and when it is
 * refused. Each test starts from a configuration made by `built_for_the_default_cloud`, calls the
 * code under test, and compares the affected lists in full or against a fresh copy, so leftovers
 * and wrong order show up too. The last test follows the update feed through the same switch.
 */
#include "local_cloud.h"

#include <gtest/gtest.h>

namespace zuvo::shell {
namespace {

// The local profile starts with loopback entries for port 47820, which a successful switch has to
// replace; other profiles get no local passkey page. `update_endpoints` is left for the test to
// fill.
webshell::AppConfig built_for_the_default_cloud(const std::string& profile = "local") {
  webshell::AppConfig config;
  config.profile = profile;
  config.policy = {{"default-src", {"'self'"}},
                   {"connect-src", {"'self'", "https://api.zuvo.example", "http://127.0.0.1:47820", "ws://127.0.0.1:47820"}}};
  config.init_scripts = {{"/* bridge */", "'sha256-bridge'"}};
  config.opener_allowed_urls = {"https://dashboard.zuvo.example/*"};
  if (profile == "local") config.opener_allowed_urls.push_back("http://localhost:47820/passkey.html#h=*");
  return config;
}

// Index 1 relies on the order of the policy built above, where "connect-src" comes second.
std::vector<std::string> connect_sources(const webshell::AppConfig& config) { return config.policy[1].sources; }

TEST(LocalCloudOrigin, PointsThePageAndItsPolicyAtTheGivenCloud) {
  for (const std::string origin : {"http://127.0.0.1:39111", "http://localhost:8080", "http://[::1]:5000"}) {
    auto config = built_for_the_default_cloud();
    EXPECT_EQ(use_local_cloud_origin(config, origin), "") << origin;
    const std::string ws = "ws://" + origin.substr(7);
    // The old loopback pair is gone, the other sources keep their order, and the new pair stands
    // at the end.
    EXPECT_EQ(connect_sources(config), (std::vector<std::string>{"'self'", "https://api.zuvo.example", origin, ws}));
    EXPECT_EQ(config.policy[0].sources, std::vector<std::string>{"'self'"});
    // Stops the test here if the count is wrong, since the next lines index both scripts.
    ASSERT_EQ(config.init_scripts.size(), 2u);
    EXPECT_EQ(config.init_scripts[0].source, "globalThis.__ZUVO_LOCAL_CLOUD__ = \"" + origin + "\";");
    EXPECT_EQ(config.init_scripts[1].source, "/* bridge */");
    const std::string port = origin.substr(origin.rfind(':'));
    // The expected page names localhost whichever loopback spelling the origin used.
    EXPECT_EQ(config.opener_allowed_urls,
              (std::vector<std::string>{"https://dashboard.zuvo.example/*", "http://localhost" + port + "/passkey.html#h=*"}))
        << origin;
  }
}

TEST(LocalCloudOrigin, AnythingButAPlainLoopbackOriginIsRefusedAndChangesNothing) {
  for (const std::string origin : {"https://127.0.0.1:39111", "http://127.0.0.1:39111/", "http://127.0.0.1:39111/x",
                                   "http://cloud.example:47820", "http://127.0.0.1.cloud.example", "ws://127.0.0.1:1",
                                   "http://127.0.0.1:1\";alert(1);//", "javascript:alert(1)"}) {
    auto config = built_for_the_default_cloud();
    const std::string refusal = use_local_cloud_origin(config, origin);
    EXPECT_NE(refusal.find("must be a plain http:// loopback origin"), std::string::npos) << origin;
    EXPECT_EQ(connect_sources(config), connect_sources(built_for_the_default_cloud())) << origin;
    EXPECT_EQ(config.init_scripts.size(), 1u) << origin;
    EXPECT_EQ(config.opener_allowed_urls, built_for_the_default_cloud().opener_allowed_urls) << origin;
  }
}

TEST(LocalCloudOrigin, AProductionBuildIgnoresIt) {
  auto config = built_for_the_default_cloud("production");
  // The origin is a valid one, so the refusal comes from the profile alone.
  EXPECT_EQ(use_local_cloud_origin(config, "http://127.0.0.1:39111"),
            "ZUVO_LOCAL_CLOUD_ORIGIN is ignored: this build talks to the production cloud.");
  EXPECT_EQ(connect_sources(config), connect_sources(built_for_the_default_cloud("production")));
  EXPECT_EQ(config.init_scripts.size(), 1u);
  EXPECT_EQ(config.opener_allowed_urls, std::vector<std::string>{"https://dashboard.zuvo.example/*"});
}

TEST(LocalCloudUpdates, TheFeedFollowsTheCloudAndOnlyItsOriginMayBePlainHttp) {
  auto config = built_for_the_default_cloud();
  config.update_endpoints = {local_update_endpoint("http://127.0.0.1:47820")};
  EXPECT_EQ(local_update_origins(config), std::vector<std::string>{"http://127.0.0.1:47820"});
  // The feed moves to port 39111 with the switch, and the permitted plain-http origin below is
  // derived from that new feed.
  ASSERT_EQ(use_local_cloud_origin(config, "http://127.0.0.1:39111"), "");
  EXPECT_EQ(config.update_endpoints,
            std::vector<std::string>{"http://127.0.0.1:39111/_local/updates/{{target}}-{{arch}}.json"});
  EXPECT_EQ(local_update_origins(config), std::vector<std::string>{"http://127.0.0.1:39111"});

  auto production = built_for_the_default_cloud("production");
  production.update_endpoints = {"https://releases.zuvo.example/{{target}}-{{arch}}.json"};
  EXPECT_TRUE(local_update_origins(production).empty());
  EXPECT_NE(use_local_cloud_origin(production, "http://127.0.0.1:39111"), "");
  EXPECT_EQ(production.update_endpoints,
            std::vector<std::string>{"https://releases.zuvo.example/{{target}}-{{arch}}.json"});
  // A production build that somehow names a loopback feed still fetches only https.
  production.update_endpoints = {local_update_endpoint("http://127.0.0.1:47820")};
  // The feed has the right form here, so the empty answer shows that the profile is checked before
  // any endpoint.
  EXPECT_TRUE(local_update_origins(production).empty());
}

}  // namespace
}  // namespace zuvo::shell
