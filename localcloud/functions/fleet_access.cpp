/*
 * Settles who is asking and what they may read, then fetches the factory data that the fleet
 * functions work on. Membership comes first, because the gateway check needs it, and the panel
 * check runs the gateway check before it looks for the machine. Refusals are returned as ready
 * replies, either in a variant or as an optional where an empty value means allowed, so a handler
 * must test the result before going on. Documents are read from the store on each call, and a
 * missing one reads as an empty object.
 */
#include "functions/fleet_access.hpp"

#include <charconv>

#include "docstore/values.hpp"
#include "history/store_sink.hpp"

namespace lc::functions {
using nlohmann::json;
using server::http::status;

// Dereferences call.caller, so a function that uses this must have a caller.
std::variant<auth::Membership, Reply> factory_member(Call &call) {
  auto m = auth::membership_of(call.services.store, *call.caller);
  if (!m || m->factory_id.empty())
    return fail(status::forbidden,
                "This account does not belong to a factory yet.",
                "permission-denied");
  return *m;
}

std::variant<auth::Membership, Reply> member_of_requested_factory(Call &call) {
  auto m = factory_member(call);
  if (auto *member = std::get_if<auth::Membership>(&m)) {
    const std::string asked = trimmed_text(call.input, "factory_id");
    // An empty factory_id means the caller's own factory, so only a different id is refused.
    if (!asked.empty() && asked != member->factory_id)
      return fail(status::forbidden, "That factory is not yours.",
                  "permission-denied");
  }
  return m;
}

std::optional<Reply> check_gateway(Call &, const auth::Membership &m,
                                   const std::string &gateway) {
  if (gateway.empty())
    return fail(status::bad_request, "Give the gateway (gateway_uid).",
                "invalid-argument");
  if (!m.has_gateway(gateway))
    return fail(status::forbidden,
                "The gateway " + gateway + " is not part of your factory.",
                "permission-denied");
  return std::nullopt;
}

std::optional<Reply> check_panel(Call &call, const auth::Membership &m,
                                 const std::string &gateway,
                                 const std::string &node) {
  if (auto refused = check_gateway(call, m, gateway))
    return refused;
  if (node.empty())
    return fail(status::bad_request, "Give the machine (slave_uid).",
                "invalid-argument");
  // A machine counts as present if the gateway's configuration lists it or, failing that, if its
  // telemetry has an entry for it. The second lookup lets a panel that reports without being
  // configured be read too.
  const json gw = plain_document(call, "factory_configs/" + m.factory_id +
                                           "/gateways/" + gateway);
  for (const auto &machine : gw.value("machines", json::array()))
    if (machine.value("node_id", "") == node)
      return std::nullopt;
  const json record = plain_document(call, "device_telemetry/" + gateway);
  if (record.contains("slaves") && record["slaves"].contains(node))
    return std::nullopt;
  return fail(status::not_found,
              "The gateway " + gateway + " has no machine " + node + ".",
              "not-found");
}

json plain_document(Call &call, const std::string &path) {
  const auto doc = call.services.store.get_document(path);
  return doc ? docstore::plain_from_fields(doc->fields()) : json::object();
}

TimeZone factory_zone(Call &call, const std::string &factory_id) {
  const json shifts = plain_document(call, "factory_configs/" + factory_id +
                                               "/shift_config/current");
  const json factory = plain_document(call, "factory_configs/" + factory_id);
  // The shift configuration's zone wins over the factory's. A name that cannot be loaded is passed
  // over like a missing one, then the demo zone is tried, and UTC is the last resort.
  for (const json *doc : {&shifts, &factory})
    if (doc->contains("timezone") && (*doc)["timezone"].is_string())
      if (auto z = TimeZone::load((*doc)["timezone"].get<std::string>()))
        return *z;
  return TimeZone::load(kDemoZone).value_or(TimeZone::utc());
}

factory::ShiftTimetable factory_timetable(Call &call,
                                          const std::string &factory_id) {
  return factory::parse_shift_timetable(plain_document(
      call, "factory_configs/" + factory_id + "/shift_config/current"));
}

std::shared_ptr<history::HistoryDb> fleet_history(Call &call) {
  // The simulator keeps the tables open; without it they are opened for the
  // call.
  return history::shared_history(call.services.data.root().string());
}

std::optional<std::int64_t> ms_param(const json &input, const char *key) {
  auto it = input.find(key);
  if (it == input.end())
    return std::nullopt;
  // JSON numbers lose their fraction, so 1500.9 gives 1500.
  if (it->is_number())
    return static_cast<std::int64_t>(it->get<double>());
  if (!it->is_string())
    return std::nullopt;
  const std::string &t = it->get_ref<const std::string &>();
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Text that does not begin with a number, or whose number overflows 64 bits, gives none, so
  // callers can tell it from a real 0.
  if (ec != std::errc() || end == t.data())
    return std::nullopt;
  return v;
}

Reply owner_only(const std::string &sentence) {
  return fail(status::forbidden, sentence, "permission-denied");
}

} // namespace lc::functions
