// claimGateways and updateFactoryDisplayName: owner actions on the caller's own
// factory.
#include <algorithm>
#include <cctype>

#include "auth/access.hpp"
#include "common/log.hpp"
#include "docstore/values.hpp"
#include "factory/spare_gateways.hpp"
#include "functions/families.hpp"
#include "functions/registry.hpp"
#include "functions/registry_store.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;
namespace http = server::http;

// The refusal texts spell out 20 and 80 as words of their own, so they have to change together
// with these limits.
constexpr std::size_t kMaxGatewaysPerCall = 20;
constexpr std::size_t kMaxFactoryNameChars = 80;

// The owner of a factory, or the failure to answer.
std::variant<auth::Membership, Reply> owner_of_factory(Call &call) {
  // Callers test the result for a Reply first and only then read the membership. A missing profile
  // and a profile without a factory get the same answer, because both need the setup finished
  // first.
  const auto m = auth::membership_of(call.services.store, *call.caller);
  if (!m || m->factory_id.empty())
    return fail(status::forbidden,
                "This account has no factory yet. Finish setting it up first.",
                "no-factory");
  if (m->role != "owner")
    return fail(status::forbidden, "Only the factory's owner can do this.",
                "permission-denied");
  return *m;
}

// A spare gateway hears its panels from the claim on: they wait in the
// factory's registry queue to be given machines.
void queue_spare_panels(store::DocumentBatch &b, const std::string &factory_id,
                        const std::string &gateway, const json &registry) {
  const auto panels =
      factory::panels_from_json(registry.value("panels", json()));
  // Without panels the state is not written at all, so its rev does not rise for nothing.
  if (panels.empty())
    return;
  const std::string path = registry_state_path(factory_id);
  const auto doc = b.get(path);
  json state =
      doc ? docstore::plain_from_fields(doc->fields()) : json::object();
  // An unassigned entry of another type is replaced by an empty object, as the lookups by node
  // below need one.
  if (!state.contains("unassigned") || !state["unassigned"].is_object())
    state["unassigned"] = json::object();
  const std::int64_t now_ms = b.commit_time_us() / 1000;
  // A panel that is already waiting keeps its entry, with its first since_ms and gateway. All
  // panels added in one batch share the batch's commit time.
  for (const auto &p : panels)
    if (!state["unassigned"].contains(p.node))
      state["unassigned"][p.node] = {{"gateway_uid", gateway},
                                     {"since_ms", now_ms},
                                     {"panel_type", p.panel_type}};
  // Raised with each write from here, so a state that had no rev starts at 1.
  state["rev"] = state.value("rev", 0) + 1;
  b.set(path, docstore::fields_from_plain(state));
}

// A list that is missing or of another type becomes an array first. An id already present is not
// added again, so claiming a gateway twice leaves one entry.
void add_id(json &list, const std::string &id) {
  if (!list.is_array())
    list = json::array();
  if (std::find(list.begin(), list.end(), id) == list.end())
    list.push_back(id);
}

