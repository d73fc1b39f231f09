/*
 * Reads spare gateways, with their panels and WiFi networks, out of a JSON document and fills in
 * values where the document has none. parse_spare_gateways builds the structs through
 * panels_from_json and network_of; networks_near parses the document again on each call and falls
 * back to floor_networks. No state is kept here between calls.
 */
#include "factory/spare_gateways.hpp"

#include <cctype>

#include <nlohmann/json.hpp>

#include "factory/rng.hpp"

namespace lc::factory {
namespace {

using nlohmann::json;

constexpr std::string_view kLabelPrefix = "ZUVO-GTWY-";

std::vector<SimulatedNetwork> floor_networks() {
  return {{"Factory-Floor", -52, true, 3, "knit-floor-2026"},
          {"Office-Guest", -71, false, 0, ""},
          {"Dyeing-Unit", -80, true, 4, "dye-unit-77"}};
}

SimulatedNetwork network_of(const json &e) {
  SimulatedNetwork n;
  n.ssid = e.value("ssid", "");
  n.rssi = e.value("rssi", -60);
  n.auth = e.value("auth", 3);
  // auth has to be read before this, since it decides the default: an entry with auth 0 and no
  // "secure" is an open network.
  n.secure = e.value("secure", n.auth != 0);
  n.password = e.value("password", "");
  return n;
}

} // namespace

std::vector<SparePanel> panels_from_json(const json &list) {
  std::vector<SparePanel> out;
  if (!list.is_array())
    return out;
  for (const auto &p : list)
    if (p.is_object() && p.contains("node_id") && p["node_id"].is_string())
      out.push_back(
          {p["node_id"].get<std::string>(), p.value("panel_type", "ch_panel")});
  return out;
}

json panels_json(const std::vector<SparePanel> &panels) {
  json out = json::array();
  for (const auto &p : panels)
    out.push_back({{"node_id", p.node}, {"panel_type", p.panel_type}});
  return out;
}

std::vector<SpareGateway> parse_spare_gateways(const json &doc) {
  std::vector<SpareGateway> out;
  // The key is checked before the lookup because operator[] on a const json must not be given a
  // missing key.
  if (!doc.is_object() || !doc.contains("spare_gateways") ||
      !doc["spare_gateways"].is_array())
    return out;
  for (const auto &e : doc["spare_gateways"]) {
    if (!e.is_object() || !e.contains("id") || !e["id"].is_string())
      continue;
    SpareGateway g;
    g.id = e["id"].get<std::string>();
    g.revoked = e.value("revoked", false);
    g.panels = panels_from_json(e.value("panels", json::array()));
    for (const auto &n : e.value("networks", json::array()))
      if (n.is_object() && n.contains("ssid") && n["ssid"].is_string())
        g.networks.push_back(network_of(n));
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<SimulatedNetwork> networks_near(const json &doc,
                                            const std::string &gateway) {
  // A spare listed without networks is passed over too, so it gets the floor networks. The list
  // can be moved out because the parsed copy belongs to this call.
  for (auto &g : parse_spare_gateways(doc))
    if (g.id == gateway && !g.networks.empty())
      return std::move(g.networks);
  return floor_networks();
}

std::vector<SparePanel> generated_spare_panels(const std::string &gateway) {
  const std::uint64_t h = hash_text(gateway);
  // Gives 4, 5 or 6 panels. Every third one is a dspc_display, so even the smallest set has one,
  // P3.
  const int count = 4 + static_cast<int>(h % 3);
  std::vector<SparePanel> out;
  for (int i = 1; i <= count; ++i)
    out.push_back({gateway + "-P" + std::to_string(i),
                   i % 3 == 0 ? "dspc_display" : "ch_panel"});
  return out;
}

std::string registry_gateway_id(std::string_view typed) {
  std::string id;
  // The character is taken as unsigned because isspace and toupper are undefined for negative
  // values.
  for (unsigned char c : typed)
    if (!std::isspace(c))
      id.push_back(static_cast<char>(std::toupper(c)));
  // A typed "zuvo-gtwy-ab 12" becomes "AB12". The prefix on its own stays, as removing it would
  // leave an empty id.
  if (id.size() > kLabelPrefix.size() &&
      id.compare(0, kLabelPrefix.size(), kLabelPrefix) == 0)
    id.erase(0, kLabelPrefix.size());
  return id;
}

} // namespace lc::factory
