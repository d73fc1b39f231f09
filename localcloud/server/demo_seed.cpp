#include "server/demo_seed.hpp"

#include "auth/identity.hpp"
#include "common/log.hpp"
#include "store/store.hpp"
#include "store/typed_value.hpp"

namespace lc::server {
using nlohmann::json;

extern const char* const kDemoFactoryJson;  // generated from localcloud/demo/factory.json

const json& demo_factory() {
  static const json parsed = json::parse(kDemoFactoryJson);
  return parsed;
}

std::string seed_demo_factory(Services& s, const json& seed) {
  const auto& settings = s.data.settings();
  const json& factory = seed.at("factory");
  const std::string factory_id = factory.at("id");
  auto& users = s.identity.users();
  auto owner = users.by_email(settings.demo_owner_email);
  const bool created = !owner;
  if (!owner) {
    owner = users.create(settings.demo_owner_email, settings.demo_owner_password, settings.demo_owner_name,
                         s.clock.now_ms());
    owner->email_verified = true;
    users.save(*owner);
  }
  json gateway_ids = json::array();
  for (const auto& g : seed.at("gateways")) gateway_ids.push_back(g.at("id"));

  s.store.write_documents([&](store::DocumentBatch& batch) {
    const std::string user_path = "users/" + owner->uid;
    if (!batch.get(user_path)) {
      batch.set(user_path, store::to_typed_fields({{"uid", owner->uid},
                                                   {"email", owner->email},
                                                   {"display_name", owner->display_name},
                                                   {"role", "owner"},
                                                   {"factory_id", factory_id},
                                                   {"factory_name", factory.at("name")},
                                                   {"gateway_ids", gateway_ids},
                                                   {"onboarding_complete", true}}));
    }
    const std::string factory_path = "factory_configs/" + factory_id;
    if (!batch.get(factory_path)) {
      json fields = store::to_typed_fields({{"factory_id", factory_id},
                                            {"name", factory.at("name")},
                                            {"timezone", factory.at("timezone")},
                                            {"owner_uid", owner->uid},
                                            {"gateway_ids", gateway_ids}});
      fields["created_at"] = store::timestamp_value(batch.commit_time_us());
      batch.set(factory_path, fields);
    }
    // The registry of every gateway the cloud knows: the demo factory's own, and spare
    // ones that an owner can still claim (one revoked).
    for (const auto& g : seed.at("gateways")) {
      const std::string path = "gateway_registry/" + g.at("id").get<std::string>();
      if (!batch.get(path))
        batch.set(path, store::to_typed_fields({{"gateway_id", g.at("id")}, {"claimed_by", factory_id}, {"revoked", false}}));
    }
    for (const auto& g : seed.value("spare_gateways", json::array())) {
      const std::string path = "gateway_registry/" + g.at("id").get<std::string>();
      if (!batch.get(path))
        batch.set(path, store::to_typed_fields({{"gateway_id", g.at("id")}, {"revoked", g.value("revoked", false)}}));
    }
    for (const auto& g : seed.at("gateways")) {
      const std::string path = factory_path + "/gateways/" + g.at("id").get<std::string>();
      if (batch.get(path)) continue;
      json machines = json::array();
      for (const auto& m : g.value("machines", json::array()))
        machines.push_back({{"node_id", m.at("node_id")}, {"name", m.value("name", "")},
                            {"panel_type", m.value("panel_type", "ch_panel")}});
      batch.set(path, store::to_typed_fields(
                          {{"gateway_id", g.at("id")}, {"name", g.value("name", "")}, {"machines", machines}}));
    }
  });
  if (created) log::info("demo", "The demo factory was created.", {{"factory_id", factory_id}, {"uid", owner->uid}});
  return owner->uid;
}

}  // namespace lc::server
