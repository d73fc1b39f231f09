/*
 * Fills in one factory's starting documents in a single batch, adding what is absent and leaving
 * existing values alone. Two passes over the factory file come first: the parsed spec gives the
 * desired speeds, the raw JSON gives the names and the numbered machines. The results are then
 * merged into the settings field by field, while the shift plan, the workers and the registry are
 * tested as whole documents. Running it again on a complete factory therefore writes nothing.
 */
#include "functions/fleet_seed.hpp"

#include <cmath>

#include "common/time_zone.hpp"
#include "docstore/values.hpp"
#include "factory/factory_spec.hpp"
#include "functions/registry_store.hpp"
#include "server/services.hpp"
#include "store/store.hpp"

namespace lc::functions {
using nlohmann::json;

void seed_fleet(store::Store &store, const json &file, std::int64_t now) {
  const json &factory = file.at("factory");
  const std::string f = factory.at("id");
  const std::string base = "factory_configs/" + f;
  store.write_documents([&](store::DocumentBatch &b) {
    // Asked separately for each document, so a factory that has lost only its shift plan gets just
    // that back.
    auto missing = [&](const std::string &path) {
      return !b.get(path).has_value();
    };
    // Settings the live fleet reads; only the fields that are not there yet.
    auto doc = b.get(base);
    json settings =
        doc ? docstore::plain_from_fields(doc->fields()) : json::object();
    json names = json::object(), gateway_names = json::object();
    json machines = json::object();
    // Desired speeds dated well before the simulated history, so that every
    // shift on the floor, the running one too, has an expected speed.
    json peaks = json::object();
    // 90 days are 7,776,000,000 ms, more than 32 bits hold, hence the LL.
    const std::int64_t long_ago = now - 90LL * 86'400'000;
    // The loop may walk a member of the temporary spec because binding to a data member keeps the
    // whole object alive. An accessor returning a reference would not do that.
    for (const auto &g : factory::parse_factory_spec(file).gateways)
      for (const auto &m : g.machines) {
        const double rpm = std::round(m.desired_rpm * 10) / 10;
        // The history starts with one open chapter, without to_ms. set_peak in the machine
        // registry closes it when a new speed is saved.
        peaks[m.node] = {{"rpm", rpm},
                         {"effective_from_ms", long_ago},
                         {"history", {{{"rpm", rpm}, {"from_ms", long_ago}}}}};
      }
    // Counts on across gateways: two gateways with 2 and 3 machines give m1 to m5, and the
    // registry's next_no becomes 6, the number the next created machine takes.
    int no = 0;
    for (const json &g : file.at("gateways")) {
      gateway_names[g.at("id").get<std::string>()] = g.value("name", "");
      for (const json &m : g.value("machines", json::array())) {
        const std::string node = m.at("node_id");
        // The check is needed because operator[] on a const object has undefined behaviour for an
        // absent key. An unnamed panel gets no entry in renamed_nodes.
        if (m.contains("name"))
          names[node] = m["name"];
        const std::string id = "m" + std::to_string(++no);
        machines[id] = {{"id", id},
                        {"name", m.value("name", "")},
                        {"machine_no", no},
                        {"status", "active"},
                        {"current_panel",
                         {{"slave_uid", node},
                          {"gateway_uid", g.at("id")},
                          {"since_ms", long_ago}}},
                        {"panel_history", json::array()}};
      }
    }
    const json defaults = {{"renamed_nodes", names},
                           {"renamed_gateways", gateway_names},
                           {"disabled_nodes", json::array()},
                           {"disabled_gateways", json::array()},
                           {"current_operators", json::object()},
                           {"machine_peak_rpm", peaks},
                           {"timezone", factory.value("timezone", kDemoZone)}};
    bool changed = false;
    // A field that is present wins even when it is empty, so names or speeds that were cleared on
    // purpose do not come back.
    for (auto &[k, v] : defaults.items())
      if (!settings.contains(k))
        settings[k] = v, changed = true;
    if (changed)
      b.set(base, docstore::fields_from_plain(settings));

    if (missing(base + "/shift_config/current"))
      b.set(base + "/shift_config/current",
            docstore::fields_from_plain(
                {{"shifts",
                  {{{"label", "A Shift"},
                    {"start_time", "06:00"},
                    {"end_time", "14:00"}},
                   {{"label", "B Shift"},
                    {"start_time", "14:00"},
                    {"end_time", "22:00"}},
                   {{"label", "C Shift"},
                    {"start_time", "22:00"},
                    {"end_time", "06:00"}}}},
                 {"shift_count", 3},
                 {"no_shift_periods", json::array()},
                 {"timezone", factory.value("timezone", kDemoZone)},
                 {"updated_at", now}}));
    if (missing(base + "/operators/999"))
      b.set(base + "/operators/999",
            docstore::fields_from_plain({{"worker_id", 999},
                                         {"name", "Demo Worker"},
                                         {"phone", ""},
                                         {"status", "active"},
                                         {"is_demo", true},
                                         {"created_at", now},
                                         {"updated_at", now}}));
    for (const json &w : file.value("workers", json::array())) {
      const std::string path =
          base + "/operators/" + std::to_string(w.at("id").get<int>());
      if (missing(path))
        b.set(path,
              docstore::fields_from_plain({{"worker_id", w["id"]},
                                           {"name", w.value("name", "")},
                                           {"phone", w.value("phone", "")},
                                           {"status", "active"},
                                           {"created_at", now},
                                           {"updated_at", now}}));
    }
    // The machines document decides for both: machines and state are written together, so the
    // first rev belongs to the machine list beside it.
    if (missing(registry_machines_path(f))) {
      b.set(registry_machines_path(f),
            docstore::fields_from_plain(
                {{"machines", machines}, {"next_no", no + 1}}));
      b.set(registry_state_path(f),
            docstore::fields_from_plain({{"rev", 1},
                                         {"prompt_disabled", false},
                                         {"unassigned", json::object()}}));
    }
  });
}

} // namespace lc::functions
