// What the set-up wizard of a new factory calls: commands to a gateway's WiFi
// radio, the panels its gateways hear, and the names typed for them.
#include <set>

#include "auth/access.hpp"
#include "common/log.hpp"
#include "docstore/values.hpp"
#include "factory/rng.hpp"
#include "factory/spare_gateways.hpp"
#include "functions/families.hpp"
#include "functions/gateway_radio.hpp"
#include "functions/registry.hpp"
#include "functions/registry_store.hpp"
#include "store/store.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;
namespace http = server::http;

// A panel last heard exactly this long ago, three minutes, still counts as online.
constexpr std::int64_t kOnlineWindowMs = 180'000;
// Compared with the byte length, as WiFi itself limits an SSID to 32 octets; a name in non-ASCII
// letters reaches the limit with fewer characters.
constexpr std::size_t kMaxSsidBytes = 32;
constexpr std::size_t kMaxPasswordChars = 63;
constexpr std::size_t kMaxLabelChars = 40;
constexpr std::size_t kMaxCommandIdBytes = 64;

// Counts UTF-8 code points by leaving out continuation bytes, those whose top two bits are 10. "é"
// is stored as C3 A9: C3 counts, A9 does not, so the result is 1 although size() is 2.
std::size_t character_count(const std::string &text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    n += (c & 0xC0) != 0x80;
  return n;
}

// A missing document reads as an empty object, so callers can go straight to value() with a
// default instead of testing for absence.
json plain_at(store::Store &store, const std::string &path) {
  const auto doc = store.get_document(path);
  return doc ? docstore::plain_from_fields(doc->fields()) : json::object();
}

// Draws a delay in [from, to] ms from the gateway and the moment.
std::int64_t delay_ms(const std::string &gateway, std::int64_t now,
                      std::int64_t from, std::int64_t to) {
  // The + 1 makes `to` itself reachable: for 2000 to 4000 the modulus is 2001, the remainder 0 to
  // 2000 and the delay 2000 to 4000. `to` must not lie below `from`, or the modulus becomes zero
  // or wraps to a huge number.
  const auto h = factory::hash_text(gateway, static_cast<std::uint64_t>(now));
  return from + static_cast<std::int64_t>(
                    h % static_cast<std::uint64_t>(to - from + 1));
}

std::string commands_path(const std::string &gateway, const char *doc) {
  return "device_telemetry/" + gateway + "/commands/" + doc;
}

// The connect's outcome as the simulated access points judge it.
json connect_outcome(const json &factory_file, const std::string &gateway,
                     const std::string &ssid, const std::string &password) {
  // The first network with this SSID decides the outcome; later ones of the same name are not
  // tried.
  for (const auto &n : factory::networks_near(factory_file, gateway)) {
    if (n.ssid != ssid)
      continue;
    // An open network accepts whatever password was sent, since the comparison runs only for a
    // secure one.
    if (n.secure && password != n.password)
      return {{"status", "auth_failed"}};
    // Only the gateway and the SSID go into the hash, not the moment, so joining the same network
    // again gives the same address. The last part runs from 20 to 219, as h % 200 is 0 to 199.
    const auto h = factory::hash_text(gateway + "/" + ssid);
    return {{"status", "connected"},
            {"ip", "192.168.1." + std::to_string(20 + h % 200)}};
  }
  return {{"status", "not_found"}};
}

// Copies the fields one by one so that the simulated network's password stays out of the scan
// result.
json scanned_networks(const json &factory_file, const std::string &gateway) {
  json out = json::array();
  for (const auto &n : factory::networks_near(factory_file, gateway))
    out.push_back({{"ssid", n.ssid},
                   {"rssi", n.rssi},
                   {"secure", n.secure},
                   {"auth", n.auth}});
  return out;
}

