#pragma once
// The demo factory as the simulator needs it: gateways, their machines, the
// workers.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/time_zone.hpp"
#include "factory/machine_identity.hpp"

namespace lc::factory {

struct GatewaySpec {
  std::string id;
  std::string name;
  std::string network_type = "WIFI"; // "WIFI", "GSM", "ETH"
  std::string firmware;              // empty: not reported
  std::string wifi_ssid;             // empty: not reported
  bool burst = false; // record written every 30-60 s instead of every cycle
  std::vector<MachineIdentity> machines;
};

// The code any worker may sign in with; never ranked or named by name.
inline constexpr int kDemoWorkerId = 999;

struct WorkerSpec {
  int id;
  std::string name;
  std::string phone;
};

struct FactorySpec {
  std::string id = "demo-factory";
  std::string name;
  std::string timezone = kDemoZone;
  std::vector<GatewaySpec> gateways;
  std::vector<WorkerSpec> workers;
};

// Reads the factory file: {"factory": {id, name, timezone}, "gateways": [{id,
// name, network_type, firmware, wifi_ssid, burst, machines: [{node_id, name,
// panel_type ("ch_panel", "dspc_display",
// ...), rpm, set_value, recorder}]}], "workers": [{id, name, phone}]}. Missing
// machine details are filled in reproducibly; throws std::runtime_error with a
// sentence for a malformed file.
FactorySpec parse_factory_spec(const nlohmann::json &doc);
// A generated factory of `gateways` x `machines_per_gateway` machines
// (benchmarks, tests), as a factory file and as the simulator reads it.
nlohmann::json generated_factory_file(int gateways, int machines_per_gateway);
FactorySpec generated_factory(int gateways, int machines_per_gateway);

// Where the factory's speed-sensor incidents are kept:
// "factory_configs/{factory}/sensor_incidents".
std::string sensor_incidents_path(const std::string &factory_id);

} // namespace lc::factory
