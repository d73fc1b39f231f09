/*
 * Turns a factory description into the accounts and documents of a data folder. read_factory_file
 * parses and checks a file and returns it in the completed layout that the other functions read as
 * seed, while demo_factory supplies the built-in one. check_seeded_factory only reads, and refuses
 * a folder that already holds a different factory. seed_demo_factory fills in what is absent and
 * leaves existing documents alone, so it can run again on the same folder. Bad input is reported
 * as FactoryRefused with a text meant for the user.
 */
#include "server/demo_seed.hpp"

#include "factory/spare_gateways.hpp"

#include <fstream>
#include <set>
#include <sstream>

#include "auth/identity.hpp"
#include "common/log.hpp"
#include "common/time_zone.hpp"
#include "docstore/values.hpp"
#include "factory/factory_spec.hpp"
#include "sim/gateway_health.hpp"
#include "store/store.hpp"

namespace lc::server {
using nlohmann::json;

extern const char
    *const kDemoFactoryJson; // generated from localcloud/demo/factory.json

const json &demo_factory() {
  // Parsed on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const json parsed = json::parse(kDemoFactoryJson);
  return parsed;
}

namespace {

// Ids become document and realtime paths; these characters would split or break
// them.
void check_id(const std::string &what, const std::string &id) {
  if (id.find_first_of("/.$#[]") != std::string::npos)
    throw FactoryRefused("The " + what + " id \"" + id +
                         "\" in the factory file contains one of . $ # [ ] /, "
                         "which ids cannot hold.");
}

// Builds the seed from the parsed spec instead of copying the file, so the fields that the spec
// fills in are present for later readers. Spare gateways are the exception: they are read from the
// raw file.
json completed_factory(const factory::FactorySpec &spec, const json &file) {
  json gateways = json::array();
  // Both sets span the whole factory, so a machine node listed under two different gateways is
  // refused just like one listed twice under the same gateway.
  std::set<std::string> gateway_ids, node_ids;
  check_id("factory", spec.id);
  for (const auto &g : spec.gateways) {
    check_id("gateway", g.id);
    if (!gateway_ids.insert(g.id).second)
      throw FactoryRefused("The gateway " + g.id +
                           " appears twice in the factory file.");
    json machines = json::array();
    for (const auto &m : g.machines) {
      check_id("machine", m.node);
      if (!node_ids.insert(m.node).second)
        throw FactoryRefused("The machine node " + m.node +
                             " appears twice in the factory file.");
      machines.push_back({{"node_id", m.node},
                          {"name", m.name},
                          {"panel_type", m.product_key},
                          {"rpm", m.desired_rpm},
                          {"set_value", m.set_value},
                          {"recorder", m.recorder},
                          {"fw_version", m.fw_version}});
    }
    gateways.push_back({{"id", g.id},
                        {"name", g.name},
                        {"network_type", g.network_type},
                        {"burst", g.burst},
                        {"machines", machines}});
  }
  json workers = json::array();
  for (const auto &w : spec.workers)
    workers.push_back({{"id", w.id}, {"name", w.name}, {"phone", w.phone}});
  json spares = json::array();
  // The list is optional. Without it the seed still carries an empty array.
  if (file.contains("spare_gateways")) {
    if (!file["spare_gateways"].is_array())
      throw FactoryRefused(
          "The spare gateways of the factory file are not a list.");
    for (const json &g : file["spare_gateways"]) {
      // The order of the tests matters: the id is fetched as a string only once it is known to
      // exist and to be one, since the conversion would throw a JSON type error otherwise.
      if (!g.is_object() || !g.contains("id") || !g["id"].is_string() ||
          g["id"].get<std::string>().empty())
        throw FactoryRefused("A spare gateway in the factory file has no id.");
      check_id("gateway", g["id"].get<std::string>());
      // A gateway in both lists would be claimed and claimable at once, and both would use the
      // same registry path.
      if (gateway_ids.count(g["id"].get<std::string>()))
        throw FactoryRefused("The gateway " + g["id"].get<std::string>() +
                             " is both a factory gateway and a spare one.");
      // Panels go through the parser and back, so they are stored in the form panels_json writes
      // and not as typed in the file.
      spares.push_back(
          {{"id", g["id"]},
           {"revoked", g.value("revoked", false)},
           {"panels", factory::panels_json(factory::panels_from_json(
                          g.value("panels", json::array())))},
           {"networks", g.value("networks", json::array())}});
    }
  }
  return {{"factory",
           {{"id", spec.id}, {"name", spec.name}, {"timezone", spec.timezone}}},
          {"gateways", gateways},
          {"workers", workers},
          {"spare_gateways", spares}};
}

} // namespace

json read_factory_file(const std::filesystem::path &file) {
  std::error_code ec;
  std::ifstream in;
  // Opening a directory as a stream can succeed on Linux, so only a regular file is opened. The
  // error_code form makes a failed lookup end in the refusal below instead of a file system
  // exception.
  if (std::filesystem::is_regular_file(file, ec))
    in.open(file, std::ios::binary);
  if (!in.is_open() || !in)
    throw FactoryRefused("The factory file " + file.string() +
                         " cannot be read.");
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions turned off, bad JSON comes back as a discarded value, which is turned into a
  // message that names the file.
  const json doc = json::parse(text.str(), nullptr, false);
  if (doc.is_discarded())
    throw FactoryRefused("The factory file " + file.string() +
                         " is not valid JSON.");
  factory::FactorySpec spec;
  // Whatever standard exception the parser throws is passed on as FactoryRefused, so callers have
  // one type to handle.
  try {
    spec = factory::parse_factory_spec(doc);
  } catch (const std::exception &e) {
    throw FactoryRefused(e.what());
  }
  if (spec.gateways.empty())
    throw FactoryRefused("The factory file " + file.string() +
                         " lists no gateways.");
  // Checked here so that an unknown zone stops the start instead of surfacing later, when local
  // times are needed.
  if (!TimeZone::load(spec.timezone))
    throw FactoryRefused(
        "The time zone \"" + spec.timezone +
        "\" of the factory file is not known on this computer.");
  return completed_factory(spec, doc);
}

// Compares the seed with what the owner's user document and the stored gateways say. Returning
// normally means the folder is new or matches; it writes nothing in either case.
void check_seeded_factory(Services &s, const json &seed) {
  const auto owner =
      s.identity.users().by_email(s.data.settings().demo_owner_email);
  // Neither an owner account nor a user document means that seeding has not finished here, so
  // there is nothing to compare.
  if (!owner)
    return;
  const auto user = s.store.get_document("users/" + owner->uid);
  if (!user)
    return;
  const json fields = docstore::plain_from_fields(user->fields());
  const std::string seeded = fields.value("factory_id", "");
  const std::string wanted = seed.at("factory").at("id");
  const std::string advice =
      "; start this factory with another data folder (--data DIR).";
  if (seeded != wanted)
    throw FactoryRefused("The data folder " + s.data.root().string() +
                         " holds the factory \"" + seeded + "\", not \"" +
                         wanted + "\"" + advice);
  // Only gateways named in the seed are looked up. Others stored in the folder do not cause a
  // refusal.
  for (const json &g : seed.at("gateways")) {
    const std::string id = g.at("id");
    const auto doc =
        s.store.get_document("factory_configs/" + wanted + "/gateways/" + id);
    // As sets, the order of machines does not matter, nor do changed names or panel types: a, b
    // matches b, a, but not a, b, c.
    std::set<std::string> stored, given;
    if (doc)
      for (const json &m : docstore::plain_from_fields(doc->fields())
                               .value("machines", json::array()))
        stored.insert(m.value("node_id", ""));
    for (const json &m : g.value("machines", json::array()))
      given.insert(m.at("node_id").get<std::string>());
    // This comes before the comparison, so a missing gateway gets its own message and is not
    // reported as one with other machines.
    if (!doc)
      throw FactoryRefused("The data folder " + s.data.root().string() +
                           " does not hold the gateway " + id +
                           " of this factory" + advice);
    if (stored != given)
      throw FactoryRefused("The data folder " + s.data.root().string() +
                           " holds other machines for the gateway " + id +
                           " than the factory file lists" + advice);
  }
}

std::string seed_demo_factory(Services &s, const json &seed) {
  const auto &settings = s.data.settings();
  const json &factory = seed.at("factory");
  const std::string factory_id = factory.at("id");
  // Parsed before the account is created, so a seed that the parser rejects leaves nothing behind.
  const factory::FactorySpec spec = factory::parse_factory_spec(seed);
  auto &users = s.identity.users();
  auto owner = users.by_email(settings.demo_owner_email);
  // Remembered now because owner is filled in just below, and the log line at the end needs to
  // know.
  const bool created = !owner;
  if (!owner) {
    owner =
        users.create(settings.demo_owner_email, settings.demo_owner_password,
                     settings.demo_owner_name, s.clock.now_ms(), {}, true);
  }
  // Only the factory's own gateways are listed for the owner. Spare ones stay out until somebody
  // claims them.
  json gateway_ids = json::array();
  for (const auto &g : seed.at("gateways"))
    gateway_ids.push_back(g.at("id"));

  // The documents are written in one batch, but the account above is not part of it. If the batch
  // fails, the next run finds the account and adds the documents that are absent.
  s.store.write_documents([&](store::DocumentBatch &batch) {
    const std::string user_path = "users/" + owner->uid;
    // Each document is tested on its own, so one that was edited since the first run keeps its
    // changes while an absent one is restored.
    if (!batch.get(user_path)) {
      batch.set(user_path, docstore::fields_from_plain(
                               {{"uid", owner->uid},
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
      json fields =
          docstore::fields_from_plain({{"factory_id", factory_id},
                                       {"name", factory.at("name")},
                                       {"timezone", factory.at("timezone")},
                                       {"owner_uid", owner->uid},
                                       {"gateway_ids", gateway_ids}});
      // Added after the conversion because timestamp_value already yields a stored value, while
      // fields_from_plain expects plain JSON.
      fields["created_at"] = docstore::timestamp_value(batch.commit_time_us());
      batch.set(factory_path, fields);
    }
    // The registry of every gateway the cloud knows: the demo factory's own,
    // and spare ones that an owner can still claim (one revoked).
    for (const auto &g : seed.at("gateways")) {
      const std::string path =
          "gateway_registry/" + g.at("id").get<std::string>();
      if (!batch.get(path))
        batch.set(path, docstore::fields_from_plain({{"gateway_id", g.at("id")},
                                                     {"claimed_by", factory_id},
                                                     {"revoked", false}}));
    }
    for (const auto &g : seed.value("spare_gateways", json::array())) {
      const std::string path =
          "gateway_registry/" + g.at("id").get<std::string>();
      // A spare gateway is written without claimed_by, which sets it apart from the factory's own
      // entries above.
      if (!batch.get(path))
        batch.set(path, docstore::fields_from_plain(
                            {{"gateway_id", g.at("id")},
                             {"revoked", g.value("revoked", false)},
                             {"panels", g.value("panels", json::array())}}));
    }
    for (const auto &g : seed.at("gateways")) {
      const std::string path =
          factory_path + "/gateways/" + g.at("id").get<std::string>();
      if (batch.get(path))
        continue;
      // Only the id, name and panel type of a machine are stored here. Speed, set value and
      // firmware version stay in the seed.
      json machines = json::array();
      for (const auto &m : g.value("machines", json::array()))
        machines.push_back({{"node_id", m.at("node_id")},
                            {"name", m.value("name", "")},
                            {"panel_type", m.value("panel_type", "ch_panel")}});
      json doc = {{"gateway_id", g.at("id")},
                  {"name", g.value("name", "")},
                  {"machines", machines}};
      // Finds the spec with the same id and merges its health fields into the document. update
      // overwrites keys that both have, so this must come before the batch.set below.
      for (const auto &gs : spec.gateways)
        if (gs.id == g.at("id"))
          doc.update(sim::gateway_health_fields(gs));
      batch.set(path, docstore::fields_from_plain(doc));
    }
  });
  // Logged only when the account is new, so a run that merely restores documents stays silent.
  if (created)
    log::info("demo", "The demo factory was created.",
              {{"factory_id", factory_id}, {"uid", owner->uid}});
  return owner->uid;
}

} // namespace lc::server
