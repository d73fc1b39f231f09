// sensorIncidentActions: the factory's open speed-sensor incidents, newest
// detection first, and the user's acknowledge or dismiss decision on one. The
// incidents are documents only the local cloud writes.
#include <algorithm>

#include "docstore/values.hpp"
#include "factory/factory_spec.hpp"
#include "functions/families.hpp"
#include "functions/fleet_access.hpp"

namespace lc::functions {
namespace {
using factory::sensor_incidents_path;
using nlohmann::json;
using server::http::status;

constexpr std::int64_t kMaxPage = 100;
const char *const kNoLongerOpen = "That sensor incident is no longer open.";

// The place of the last incident handed out. Both fields are needed because several incidents can
// share one detection time.
struct Cursor {
  std::int64_t detected_at_ms;
  std::string incident_id;
};

// A missing or non-integer time counts as 0, which puts the incident behind those with a positive
// time.
std::int64_t detected_at(const json &incident) {
  const auto it = incident.find("detected_at_ms");
  return it != incident.end() && it->is_number_integer()
             ? it->get<std::int64_t>()
             : 0;
}

// Newest detection first, ties by id.
bool listed_before(const json &a, const json &b) {
  const std::int64_t da = detected_at(a), db = detected_at(b);
  if (da != db)
    return da > db;
  return a.value("incident_id", "") < b.value("incident_id", "");
}

// Must follow the same order as listed_before, or pages would repeat or skip incidents. After the
// cursor (500, "b") come (500, "c") and (400, "a"), but not (500, "b") itself or (600, "a").
bool after_cursor(const json &incident, const Cursor &c) {
  const std::int64_t d = detected_at(incident);
  return d < c.detected_at_ms ||
         (d == c.detected_at_ms &&
          incident.value("incident_id", "") > c.incident_id);
}

// A missing or malformed cursor is not an error: the listing starts from the top. A cursor without
// an id holds the empty text, so incidents with an id at that same time are listed.
std::optional<Cursor> cursor_of(const json &input) {
  const auto it = input.find("cursor");
  if (it == input.end() || !it->is_object())
    return std::nullopt;
  const auto at = it->find("detected_at_ms");
  if (at == it->end() || !at->is_number_integer())
    return std::nullopt;
  return Cursor{at->get<std::int64_t>(), trimmed_text(*it, "incident_id")};
}

std::int64_t page_size(const json &input) {
  const auto it = input.find("limit");
  if (it == input.end() || !it->is_number_integer())
    return kMaxPage;
  // 0 becomes 1 and 500 becomes 100. The lower bound matters to list_active, which takes the last
  // entry of a full page.
  return std::clamp<std::int64_t>(it->get<std::int64_t>(), 1, kMaxPage);
}

bool is_open_incident_of(const json &incident, const std::string &factory) {
  return incident.value("lifecycle", "") == "open" &&
         incident.value("factory_id", "") == factory;
}

// Each page reads and sorts the whole collection again. The cursor is a place in the order and not
// a count, so an incident that closes between two pages does not shift the rest.
Reply list_active(Call &call, const std::string &factory) {
  std::vector<json> open;
  for (const auto &doc :
       call.services.store.list_collection(sensor_incidents_path(factory))) {
    json incident = docstore::plain_from_fields(doc.fields());
    if (is_open_incident_of(incident, factory))
      open.push_back(std::move(incident));
  }
  std::sort(open.begin(), open.end(), listed_before);
  const auto cursor = cursor_of(call.input);
  const std::int64_t limit = page_size(call.input);
  json page = json::array();
  bool more = false;
  for (const json &incident : open) {
    if (cursor && !after_cursor(incident, *cursor))
      continue;
    // Tested before the append, so more is set only when a further incident really exists. With a
    // limit of 2, three matches give two incidents and a cursor, while exactly two give no cursor.
    if (static_cast<std::int64_t>(page.size()) == limit) {
      more = true;
      break;
    }
    page.push_back(incident);
  }
  json fields = {{"incidents", page}};
  if (more)
    fields["next_cursor"] = {{"detected_at_ms", detected_at(page.back())},
                             {"incident_id", page.back()["incident_id"]}};
  return ok(fields);
}

Reply decide(Call &call, const std::string &factory,
             const std::string &action) {
  const std::string id = trimmed_text(call.input, "incident_id");
  // A slash would make the id reach into a deeper path than one incident document.
  if (id.empty() || id.find('/') != std::string::npos)
    return fail(status::not_found, kNoLongerOpen);
  const std::string path = sensor_incidents_path(factory) + "/" + id;
  std::optional<Reply> refusal;
  json incident;
  // The incident is read and checked in the same batch that writes the decision. A refusal leaves
  // the lambda before b.set, so nothing is written, and is handed out through refusal.
  call.services.store.write_documents([&](store::DocumentBatch &b) {
    const auto doc = b.get(path);
    incident = doc ? docstore::plain_from_fields(doc->fields()) : json();
    // A missing document is null here. The object test must come first, because value() throws on
    // anything else.
    if (!incident.is_object() || incident.value("lifecycle", "") != "open") {
      refusal = fail(status::not_found, kNoLongerOpen);
      return;
    }
    if (incident.value("factory_id", "") != factory) {
      refusal = fail(status::forbidden, "That sensor incident is not yours.",
                     "permission-denied");
      return;
    }
    // A later decision replaces the earlier one. The lifecycle is left as it is, so a decided
    // incident stays in list_active, now with its user_action.
    incident["user_action"] = {{"action", action},
                               {"at_ms", call.services.clock.now_ms()}};
    b.set(path, docstore::fields_from_plain(incident));
  });
  if (refusal)
    return *refusal;
  return ok({{"incident", incident}});
}

Reply sensor_incident_actions(Call &call) {
  auto member = member_of_requested_factory(call);
  // The variant holds either the membership or a finished refusal, which is passed on unchanged.
  if (auto *r = std::get_if<Reply>(&member))
    return *r;
  const auto &m = std::get<auth::Membership>(member);
  const std::string action = trimmed_text(call.input, "action");
  if (action == "list_active")
    return list_active(call, m.factory_id);
  if (action == "acknowledge" || action == "dismiss")
    return decide(call, m.factory_id, action);
  return fail(status::bad_request,
              "Ask for list_active, acknowledge or dismiss.");
}

} // namespace

void add_sensor_incidents(Functions &functions) {
  functions.emplace(
      "sensorIncidentActions",
      FunctionSpec{{server::http::verb::post}, true, sensor_incident_actions});
}
} // namespace lc::functions
