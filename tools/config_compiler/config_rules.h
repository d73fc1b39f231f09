// Turns the configuration folder into the one compiled context the shell reads:
// the content-security policy for the cloud profile, the resolved permission list
// and the hashes of the scripts the shell injects.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "webshell/content_policy.h"

namespace zuvo::build {

enum class CloudProfile { local, production };

struct BuildSettings {
  CloudProfile profile = CloudProfile::local;
  std::string local_cloud_origin = "http://127.0.0.1:47820";
  std::string revision = std::string(40, '0');
  std::vector<std::filesystem::path> init_scripts;  // injected at document start, in order
  std::string version;            // the product version; empty: app.json's
  std::string update_public_key;  // local profile: the build tree's key file text
};

// The updater's settings: production keeps app.json's feed and key; the local
// profile asks the local cloud's feed and trusts only the build tree's key.
nlohmann::json updater_settings(const nlohmann::json& configured, const BuildSettings& settings);

CloudProfile parse_profile(const std::string& name);  // throws on anything but local|production

// The policy's directives for the profile; the local profile adds exactly the
// local cloud's origin and its ws:// twin to connect-src.
std::vector<webshell::PolicyDirective> policy_directives(const nlohmann::json& security, const BuildSettings& settings);

// The opener's address patterns: the configured ones, and in the local profile
// the local cloud's passkey page on the host "localhost".
std::vector<std::string> opener_patterns(const nlohmann::json& opener, const BuildSettings& settings);

// Resolved permission list: one entry per "plugin:<set>|<command>".
nlohmann::json resolve_permissions(const nlohmann::json& capabilities, const nlohmann::json& definitions);

// Reads config/ (app.json, capabilities/, permissions/) and answers the compiled context.
nlohmann::json compile_config(const std::filesystem::path& config_dir, const BuildSettings& settings);

}  // namespace zuvo::build
