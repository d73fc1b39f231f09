/*
 * Compiles the project's real configuration folder and checks the result mostly through
 * webshell::parse_app_config, so both the compiler's output and the shell's reading of it are
 * covered. Many expectations repeat values from that folder: counts, addresses, the key and the
 * version. A deliberate change there therefore needs the matching change here. The failure tests
 * expect std::runtime_error, from small inline definitions or from one bad setting.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "config_rules.h"
#include "build_hash.h"
#include "webshell/config.h"
#include "webshell/content_policy.h"

namespace zuvo::build {
namespace {
using nlohmann::json;

// Sets the profile and origin and leaves the other settings at their defaults, so no scripts are
// injected and the version is app.json's.
json compile(CloudProfile profile, std::string origin = "http://127.0.0.1:47820") {
  BuildSettings s;
  s.profile = profile;
  s.local_cloud_origin = std::move(origin);
  return compile_config(ZUVO_CONFIG_DIR, s);
}

// Goes through the serialized text and the shell's parser, so the policy compared is the one the
// shell would render.
std::string policy_text(const json& compiled) {
  return webshell::render_policy(webshell::parse_app_config(compiled.dump()).policy);
}

TEST(Permissions, TheResolvedListHasTheSetsOwnCounts) {
  const json compiled = compile(CloudProfile::production);
  std::map<std::string, int> per_set;
  std::set<std::string> keys;
  for (const auto& e : compiled["permissions"]) {
    const std::string key = e["key"];
    // Stops at the first repeated key, since a duplicate would also spoil the counts below.
    ASSERT_TRUE(keys.insert(key).second) << key;
    EXPECT_EQ(e["windows"], json::array({"main"})) << key;
    EXPECT_TRUE(e["local"].get<bool>()) << key;
    // 7 is the length of "plugin:". In "plugin:fs|remove" the bar is at 9, so two characters are
    // taken: "fs".
    ++per_set[key.substr(7, key.find('|') - 7)];
  }
  // The sum of the per-set counts below; granting or removing a command changes both this and its
  // set's number.
  EXPECT_EQ(keys.size(), 152u);
  const std::map<std::string, int> expected{
      {"report-files", 7}, {"report-print", 2}, {"updater", 4}, {"process", 1}, {"autostart", 3},
      {"dialog", 1},       {"opener", 1},       {"notification", 16}, {"fs", 13}, {"app", 8},
      {"event", 4},        {"image", 5},        {"menu", 22},   {"path", 8},   {"resources", 1},
      {"tray", 12},        {"webview", 4},      {"window", 40}};
  EXPECT_EQ(per_set, expected);
  // Counts alone would still match if one command took another's place, so some names are checked
  // as well.
  for (const char* k : {"plugin:report-files|save_report", "plugin:report-print|show_dialog", "plugin:process|restart",
                        "plugin:updater|download_and_install", "plugin:dialog|save", "plugin:opener|open_url",
                        "plugin:window|unminimize", "plugin:fs|write_text_file", "plugin:app|shell_version"})
    EXPECT_TRUE(keys.contains(k)) << k;
}

TEST(Permissions, CommandsOffTheListAndScopeEntriesAllowNothing) {
  const auto config = webshell::parse_app_config(compile(CloudProfile::local).dump());
  // Two kinds of refusal: commands that no capability grants, and scope entries that are in the
  // list but inert.
  for (const char* refused : {"plugin:window|set_title", "plugin:window|set_min_size", "plugin:fs|remove",
                              "plugin:fs|rename", "plugin:fs|copy_file", "plugin:opener|open_path",
                              "plugin:dialog|open", "plugin:process|exit", "plugin:fs|scope-app-index",
                              "plugin:fs|scope-app-recursive"})
    EXPECT_FALSE(config.permissions.allows(refused, "main", true)) << refused;
  // Shows that the refusal above comes from the inert mark and not from a missing entry.
  EXPECT_NE(config.permissions.find("plugin:fs|scope-app-index"), nullptr);
  // One granted command, then the same one with a single argument changed: first another window,
  // then a page that is not local.
  EXPECT_TRUE(config.permissions.allows("plugin:report-files|save_report", "main", true));
  EXPECT_FALSE(config.permissions.allows("plugin:report-files|save_report", "report", true));
  EXPECT_FALSE(config.permissions.allows("plugin:report-files|save_report", "main", false));
}

TEST(Permissions, UnknownPermissionsFailTheBuild) {
  const json defs = json::parse(R"({"fs":{"commands":["write"],"default":["write"]}})");
  // Each input stops at a different check: a command the set lacks, a deny permission, an unknown
  // set, no colon, and a name that is neither default nor allow-.
  for (const char* bad : {"fs:allow-remove", "fs:deny-write", "net:default", "fs", "fs:frobnicate"})
    EXPECT_THROW(resolve_permissions(json::array({{{"windows", {"main"}}, {"permissions", {bad}}}}), defs),
                 std::runtime_error)
        << bad;
}

TEST(Capabilities, UpdaterIsInlineWithItsDescription) {
  const json caps = compile(CloudProfile::production)["capabilities"];
  // The count is asserted first because the lines below index up to 3. The order is that of the
  // list in app.json.
  ASSERT_EQ(caps.size(), 4u);
  EXPECT_EQ(caps[0]["identifier"], "default");
  EXPECT_EQ(caps[1]["identifier"], "report-files");
  EXPECT_EQ(caps[2]["identifier"], "report-print");
  EXPECT_EQ(caps[3]["identifier"], "updater");
  // Compares the first 40 characters, so the rest of the description may be reworded freely.
  EXPECT_EQ(caps[3]["description"].get<std::string>().substr(0, 40), "Lets the app ask the update feed whether");
}

TEST(Policy, DirectivesInOrderOnOneLine) {
  const std::string csp = policy_text(compile(CloudProfile::production));
  EXPECT_EQ(csp.find('\n'), std::string::npos);
  // A position of 0 means the policy starts with this text. Together with the ending checked below
  // it pins both ends and leaves the hosts between them open.
  EXPECT_EQ(csp.find("default-src 'self'; script-src 'self'; img-src 'self' data: blob:; "
                     "style-src 'self' 'unsafe-inline'; font-src 'self'; frame-src 'self'; connect-src 'self' ipc: "
                     "http://ipc.localhost https://*.googleapis.com https://*.firebaseio.com wss://*.firebaseio.com "),
            0u)
      << csp;
  EXPECT_TRUE(csp.ends_with("https://securetoken.googleapis.com https://identitytoolkit.googleapis.com "
                            "https://releases.zuvo.example"))
      << csp;
}

TEST(Policy, ProductionHasNoLoopbackAndLocalExactlyTheConfiguredOrigin) {
  const std::string production = policy_text(compile(CloudProfile::production));
  for (const char* loopback : {"127.", "[::1]", "localhost:"})
    EXPECT_EQ(production.find(loopback), std::string::npos) << loopback;

  const std::string local = policy_text(compile(CloudProfile::local, "http://127.0.0.1:51234"));
  EXPECT_TRUE(local.ends_with("https://releases.zuvo.example http://127.0.0.1:51234 ws://127.0.0.1:51234")) << local;
  const std::regex any_loopback(R"((127\.\d+\.\d+\.\d+|\[::1\]|localhost:)[^ ;]*)");
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(local.begin(), local.end(), any_loopback); it != std::sregex_iterator(); ++it)
    found.insert(it->str());
  EXPECT_EQ(found, (std::set<std::string>{"127.0.0.1:51234"}));
}

TEST(Opener, TheThreeSettingsAndInTheLocalProfileTheCloudsPasskeyPage) {
  const std::vector<std::string> three{"https://dashboard.zuvo.example/*", "mailto:support@zuvo.example*",
                                       "https://wa.me/919800000000*"};
  const auto opener_of = [](const json& compiled) {
    return webshell::parse_app_config(compiled.dump()).opener_allowed_urls;
  };
  EXPECT_EQ(opener_of(compile(CloudProfile::production)), three);
  auto local = three;
  local.push_back("http://localhost:51234/passkey.html#h=*");
  EXPECT_EQ(opener_of(compile(CloudProfile::local, "http://127.0.0.1:51234")), local);
}

TEST(Policy, LocalOriginMustBePlainLoopbackHttp) {
  // Each origin differs from the accepted form in one way or more: the https scheme, an address
  // outside loopback, a path, an outside host name, or no scheme.
  for (const char* bad : {"https://127.0.0.1:47820", "http://10.0.0.5:47820", "http://127.0.0.1:47820/path",
                          "http://example.com", "127.0.0.1:47820"})
    EXPECT_THROW(compile(CloudProfile::local, bad), std::runtime_error) << bad;
  EXPECT_THROW(parse_profile("staging"), std::runtime_error);
}

TEST(Compile, InjectedScriptsCarryTheirPolicyHash) {
  BuildSettings s;
  s.profile = CloudProfile::production;  // the release key; the local profile carries the build tree's
  s.init_scripts = {ZUVO_CONFIG_DIR "/../src/webshell/bridge.js"};
  const json compiled = compile_config(ZUVO_CONFIG_DIR, s);
  ASSERT_EQ(compiled["initScripts"].size(), 1u);
  // 32 digest bytes encode to 44 characters, of which the last is one '=' of padding.
  EXPECT_TRUE(std::regex_match(compiled["initScripts"][0]["hash"].get<std::string>(),
                               std::regex(R"('sha256-[A-Za-z0-9+/]{43}=')")));
  EXPECT_EQ(sha256_base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
  const auto config = webshell::parse_app_config(compiled.dump());
  EXPECT_EQ(config.windows.at(0).label, "main");
  EXPECT_EQ(config.windows.at(0).width, 1480);
  EXPECT_FALSE(config.windows.at(0).visible);
  EXPECT_EQ(config.windows.at(0).background.r, 0x19);
  EXPECT_EQ(config.update_pubkey.size(), 152u);
  EXPECT_TRUE(config.identity.identifier.ends_with(".vizedovarozov"));
}

TEST(Updater, ProductionKeepsTheReleaseFeedAndKeyAndLocalTrustsOnlyTheBuildTreesKey) {
  const std::string build_key = "untrusted comment: minisign public key 0000000000000001\nRWQBAAAA\n";
  BuildSettings production;
  production.profile = CloudProfile::production;
  // Given to production too, to show that the release settings ignore it.
  production.update_public_key = build_key;
  const auto released = webshell::parse_app_config(compile_config(ZUVO_CONFIG_DIR, production).dump());
  EXPECT_EQ(released.update_endpoints, std::vector<std::string>{"https://releases.zuvo.example/{{target}}-{{arch}}.json"});
  const std::string configured_key =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzlGOEYwNUQ2MEMzRTM2MQpSV1JoNDhOZ1hmRDRlZUd5ajUxR25IOUNjcE"
      "N2TmxXU0ovV0FkUE1SdVZ4TlJzUDcvdWdNTllHYwo=";
  EXPECT_EQ(released.update_pubkey, configured_key);

  BuildSettings local;
  // A port other than the default shows that the feed follows the setting. The profile is left
  // alone because it starts as local.
  local.local_cloud_origin = "http://127.0.0.1:39111";
  local.update_public_key = build_key;
  const auto tried = webshell::parse_app_config(compile_config(ZUVO_CONFIG_DIR, local).dump());
  EXPECT_EQ(tried.update_endpoints,
            std::vector<std::string>{"http://127.0.0.1:39111/_local/updates/{{target}}-{{arch}}.json"});
  // Rules out a fallback to the release key before the exact value is compared.
  EXPECT_NE(tried.update_pubkey, configured_key);
  EXPECT_EQ(tried.update_pubkey, base64(build_key));
}

TEST(Version, OneSettingStampsTheProductVersion) {
  BuildSettings s;
  // With the version left empty, the one in app.json is used.
  EXPECT_EQ(compile_config(ZUVO_CONFIG_DIR, s)["identity"]["version"], "1.0.6");
  s.version = "1.0.7";
  EXPECT_EQ(compile_config(ZUVO_CONFIG_DIR, s)["identity"]["version"], "1.0.7");
  // Each input breaks the dotted form: a suffix, a leading letter, an empty part, and a quote and
  // brace after a valid number.
  for (const char* bad : {"1.0.7-beta", "v1", "1..2", "1.0.7\"}"}) {
    s.version = bad;
    EXPECT_THROW(compile_config(ZUVO_CONFIG_DIR, s), std::runtime_error) << bad;
  }
}

}  // namespace
}  // namespace zuvo::build
