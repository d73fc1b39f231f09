#pragma once
// The spare gateways of the factory file: registry entries that a new factory
// can claim, each with the panels it hears once claimed and the WiFi networks
// its simulated radio finds.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace lc::factory {

struct SparePanel {
  std::string node;
  std::string panel_type; // "ch_panel" or "dspc_display"
};

struct SimulatedNetwork {
  std::string ssid;
  int rssi = -60;
  bool secure = true;
  int auth = 3;
  std::string password; // what the simulated access point accepts
};

struct SpareGateway {
  std::string id;
  bool revoked = false;
  std::vector<SparePanel> panels;
  std::vector<SimulatedNetwork> networks;
};

// "spare_gateways": [{id, revoked, panels: [{node_id, panel_type}], networks:
// [{ssid, rssi, secure, auth, password}]}] of the factory file; entries
// without an id are skipped.
std::vector<SpareGateway> parse_spare_gateways(const nlohmann::json &doc);

// The networks a gateway's radio finds: the file's list for a spare named
// there, else the same few networks every simulated factory floor has.
std::vector<SimulatedNetwork> networks_near(const nlohmann::json &doc,
                                            const std::string &gateway);

// A spare made after the file was read (a new owner's gateway): panels of
// both types drawn from its id.
std::vector<SparePanel> generated_spare_panels(const std::string &gateway);

// The registry id a typed gateway id stands for: the label's
// "ZUVO-GTWY-XXXXXX" or the bare id, trimmed and upper-cased.
std::string registry_gateway_id(std::string_view typed);

nlohmann::json panels_json(const std::vector<SparePanel> &panels);
std::vector<SparePanel> panels_from_json(const nlohmann::json &list);

} // namespace lc::factory
