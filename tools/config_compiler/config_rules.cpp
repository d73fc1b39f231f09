/*
 * Builds the compiled context as one JSON value and throws on a setting or name it does not
 * accept, so a bad configuration stops here. compile_config is the entry: it reads the files, then
 * has the smaller functions derive the directives, opener patterns, updater settings and
 * permission entries. These keep no state between calls and take the profile from BuildSettings.
 * In the local profile the cloud origin passes check_loopback_origin before it is used. Required
 * keys are read with at(), which throws when one is missing.
 */
#include "config_rules.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "build_hash.h"
#include "webshell/url_rules.h"

namespace zuvo::build {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string read_text(const fs::path& p) {
  // Binary mode keeps line endings as they are on disk, so a script's hash covers its exact bytes.
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

json read_json(const fs::path& p) {
  try {
    return json::parse(read_text(p));
  } catch (const json::parse_error& e) {
    // Adds the path, which the parser's own message does not know.
    throw std::runtime_error(p.string() + " is not valid JSON: " + e.what());
  }
}

std::string fill_hosts(std::string source, const json& hosts) {
  for (auto it = hosts.begin(); it != hosts.end(); ++it) {
    const std::string placeholder = "{" + it.key() + "}";
    for (auto pos = source.find(placeholder); pos != std::string::npos; pos = source.find(placeholder))
      source.replace(pos, placeholder.size(), it.value().get<std::string>());
  }
  // A brace still here belongs to a name that hosts lacks; failing keeps a raw placeholder out of
  // the policy.
  if (source.find('{') != std::string::npos) throw std::runtime_error("unknown host setting in policy source " + source);
  return source;
}

void check_loopback_origin(const std::string& origin) {
  static const std::regex loopback(R"(http://(127\.0\.0\.1|\[::1\]|localhost)(:[0-9]{1,5})?)");
  if (!std::regex_match(origin, loopback))
    throw std::runtime_error("ZUVO_LOCAL_CLOUD_ORIGIN must be a plain http:// loopback origin such as "
                             "http://127.0.0.1:47820, not " + origin);
}

// Turns "allow-write-text-file" into "write_text_file". The name must start with "allow-", which
// the caller has checked.
std::string command_of(const std::string& permission_name) {
  std::string cmd = permission_name.substr(std::string("allow-").size());
  for (char& c : cmd)
    if (c == '-') c = '_';
  return cmd;
}

// The command names a set-wide or single permission grants; scope names stand for themselves.
std::vector<std::string> granted(const std::string& set, const std::string& name, const json& def) {
  const auto commands = def.value("commands", json::array());
  const auto scopes = def.value("scopes", json::array());
  auto known = [&](const std::string& c) {
    return std::find(commands.begin(), commands.end(), c) != commands.end() ||
           std::find(scopes.begin(), scopes.end(), c) != scopes.end();
  };
  // The string "all" grants the set's commands but not its scopes. A list may name both, and one
  // unknown name fails the whole set.
  if (name == "default") {
    if (!def.contains("default")) throw std::runtime_error("the set " + set + " has no default permission");
    const json& d = def["default"];
    if (d.is_string() && d == "all") return commands.get<std::vector<std::string>>();
    for (const auto& c : d)
      if (!known(c)) throw std::runtime_error(set + ":default names the unknown command " + c.get<std::string>());
    return d.get<std::vector<std::string>>();
  }
  if (name.starts_with("allow-")) {
    const std::string cmd = command_of(name);
    if (!known(cmd)) throw std::runtime_error("the permission " + set + ":" + name + " names no command of the set");
    return {cmd};
  }
  if (name.starts_with("deny-")) throw std::runtime_error("deny permissions are not used in capabilities: " + name);
  throw std::runtime_error("unknown permission " + set + ":" + name);
}

}  // namespace

void check_version(const std::string& version) {
  // One to four parts of at most nine digits, so each part fits a signed 32-bit number. "1.0.7"
  // passes; "1..2" and "v1" do not.
  static const std::regex dotted(R"([0-9]{1,9}(\.[0-9]{1,9}){0,3})");
  if (!std::regex_match(version, dotted))
    throw std::runtime_error("ZUVO_APP_VERSION must be dotted whole numbers such as 1.0.7, not " + version);
}

json updater_settings(const json& configured, const BuildSettings& settings) {
  // Production leaves before the origin and the build tree's key are looked at, so neither can
  // change the release settings.
  if (settings.profile == CloudProfile::production) return configured;
  check_loopback_origin(settings.local_cloud_origin);
  // The double braces are ordinary text here and stay in the address for the updater to fill in.
  return json{{"endpoints", {settings.local_cloud_origin + "/_local/updates/{{target}}-{{arch}}.json"}},
              {"pubkey", base64(settings.update_public_key)}};
}

CloudProfile parse_profile(const std::string& name) {
  if (name == "local") return CloudProfile::local;
  if (name == "production") return CloudProfile::production;
  throw std::runtime_error("ZUVO_CLOUD_PROFILE must be local or production, not " + name);
}

std::vector<webshell::PolicyDirective> policy_directives(const json& security, const BuildSettings& settings) {
  // The order has to be written out, because a JSON object iterates by sorted key and would lose
  // the order of the file.
  static const char* const order[] = {"default-src", "script-src", "img-src", "style-src",
                                      "font-src",    "frame-src",  "connect-src"};
  const json& csp = security.at("csp");
  std::vector<webshell::PolicyDirective> out;
  for (const char* name : order) {
    webshell::PolicyDirective d{name, {}};
    // at() throws when the policy lacks one of the ordered directives.
    for (const auto& s : csp.at(name)) d.sources.push_back(fill_hosts(s.get<std::string>(), security.at("hosts")));
    if (d.name == "connect-src" && settings.profile == CloudProfile::local) {
      check_loopback_origin(settings.local_cloud_origin);
      d.sources.push_back(settings.local_cloud_origin);
      d.sources.push_back("ws://" + settings.local_cloud_origin.substr(std::string("http://").size()));
    }
    out.push_back(std::move(d));
  }
  // The loop has found each ordered name, so a different size means an extra directive that would
  // otherwise be dropped silently.
  if (csp.size() != std::size(order)) throw std::runtime_error("the policy has a directive the shell does not order");
  return out;
}

std::vector<std::string> opener_patterns(const json& opener, const BuildSettings& settings) {
  auto patterns = opener.at("allowedUrls").get<std::vector<std::string>>();
  if (settings.profile == CloudProfile::local) {
    check_loopback_origin(settings.local_cloud_origin);
    patterns.push_back(webshell::local_passkey_page_pattern(settings.local_cloud_origin));
  }
  return patterns;
}

json resolve_permissions(const json& capabilities, const json& definitions) {
  json entries = json::array();
  std::set<std::string> seen;
  for (const auto& cap : capabilities) {
    for (const auto& id : cap.at("permissions")) {
      const std::string text = id.get<std::string>();
      // Splits at the first colon: "fs:allow-write" is the set "fs" and the permission
      // "allow-write".
      const auto colon = text.find(':');
      if (colon == std::string::npos) throw std::runtime_error("permission without a set: " + text);
      const std::string set = text.substr(0, colon);
      if (!definitions.contains(set)) throw std::runtime_error("permission of an unknown set: " + text);
      const json& def = definitions.at(set);
      const auto scopes = def.value("scopes", json::array());
      for (const auto& cmd : granted(set, text.substr(colon + 1), def)) {
        const std::string key = "plugin:" + set + "|" + cmd;
        // The first grant of a command wins. A later capability that repeats it does not widen or
        // change its windows or its local flag.
        if (!seen.insert(key).second) continue;
        // Scope names are listed so that they can be found, but marked as granting no command.
        const bool inert = std::find(scopes.begin(), scopes.end(), cmd) != scopes.end();
        entries.push_back({{"key", key}, {"windows", cap.at("windows")}, {"local", cap.value("local", true)},
                           {"inert", inert}});
      }
    }
  }
  return entries;
}

json compile_config(const fs::path& config_dir, const BuildSettings& settings) {
  const json app = read_json(config_dir / "app.json");

  json definitions = read_json(config_dir / "permissions" / "builtin.json");
  for (const auto& e : fs::directory_iterator(config_dir / "permissions")) {
    // builtin.json holds several sets and is already loaded. Another file is one set named after
    // the file, and replaces a builtin set of the same name.
    if (e.path().filename() == "builtin.json" || e.path().extension() != ".json") continue;
    definitions[e.path().stem().string()] = read_json(e.path());
  }

  json capabilities = json::array();
  for (const auto& c : app.at("security").at("capabilities")) {
    // A string names a file in capabilities/; an object is the capability itself, written inline
    // in app.json.
    json cap = c.is_string() ? read_json(config_dir / "capabilities" / (c.get<std::string>() + ".json")) : c;
    // Compares the whole array, so "main" together with a second window is refused too.
    if (cap.at("windows") != json::array({"main"})) throw std::runtime_error("a capability names a window other than main");
    capabilities.push_back(cap);
  }

  json csp = json::array();
  for (const auto& d : policy_directives(app.at("security"), settings))
    csp.push_back({{"name", d.name}, {"sources", d.sources}});

  json scripts = json::array();
  for (const auto& p : settings.init_scripts) {
    const std::string source = read_text(p);
    // The hash must be taken from the very text that is stored; changing the source after this
    // would make the policy refuse the script. The single quotes are part of the policy's syntax.
    scripts.push_back({{"source", source}, {"hash", "'sha256-" + sha256_base64(source) + "'"}});
  }

  json caps_summary = json::array();
  // Leaves out the permissions, which go into the resolved list instead.
  for (const auto& c : capabilities)
    caps_summary.push_back({{"identifier", c.at("identifier")}, {"description", c.value("description", "")},
                            {"windows", c.at("windows")}, {"local", c.value("local", true)}});

  // Only an override is checked; the version from app.json passes through as written.
  if (!settings.version.empty()) check_version(settings.version);
  return json{
      {"identity",
       {{"productName", app.value("productName", "")},
        {"version", settings.version.empty() ? app.at("version") : json(settings.version)},
        {"identifier", app.at("identifier")},
        {"packageName", app.at("packageName")},
        {"notice", app.value("notice", "")}}},
      {"revision", settings.revision},
      {"profile", settings.profile == CloudProfile::local ? "local" : "production"},
      {"windows", app.at("windows")},
      {"devUrl", app.at("build").at("devUrl")},
      {"updater", updater_settings(app.at("plugins").at("updater"), settings)},
      {"opener", {{"allowedUrls", opener_patterns(app.at("plugins").at("opener"), settings)}}},
      {"csp", csp},
      {"initScripts", scripts},
      {"capabilities", caps_summary},
      {"permissions", resolve_permissions(capabilities, definitions)},
  };
}

}  // namespace zuvo::build