// Checks the request, then queues result documents for the gateway's radio. The reply says only
// that the command was taken; how it went appears later under the gateway's commands path, so a
// caller has to watch that document.
Reply send_gateway_command(Call &call) {
  const auto m = auth::membership_of(call.services.store, *call.caller);
  const std::string gateway =
      factory::registry_gateway_id(trimmed_text(call.input, "gateway"));
  // An empty or overlong id is never put into a document path. It reads as an empty registry entry
  // and so ends in the same refusal as a gateway of another factory.
  const json reg =
      gateway.empty() || gateway.size() > 64
          ? json::object()
          : plain_at(call.services.store, "gateway_registry/" + gateway);
  // An unclaimed gateway has no claimed_by, which reads as null and differs from every factory id,
  // so it is refused too.
  if (!m || m->role != "owner" || m->factory_id.empty() ||
      reg.value("claimed_by", json()) != m->factory_id)
    return fail(status::forbidden, "This gateway is not on your account.",
                "permission-denied");
  const std::string command = trimmed_text(call.input, "command");
  const json data = call.input.value("data", json::object());
  const std::int64_t now = call.services.clock.now_ms();
  auto &radios = gateway_radios(call.services);
  // The networks are worked out now but handed over two to four seconds later, as a real scan
  // takes time.
  if (command == "wifi_scan") {
    radios.schedule(
        now + delay_ms(gateway, now, 2000, 4000),
        commands_path(gateway, "wifi_results"),
        {{"status", "scan_complete"},
         {"networks", scanned_networks(call.services.factory, gateway)},
         {"updated_ms", now}});
    return ok();
  }
  if (command != "wifi_connect")
    return fail(status::bad_request, "The gateway does not know this command.",
                "invalid-argument");
  // A `data` that is not an object gives an empty SSID and is refused just below. That check has
  // to stay ahead of data.value(), which throws on anything but an object.
  const std::string ssid =
      data.is_object() && data.contains("ssid") && data["ssid"].is_string()
          ? data["ssid"].get<std::string>()
          : std::string();
  if (ssid.empty() || ssid.size() > kMaxSsidBytes)
    return fail(status::bad_request, "Choose a network first.",
                "invalid-argument");
  // A missing password counts as an empty one, which is what joining an open network needs.
  const json pw = data.value("password", json(""));
  if (!pw.is_string() ||
      character_count(pw.get<std::string>()) > kMaxPasswordChars)
    return fail(status::bad_request,
                "A WiFi password has at most 63 characters.",
                "invalid-argument");
  // An unusable command_id does not refuse the connect; it becomes empty. The id is echoed in both
  // results so that the asker can tell which command they answer.
  const json id = data.value("command_id", json(""));
  const std::string command_id =
      id.is_string() && id.get<std::string>().size() <= kMaxCommandIdBytes
          ? id.get<std::string>()
          : std::string();
  // The outcome is settled here, while the password is at hand; the queued documents carry the
  // SSID and the status but not the password.
  json outcome = connect_outcome(call.services.factory, gateway, ssid,
                                 pw.get<std::string>());
  const json base = {{"ssid", ssid}, {"command_id", command_id}};
  json connecting = base;
  connecting.update({{"status", "connecting"}, {"updated_ms", now}});
  // Due at `now`, so the deliver_due call below can write "connecting" before the reply goes out.
  // The final outcome goes to the same document three to six seconds later and takes its place.
  radios.schedule(now, commands_path(gateway, "wifi_connect_result"),
                  connecting);
  const std::int64_t at = now + delay_ms(gateway, now, 3000, 6000);
  outcome.update(base);
  // Stamped with the time of delivery, not of the request, so it is later than the stamp of
  // "connecting".
  outcome["updated_ms"] = at;
  radios.schedule(at, commands_path(gateway, "wifi_connect_result"), outcome);
  radios.deliver_due(call.services.store, now);
  log::info("functions", "A gateway was asked to join a WiFi network.",
            {{"gateway", gateway}, {"ssid", ssid}});
  return ok();
}

// The caller's gateways, in the registry's bare form.
std::set<std::string> gateways_of(store::Store &store,
                                  const auth::Membership &m) {
  // Joins the gateways named in the membership with those in the factory's document; the set drops
  // the ones listed in both.
  std::set<std::string> out(m.gateway_ids.begin(), m.gateway_ids.end());
  const json factory = plain_at(store, "factory_configs/" + m.factory_id);
  for (const auto &g : factory.value("gateway_ids", json::array()))
    if (g.is_string())
      out.insert(g.get<std::string>());
  return out;
}

// Every panel the gateways heard, and when they last did: a claimed spare's
// simulated panels report all the time, a discovered one when it was found.
std::map<std::string, std::pair<std::string, std::int64_t>>
heard_panels(store::Store &store, const auth::Membership &m, std::int64_t now) {
  // Keyed by panel, and filled in two passes of which the second wins: a panel that is both
  // waiting and on a claimed gateway ends up with `now`.
  std::map<std::string, std::pair<std::string, std::int64_t>> out;
  const auto gateways = gateways_of(store, m);
  const json state = plain_at(store, registry_state_path(m.factory_id));
  const json waiting = state.value("unassigned", json::object());
  for (const auto &[node, entry] : waiting.items()) {
    const std::string gw = entry.value("gateway_uid", "");
    // A waiting panel counts only when its gateway is one of the caller's.
    if (gateways.count(gw))
      out[node] = {gw, entry.value("since_ms", std::int64_t{0})};
  }
  for (const auto &gw : gateways) {
    const json reg = plain_at(store, "gateway_registry/" + gw);
    // The caller's list alone is not enough here: the registry must also name this factory as the
    // claimer before the gateway's panels are taken.
    if (reg.value("claimed_by", json()) != m.factory_id)
      continue;
    for (const auto &p : factory::panels_from_json(reg.value("panels", json())))
      out[p.node] = {gw, now};
  }
  return out;
}