Reply claim_gateways(Call &call) {
  auto owner = owner_of_factory(call);
  if (auto *r = std::get_if<Reply>(&owner))
    return *r;
  const auto &m = std::get<auth::Membership>(owner);
  const auto ids = call.input.find("gateway_ids");
  if (ids == call.input.end() || !ids->is_array() || ids->empty() ||
      ids->size() > kMaxGatewaysPerCall)
    return fail(status::bad_request, "Give between 1 and 20 gateway IDs.",
                "invalid-argument");
  json results = json::array();
  call.services.store.write_documents([&](store::DocumentBatch &b) {
    // Emptied inside the callback as well, so that running it again would not list the results
    // twice.
    results = json::array();
    const std::string factory_path = "factory_configs/" + m.factory_id;
    const std::string user_path = "users/" + m.uid;
    auto factory = b.get(factory_path);
    auto user = b.get(user_path);
    json factory_plain = factory
                             ? docstore::plain_from_fields(factory->fields())
                             : json::object();
    json user_plain =
        user ? docstore::plain_from_fields(user->fields()) : json::object();
    bool changed = false;
    // Each id gets its own result, in the order given, and a refused one does not stop the others.
    for (const auto &raw : *ids) {
      // The label's "ZUVO-GTWY-" id and the bare registry id are one gateway.
      const std::string id =
          raw.is_string() ? factory::registry_gateway_id(raw.get<std::string>())
                          : std::string();
      json result = {{"gateway_id", id}};
      // An entry that is not a string has become an empty id. Empty ids and ids over 64 bytes are
      // not looked up and are answered as not recognized.
      const auto entry = id.empty() || id.size() > 64
                             ? std::nullopt
                             : b.get("gateway_registry/" + id);
      const json reg =
          entry ? docstore::plain_from_fields(entry->fields()) : json::object();
      // A claimed_by that is missing or not a string means that nobody holds the gateway.
      const std::string holder = reg.value("claimed_by", json()).is_string()
                                     ? reg["claimed_by"].get<std::string>()
                                     : "";
      // The order decides which reason is given: a revoked gateway that another factory holds is
      // reported as revoked, not as already claimed.
      if (!entry) {
        result.update(
            {{"status", "refused"}, {"reason", "gateway_not_recognized"}});
      } else if (reg.value("revoked", json(false)) == true) {
        result.update({{"status", "refused"}, {"reason", "gateway_revoked"}});
      } else if (!holder.empty() && holder != m.factory_id) {
        result.update({{"status", "refused"}, {"reason", "already_claimed"}});
      } else {
        // A gateway this factory already holds comes through here too: it is answered as claimed
        // again and gets a new claimed_at.
        json fields = entry->fields();
        fields["claimed_by"] = docstore::to_typed(m.factory_id);
        fields["claimed_at"] = docstore::timestamp_value(b.commit_time_us());
        b.set("gateway_registry/" + id, fields);
        // Only a first claim queues the panels. On a repeated claim they may already have been
        // given machines and must not be put back in the queue.
        if (holder.empty())
          queue_spare_panels(b, m.factory_id, id, reg);
        json gw = factory_plain.value("gateway_ids", json::array());
        add_id(gw, id);
        factory_plain["gateway_ids"] = gw;
        json ugw = user_plain.value("gateway_ids", json::array());
        add_id(ugw, id);
        user_plain["gateway_ids"] = ugw;
        changed = true;
        result["status"] = "claimed";
      }
      results.push_back(result);
    }
    // When every id was refused, the factory and user documents are left as they are; the results
    // are still returned.
    if (!changed)
      return;
    // The plain copies served only to build the lists. Writing starts from the stored typed fields
    // and replaces just gateway_ids, so the other fields keep their stored form.
    json ffields = factory ? factory->fields() : json::object();
    ffields["gateway_ids"] = docstore::to_typed(factory_plain["gateway_ids"]);
    b.set(factory_path, ffields);
    json ufields = user ? user->fields() : json::object();
    ufields["gateway_ids"] = docstore::to_typed(user_plain["gateway_ids"]);
    b.set(user_path, ufields);
  });
  log::info("functions", "Gateways were claimed.",
            {{"factory_id", m.factory_id}, {"results", results}});
  return ok({{"results", results}});
}

Reply update_factory_display_name(Call &call) {
  auto owner = owner_of_factory(call);
  if (auto *r = std::get_if<Reply>(&owner))
    return *r;
  const auto &m = std::get<auth::Membership>(owner);
  const std::string name = trimmed_text(call.input, "factory_name");
  if (name.empty())
    return fail(status::bad_request, "Factory name cannot be empty.",
                "invalid-argument");
  if (name.size() > kMaxFactoryNameChars)
    return fail(status::bad_request,
                "Use a factory name of at most 80 characters.",
                "invalid-argument");
  // Both documents change in one batch, so the name shown for the user and the factory's own
  // cannot drift apart halfway.
  call.services.store.write_documents([&](store::DocumentBatch &b) {
    for (const std::string &path :
         {"factory_configs/" + m.factory_id, "users/" + m.uid}) {
      auto doc = b.get(path);
      json fields = doc ? doc->fields() : json::object();
      // The key depends on the document: the user's holds the name as factory_name, the factory's
      // as name. A document that does not exist yet is created with just this field and
      // updated_at.
      fields[path.rfind("users/", 0) == 0 ? "factory_name" : "name"] =
          docstore::to_typed(name);
      fields["updated_at"] = docstore::timestamp_value(b.commit_time_us());
      b.set(path, fields);
    }
  });
  return ok({{"factory_name", name}});
}

} // namespace

void add_factory_admin(Functions &functions) {
  functions.emplace("claimGateways",
                    FunctionSpec{{http::verb::post}, true, claim_gateways});
  functions.emplace(
      "updateFactoryDisplayName",
      FunctionSpec{{http::verb::post}, true, update_factory_display_name});
}
} // namespace lc::functions
