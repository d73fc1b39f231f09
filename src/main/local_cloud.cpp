#include "local_cloud.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

#include "webshell/url_rules.h"

namespace zuvo::shell {
namespace {

const std::regex kLoopback(R"((http|ws)://(127\.0\.0\.1|\[::1\]|localhost)(:[0-9]{1,5})?)");

constexpr std::string_view kUpdatesPath = "/_local/updates/";

}  // namespace

std::string local_update_endpoint(std::string_view origin) {
  return std::string(origin) + std::string(kUpdatesPath) + "{{target}}-{{arch}}.json";
}

std::vector<std::string> local_update_origins(const webshell::AppConfig& config) {
  std::vector<std::string> origins;
  if (config.profile != "local") return origins;
  for (const auto& endpoint : config.update_endpoints) {
    const auto path = endpoint.find(kUpdatesPath);
    if (path == std::string::npos || !std::regex_match(endpoint.substr(0, path), kLoopback)) continue;
    if (!endpoint.starts_with("http://")) continue;
    origins.push_back(endpoint.substr(0, path));
  }
  return origins;
}

std::string use_local_cloud_origin(webshell::AppConfig& config, std::string_view origin) {
  const std::string value(origin);
  if (config.profile != "local")
    return std::string(kLocalCloudVariable) + " is ignored: this build talks to the production cloud.";
  if (!value.starts_with("http://") || !std::regex_match(value, kLoopback))
    return std::string(kLocalCloudVariable) + " must be a plain http:// loopback origin such as http://127.0.0.1:47820, not " +
           value + "; the built-in local cloud is used.";
  for (auto& directive : config.policy) {
    if (directive.name != "connect-src") continue;
    // The built-in local cloud gives way: the page reaches one local cloud only.
    std::erase_if(directive.sources, [](const std::string& s) { return std::regex_match(s, kLoopback); });
    directive.sources.push_back(value);
    directive.sources.push_back("ws://" + value.substr(std::string_view("http://").size()));
  }
  config.update_endpoints = {local_update_endpoint(value)};
  // The passkey page follows the cloud: the opener lets the browser open it there.
  std::erase_if(config.opener_allowed_urls,
                [](const std::string& p) { return webshell::is_local_passkey_page_pattern(p); });
  config.opener_allowed_urls.push_back(webshell::local_passkey_page_pattern(value));
  // Read by the page's cloud settings at start-up. A user script is outside the
  // page's policy, so it needs no hash there.
  config.init_scripts.insert(config.init_scripts.begin(),
                             {"globalThis.__ZUVO_LOCAL_CLOUD__ = " + nlohmann::json(value).dump() + ";", {}});
  return {};
}

}  // namespace zuvo::shell
