/*
 * Builds the factory description from its JSON file, or from a generated one of a given size.
 * parse_factory_spec reads the factory, then the workers, then each gateway with its machines, and
 * complete_machine supplies what a machine entry leaves out. Workers are assigned in a last pass
 * over all machines, once the roster is known. Generated factories pass through the same parser,
 * so they get their defaults by the same rules as a file.
 */
#include "factory/factory_spec.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "factory/rng.hpp"

namespace lc::factory {
namespace {

using nlohmann::json;

// A value of the wrong type counts as missing and gives the fallback, as it does in number.
std::string text(const json &o, const char *key,
                 const std::string &fallback = {}) {
  return o.is_object() && o.contains(key) && o[key].is_string()
             ? o[key].get<std::string>()
             : fallback;
}

double number(const json &o, const char *key, double fallback) {
  return o.is_object() && o.contains(key) && o[key].is_number()
             ? o[key].get<double>()
             : fallback;
}

// Fills in what the file leaves out from a hash of the machine's ids, so that
// the same file always gives the same factory.
void complete_machine(MachineIdentity &m, const json &e, int serial_base) {
  // Needs gateway and node already set. Changing either id, or the hash, changes every default
  // derived from it below.
  const std::uint64_t h = hash_text(m.gateway + "/" + m.node);
  m.product_key =
      text(e, "panel_type", (h % 4 == 0) ? "dspc_display" : "ch_panel");
  // Any panel type that starts with "dspc" counts, not just "dspc_display". The recorder and
  // firmware defaults below depend on this flag.
  m.dspc = m.product_key.rfind("dspc", 0) == 0;
  // h % 121 is 0 to 120, so the default runs from 20.0 to 32.0 in steps of 0.1; a remainder of 65
  // gives 26.5.
  m.desired_rpm = number(e, "rpm", 20 + static_cast<double>(h % 121) / 10.0);
  // Gives 1000 to 1500 in steps of 100. The shift takes other bits than the two that choose the
  // panel type.
  m.set_value = static_cast<int>(
      number(e, "set_value", 1000 + static_cast<double>((h >> 8) % 6) * 100));
  // Without a setting, a machine that is not dspc has a recorder, and a dspc one has it when bit
  // 16 of the hash is 0.
  m.recorder =
      e.is_object() && e.contains("recorder") && e["recorder"].is_boolean()
          ? e["recorder"].get<bool>()
          : !m.dspc || (h >> 16) % 2 == 0;
  m.serial = serial_base;
  m.fw_version = text(e, "fw_version", m.dspc ? "2.8.4" : "4.2.1");
}

} // namespace

FactorySpec parse_factory_spec(const json &doc) {
  if (!doc.is_object() || !doc.contains("gateways") ||
      !doc["gateways"].is_array())
    throw std::runtime_error("The factory file has no list of gateways.");
  FactorySpec f;
  // Without a "factory" entry, id, name and timezone are read from the top level of the file.
  const json factory = doc.contains("factory") ? doc["factory"] : doc;
  f.id = text(factory, "id", f.id);
  f.name = text(factory, "name", "Demo factory");
  f.timezone = text(factory, "timezone", f.timezone);
  if (doc.contains("workers") && doc["workers"].is_array())
    for (const json &w : doc["workers"]) {
      const int id =
          static_cast<int>(number(w, "id", number(w, "worker_id", 0)));
      // Drops entries without a usable id, which read as 0, and keeps 999 free for kDemoWorkerId.
      if (id >= 1 && id <= 998)
        f.workers.push_back({id, text(w, "name"), text(w, "phone")});
    }
  // Runs on across gateways, so a machine inserted in the file moves the serial of every machine
  // after it.
  int serial = 1001;
  for (const json &g : doc["gateways"]) {
    GatewaySpec gs;
    gs.id = text(g, "id");
    // Also stops entries that are not objects, since text gives an empty id for them; the contains
    // calls below rely on that.
    if (gs.id.empty())
      throw std::runtime_error("A gateway in the factory file has no id.");
    gs.name = text(g, "name", gs.id);
    gs.network_type = text(g, "network_type", "WIFI");
    gs.firmware = text(g, "firmware");
    gs.wifi_ssid = text(g, "wifi_ssid");
    gs.burst = g.contains("burst") && g["burst"].is_boolean() &&
               g["burst"].get<bool>();
    if (g.contains("machines") && g["machines"].is_array())
      for (const json &e : g["machines"]) {
        MachineIdentity m;
        m.gateway = gs.id;
        m.node = text(e, "node_id");
        if (m.node.empty())
          throw std::runtime_error("A machine of gateway " + gs.id +
                                   " has no node id.");
        m.name = text(e, "name", m.node);
        complete_machine(m, e, serial++);
        gs.machines.push_back(std::move(m));
      }
    f.gateways.push_back(std::move(gs));
  }
  // Each machine gets a usual worker and two stand-ins from the roster (999
  // without one).
  std::size_t k = 0;
  for (auto &g : f.gateways)
    for (auto &m : g.machines) {
      if (f.workers.empty()) {
        m.workers = {999};
      } else {
        const std::size_t n = f.workers.size();
        // k runs on across gateways, so neighbours start at different workers. With ids 1 to 60
        // the first machine gets 1, 2 and 8. A short roster can repeat an id: with 7 workers, k +
        // 7 wraps back to the first.
        m.workers = {f.workers[k % n].id, f.workers[(k + 1) % n].id,
                     f.workers[(k + 7) % n].id};
      }
      ++k;
    }
  return f;
}

json generated_factory_file(int gateways, int machines_per_gateway) {
  json doc{
      {"factory",
       {{"id", "bench-factory"}, {"name", "Bench"}, {"timezone", kDemoZone}}}};
  doc["gateways"] = json::array();
  for (int g = 0; g < gateways; ++g) {
    char gid[32];
    std::snprintf(gid, sizeof gid, "ZUVO-GTWY-B%05d", g + 1);
    json machines = json::array();
    for (int m = 0; m < machines_per_gateway; ++m) {
      char node[32];
      // The gateway part counts from 0 here but from 1 in gid: the first machine of the third
      // gateway is N02001.
      std::snprintf(node, sizeof node, "N%02d%03d", g, m + 1);
      machines.push_back({{"node_id", node}});
    }
    doc["gateways"].push_back({{"id", gid}, {"machines", machines}});
  }
  doc["workers"] = json::array();
  for (int w = 1; w <= 60; ++w)
    doc["workers"].push_back(
        {{"id", w}, {"name", "Worker " + std::to_string(w)}});
  return doc;
}

FactorySpec generated_factory(int gateways, int machines_per_gateway) {
  return parse_factory_spec(
      generated_factory_file(gateways, machines_per_gateway));
}

std::string sensor_incidents_path(const std::string &factory_id) {
  return "factory_configs/" + factory_id + "/sensor_incidents";
}

} // namespace lc::factory
