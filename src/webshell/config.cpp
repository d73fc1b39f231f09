/*
 * Turns the compiled JSON text into an AppConfig in one pass. Required keys are read with at(),
 * which throws when the key is absent, and optional ones with value(), which falls back to a
 * default. Each window goes through parse_window, which hands its colour to parse_colour. A
 * failure anywhere throws, so a caller never receives a half-filled configuration.
 */
#include "config.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace zuvo::webshell {
using nlohmann::json;

namespace {

Rgb parse_colour(const std::string& hex) {
  if (hex.size() != 7 || hex[0] != '#') throw std::runtime_error("backgroundColor must be #RRGGBB");
  // Reads two hexadecimal digits starting at the given position, so "#1A2B3C" gives 26, 43 and 60
  // from positions 1, 3 and 5.
  const auto byte = [&](int at) { return std::uint8_t(std::stoi(hex.substr(std::size_t(at), 2), nullptr, 16)); };
  return {byte(1), byte(3), byte(5)};
}

WindowConfig parse_window(const json& w) {
  WindowConfig c;
  // The label is the only key a window must have; the defaults below apply to absent keys, while a
  // present key of the wrong type still throws.
  c.label = w.at("label");
  c.url = w.value("url", "index.html");
  c.title = w.value("title", "");
  c.width = w.value("width", 800);
  c.height = w.value("height", 600);
  c.min_width = w.value("minWidth", 0);
  c.min_height = w.value("minHeight", 0);
  c.visible = w.value("visible", true);
  c.resizable = w.value("resizable", true);
  c.decorations = w.value("decorations", true);
  c.background = parse_colour(w.value("backgroundColor", "#000000"));
  c.title_bar_style = w.value("titleBarStyle", "visible");
  c.hidden_title = w.value("hiddenTitle", false);
  // Checked first because operator[] on a const object must not be given a missing key.
  if (w.contains("trafficLightPosition")) {
    c.traffic_light_x = w["trafficLightPosition"].value("x", 0);
    c.traffic_light_y = w["trafficLightPosition"].value("y", 0);
  }
  return c;
}

}  // namespace

AppConfig parse_app_config(std::string_view compiled_json) {
  try {
    const json j = json::parse(compiled_json);
    AppConfig c;
    const json& id = j.at("identity");
    c.identity = {id.value("productName", ""), id.at("version"), id.at("identifier"), id.at("packageName"),
                  id.value("notice", "")};
    c.revision = j.at("revision");
    c.profile = j.at("profile");
    for (const auto& w : j.at("windows")) c.windows.push_back(parse_window(w));
    c.dev_url = j.value("devUrl", "");
    c.update_endpoints = j.at("updater").at("endpoints").get<std::vector<std::string>>();
    c.update_pubkey = j.at("updater").at("pubkey");
    c.opener_allowed_urls = j.at("opener").at("allowedUrls").get<std::vector<std::string>>();
    for (const auto& d : j.at("csp")) c.policy.push_back({d.at("name"), d.at("sources").get<std::vector<std::string>>()});
    for (const auto& s : j.at("initScripts")) c.init_scripts.push_back({s.at("source"), s.at("hash")});
    std::vector<PermissionEntry> entries;
    for (const auto& p : j.at("permissions"))
      entries.push_back({p.at("key"), p.at("windows").get<std::vector<std::string>>(), p.value("local", true),
                         p.value("inert", false)});
    c.permissions = PermissionList(std::move(entries));
    return c;
  } catch (const json::exception& e) {
    // Only JSON errors are reworded here; the runtime_error from a badly shaped colour passes
    // through with its own text.
    throw std::runtime_error(std::string("the compiled configuration is damaged: ") + e.what());
  }
}

const std::string& product_name_or_default(const Identity& identity) {
  static const std::string fallback = "Zuvo Vizedov Arozov";
  // Returns a reference, either to the static fallback or into the identity passed in, so that
  // identity must outlive the result.
  return identity.product_name.empty() ? fallback : identity.product_name;
}

}  // namespace zuvo::webshell