// Staff may look at the panels, while naming them below is for the owner alone.
Reply onboarding_machine_preview(Call &call) {
  const auto m = auth::membership_of(call.services.store, *call.caller);
  if (!m || m->factory_id.empty() || (m->role != "owner" && m->role != "staff"))
    return fail(status::forbidden, "Only the factory's owner can do this.",
                "permission-denied");
  const std::int64_t now = call.services.clock.now_ms();
  const json factory =
      plain_at(call.services.store, "factory_configs/" + m->factory_id);
  const json renamed = factory.value("renamed_nodes", json::object());
  json machines = json::array();
  for (const auto &[node, heard] : heard_panels(call.services.store, *m, now)) {
    // value() throws on a non-object, hence the test first. A panel without a typed name is shown
    // under its node id.
    const json name =
        renamed.is_object() ? renamed.value(node, json()) : json();
    machines.push_back(
        {{"gateway_uid", heard.first},
         {"slave_uid", node},
         {"display_name", name.is_string() ? name.get<std::string>() : node},
         {"online", now - heard.second <= kOnlineWindowMs}});
  }
  return ok({{"machines", machines}});
}

// Every label is checked before the first write, so one bad entry refuses the whole request and no
// name is saved.
Reply save_onboarding_machine_labels(Call &call) {
  const auto m = auth::membership_of(call.services.store, *call.caller);
  if (!m || m->factory_id.empty() || m->role != "owner")
    return fail(status::forbidden, "Only the factory's owner can do this.",
                "permission-denied");
  const json labels = call.input.value("labels", json());
  if (!labels.is_object() || labels.empty())
    return fail(status::bad_request, "Give the machine names (labels).",
                "invalid-argument");
  // The same list the preview shows decides which panels may be named.
  const auto heard =
      heard_panels(call.services.store, *m, call.services.clock.now_ms());
  json names = json::object();
  for (const auto &[node, raw] : labels.items()) {
    if (!heard.count(node))
      return fail(status::bad_request,
                  "One of these panels is not on your gateways.",
                  "invalid-argument");
    // trimmed_text reads a named field of an object, so the bare string is wrapped in one. A value
    // that is not a string becomes empty and is refused by the length check.
    const std::string name =
        raw.is_string() ? trimmed_text(json{{"n", raw}}, "n") : std::string();
    if (name.empty() || character_count(name) > kMaxLabelChars)
      return fail(status::bad_request,
                  "Give each machine a name of 1 to 40 characters.",
                  "invalid-argument");
    names[node] = name;
  }
  // The stored names are read and merged inside the batch, so panels missing from this request
  // keep the names they had.
  call.services.store.write_documents([&](store::DocumentBatch &b) {
    const std::string path = "factory_configs/" + m->factory_id;
    const auto doc = b.get(path);
    // The fields stay in their stored typed form and only renamed_nodes is converted and put back,
    // which leaves the factory's other fields as they were. A missing document is created with
    // that field alone.
    json fields = doc ? doc->fields() : json::object();
    json renamed = doc ? docstore::plain_from_fields(fields).value(
                             "renamed_nodes", json::object())
                       : json::object();
    if (!renamed.is_object())
      renamed = json::object();
    renamed.update(names);
    fields["renamed_nodes"] = docstore::to_typed(renamed);
    b.set(path, fields);
  });
  return ok({{"saved", names.size()}});
}

} // namespace

// These handlers dereference call.caller without testing it, so they need a caller to be set
// before they run.
void add_onboarding(Functions &functions) {
  functions.emplace(
      "sendGatewayCommand",
      FunctionSpec{{http::verb::post}, true, send_gateway_command});
  functions.emplace(
      "getOnboardingMachinePreview",
      FunctionSpec{{http::verb::get}, true, onboarding_machine_preview});
  functions.emplace(
      "saveOnboardingMachineLabels",
      FunctionSpec{{http::verb::post}, true, save_onboarding_machine_labels});
}
} // namespace lc::functions
