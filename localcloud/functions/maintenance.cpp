// maintenanceCRUD: a factory's service reminders, each machine's parts shelf
// and its service log sheet. Only this function writes them.
#include <cmath>

#include "common/clock.hpp"
#include "common/crypto.hpp"
#include "docstore/values.hpp"
#include "functions/families.hpp"
#include "functions/fleet_access.hpp"
#include "functions/maintenance.hpp"
#include "store/store.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;

// Limits for save_log, all inclusive: exactly 64 columns, 5000 rows or 524288 bytes still pass.
// The bytes are those of columns and rows together, serialized as JSON.
constexpr std::size_t kMaxLogColumns = 64;
constexpr std::size_t kMaxLogRows = 5000;
constexpr std::size_t kMaxLogBytes = 512 * 1024;
constexpr const char *kLogTooLarge =
    "This service log is too large to save. Remove some rows or columns, then "
    "save again.";
constexpr const char *kLogChanged =
    "Somebody else changed this service log while you were editing, so "
    "nothing was saved. Press Cancel to see their version, then make your "
    "changes again.";

std::string factory_root(const auth::Membership &m) {
  return "factory_configs/" + m.factory_id;
}

// Ids and machine keys become path segments: letters, digits and "_-.:" only.
bool safe_segment(const std::string &id) {
  // The dot names and a leading double underscore are refused although their characters are
  // allowed. An empty id fails too, so a missing field never yields a path that ends in a slash.
  if (id.empty() || id.size() > 200 || id == "." || id == ".." ||
      id.rfind("__", 0) == 0)
    return false;
  for (const unsigned char c : id)
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.' && c != ':')
      return false;
  return true;
}

// Accepts a JSON number or a text that is a number to its last character: "12.5" gives 12.5, while
// "12h" stops after two of three characters and gives nothing.
std::optional<double> number_of(const json &v) {
  double x = 0;
  if (v.is_number())
    x = v.get<double>();
  else if (v.is_string()) {
    try {
      std::size_t used = 0;
      const std::string &t = v.get_ref<const std::string &>();
      x = std::stod(t, &used);
      if (used != t.size())
        return std::nullopt;
    } catch (const std::exception &) {
      // stod throws on text without a number, such as an empty field, and on values out of range;
      // both count as no number.
      return std::nullopt;
    }
  } else
    return std::nullopt;
  // stod also reads "inf" and "nan", which would spoil the comparisons and rounding done later.
  return std::isfinite(x) ? std::optional(x) : std::nullopt;
}

// "absolute" (any case, any text starting with it) or "addon", else empty.
std::string mode_of(const json &input) {
  std::string mode = trimmed_text(input, "mode");
  for (char &c : mode)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Absolute matches by prefix but add-on only as a whole: "Absolute total" gives "absolute",
  // while "add-on hours" gives an empty string, which read_reminder refuses.
  if (mode.rfind("absolute", 0) == 0)
    return "absolute";
  return mode == "addon" || mode == "add-on" ? "addon" : std::string();
}

// One reminder as read from the form. The key is derived from gateway and node in read_reminder
// and is never taken from the input.
struct ReminderInput {
  std::string name, mode, gateway, node, key;
  double threshold = 0;
  bool push = false;
};

// The form's sentence for what is wrong, else empty.
std::string read_reminder(const json &in, ReminderInput &out) {
  // The checks stop at the first problem, so out may be half filled when a sentence comes back;
  // use it only after an empty result. Gateway and node are not judged here, which is why callers
  // run check_panel next.
  out.name = trimmed_text(in, "name");
  if (out.name.empty())
    return "Give the alert a name.";
  out.mode = mode_of(in);
  if (out.mode.empty())
    return "Choose Absolute or Add-on.";
  const auto threshold = number_of(in.value("threshold", json()));
  if (!threshold || *threshold <= 0)
    return "Threshold must be a number above zero.";
  out.threshold = *threshold;
  // Only a JSON true turns push on; the text "true", the number 1 or a missing field leaves it
  // off.
  out.push = in.value("push_enabled", json()) == json(true);
  out.gateway = trimmed_text(in, "gateway_uid");
  out.node = trimmed_text(in, "node_id");
  // Same form as the key written_machine builds, so a machine's reminders, parts and log carry the
  // same machine_key.
  out.key = out.gateway + "_" + out.node;
  return {};
}

// Looks the node's counter up in its gateway's telemetry document. The result is empty when no
// total is found, and each caller decides what that means.
std::optional<std::int64_t> live_total(Call &call, const std::string &gateway,
                                       const std::string &node) {
  return live_total_counter(plain_document(call, "device_telemetry/" + gateway),
                            node);
}

// The counter value at which the reminder falls due. With a threshold of 500 and a reading of
// 1200, absolute gives 500 and add-on gives 1700. An add-on without a reading counts from zero, so
// its target is 500.
std::int64_t target_total(const ReminderInput &r, std::optional<double> now) {
  const auto threshold = static_cast<std::int64_t>(std::llround(r.threshold));
  if (r.mode == "absolute")
    return threshold;
  return static_cast<std::int64_t>(now.value_or(0)) + threshold;
}

// An edit that keeps what a reminder counts (its machine, mode and threshold)
// keeps where it stands: a rename neither clears "due" nor starts an add-on's
// count again.
bool counts_the_same(const json &old, const ReminderInput &r) {
  // Thresholds are compared after rounding, as target_total uses them: 499.6 and 500 both lead to
  // 500 and count as unchanged. A stored record without a readable threshold never matches, so its
  // count starts afresh.
  const auto threshold = number_of(old.value("threshold", json()));
  return old.value("machine_key", "") == r.key &&
         old.value("mode", "") == r.mode && threshold &&
         std::llround(*threshold) == std::llround(r.threshold);
}

// Builds a reminder in its starting state: armed, not due and not acknowledged. upsert_alert also
// uses it for edits and then puts back the fields that must survive, so a field added here needs a
// decision there too. The call must have a caller, whose e-mail is recorded.
json new_reminder(Call &call, const ReminderInput &r, std::int64_t target) {
  return {{"name", r.name},
          {"mode", r.mode},
          {"threshold", r.threshold},
          {"target_total", target},
          {"status", "armed"},
          {"due_at", ""},
          {"acknowledged_at", ""},
          {"push_enabled", r.push},
          {"machine_key", r.key},
          {"node_id", r.node},
          {"gateway_uid", r.gateway},
          {"created_by_email", call.caller->email},
          {"updated_at", format_rfc3339(call.services.clock.now_ms())}};
}

std::string new_id() { return crypto::random_token(15); }

std::vector<json> records(Call &call, const std::string &collection) {
  std::vector<json> out;
  for (const auto &d : call.services.store.list_collection(collection)) {
    json record = docstore::plain_from_fields(d.fields());
    // The id is the last segment of the document path, not a stored field; it is added here so
    // that clients can send it back in alert_id or accessory_id.
    record["id"] = d.path.substr(d.path.rfind('/') + 1);
    out.push_back(std::move(record));
  }
  return out;
}

// The record id named by `field`, or the refusal.
std::variant<std::string, Reply> record_id(Call &call, const char *field) {
  // The id is joined to a collection path by the callers, so it has to pass as a single segment
  // first. A missing field reads as unusable and is refused in the same way.
  const std::string id = trimmed_text(call.input, field);
  if (!safe_segment(id))
    return fail(status::bad_request,
                std::string("Give the record (") + field + ").",
                "invalid-argument");
  return id;
}

// Updates one record in place; false when it does not exist.
bool update_record(Call &call, const std::string &path,
                   const std::function<void(json &)> &change) {
  bool found = false;
  // Reading and writing happen in the same batch, so the change is applied to the record as it
  // stands there. A missing record is not created: the callback returns before change runs, and
  // callers turn false into a not-found reply.
  call.services.store.write_documents([&](store::DocumentBatch &b) {
    const auto doc = b.get(path);
    if (!(found = doc.has_value()))
      return;
    json record = docstore::plain_from_fields(doc->fields());
    change(record);
    b.set(path, docstore::fields_from_plain(record));
  });
  return found;
}

Reply not_found(const std::string &what) {
  return fail(status::not_found, "That " + what + " no longer exists.",
              "not-found");
}

Reply upsert_alert(Call &call, const auth::Membership &m) {
  ReminderInput r;
  if (auto problem = read_reminder(call.input, r); !problem.empty())
    return fail(status::bad_request, problem, "invalid-argument");
  if (auto refused = check_panel(call, m, r.gateway, r.node))
    return *refused;
  // A reading sent by the form wins; telemetry is asked only when current_total is missing or not
  // a number. Without either, an add-on counts from zero.
  std::optional<double> now =
      number_of(call.input.value("current_total", json()));
  if (!now)
    if (auto live = live_total(call, r.gateway, r.node))
      now = static_cast<double>(*live);
  const json record = new_reminder(call, r, target_total(r, now));
  const std::string collection = maintenance_alerts_path(m.factory_id);
  // The mere presence of alert_id makes this an edit, so a blank id is refused and does not create
  // a second reminder.
  if (call.input.contains("alert_id")) {
    auto id = record_id(call, "alert_id");
    if (auto *refused = std::get_if<Reply>(&id))
      return *refused;
    const bool found = update_record(
        call, collection + "/" + std::get<std::string>(id), [&](json &old) {
          // Collects what the edit must not overwrite. Say an add-on of 500 has target 1700 and is
          // renamed at reading 1650: the fresh record says 2150, and kept brings 1700 back along
          // with the status and dates. If machine, mode or threshold changed, only the original
          // creator's e-mail is kept.
          json kept = json::object();
          if (std::string email = old.value("created_by_email", "");
              !email.empty())
            kept["created_by_email"] = std::move(email);
          if (counts_the_same(old, r))
            for (const char *field :
                 {"target_total", "status", "due_at", "acknowledged_at"})
              if (old.contains(field))
                kept[field] = old[field];
          // The order matters: the new record goes over the old one first, then the kept fields go
          // over both. Stored fields that neither names stay as they are.
          old.update(record);
          old.update(kept);
        });
    return found ? ok() : not_found("alert");
  }
  call.services.store.write_documents([&](store::DocumentBatch &b) {
    b.set(collection + "/" + new_id(), docstore::fields_from_plain(record));
  });
  return ok();
}

// Adds many reminders at once. A bad entry adds a sentence to errors and is skipped, while the
// good ones are collected and written together at the end. The reply is ok even if all entries
// failed, so clients must look at count and errors.
Reply bulk_create_alerts(Call &call, const auth::Membership &m) {
  const json list = call.input.value("alerts", json());
  if (!list.is_array())
    return fail(status::bad_request, "Give the alerts to add (alerts).",
                "invalid-argument");
  json errors = json::array();
  std::vector<json> made;
  for (const json &item : list) {
    ReminderInput r;
    std::string problem = item.is_object()
                              ? read_reminder(item, r)
                              : std::string("Give the alert a name.");
    // Access is checked only for entries that read well, since gateway and node are not filled in
    // otherwise. The refusal is reduced to its sentence so that it fits the errors list.
    if (problem.empty())
      if (auto refused = check_panel(call, m, r.gateway, r.node))
        problem = refused->body.value("error", "");
    if (!problem.empty()) {
      errors.push_back({{"error", problem}});
      continue;
    }
    // Unlike upsert_alert, this uses only the telemetry reading; a current_total inside an entry
    // has no effect.
    const auto live = live_total(call, r.gateway, r.node);
    made.push_back(new_reminder(
        call, r,
        target_total(r, live ? std::optional(static_cast<double>(*live))
                             : std::nullopt)));
  }
  const std::string collection = maintenance_alerts_path(m.factory_id);
  call.services.store.write_documents([&](store::DocumentBatch &b) {
    for (const json &record : made)
      b.set(collection + "/" + new_id(), docstore::fields_from_plain(record));
  });
  return ok({{"count", made.size()}, {"errors", errors}});
}

Reply acknowledge_alert(Call &call, const auth::Membership &m) {
  auto id = record_id(call, "alert_id");
  if (auto *refused = std::get_if<Reply>(&id))
    return *refused;
  const std::string path =
      maintenance_alerts_path(m.factory_id) + "/" + std::get<std::string>(id);
  // This first read serves only to learn which machine to ask for a reading. The alert itself is
  // read again inside update_record, which also decides whether it still exists.
  const json before = plain_document(call, path);
  const auto live = live_total(call, before.value("gateway_uid", std::string()),
                               before.value("node_id", std::string()));
  const std::string now = format_rfc3339(call.services.clock.now_ms());
  const bool found = update_record(call, path, [&](json &alert) {
    alert["acknowledged_at"] = now;
    alert["updated_at"] = now;
    // An absolute reminder is finished once acknowledged: it keeps its target and due date and is
    // not armed again.
    if (alert.value("mode", "") == "absolute") {
      alert["status"] = "expired";
      return;
    }
    // The next cycle counts from the reading now.
    const auto threshold = number_of(alert.value("threshold", json()));
    // For an add-on of 500 acknowledged at 1800, the next target is 2300, however late the
    // acknowledgement came. Without a live reading the target is the threshold alone.
    alert["status"] = "armed";
    alert["due_at"] = "";
    alert["target_total"] =
        live.value_or(0) +
        static_cast<std::int64_t>(std::llround(threshold.value_or(0)));
  });
  return found ? ok() : not_found("alert");
}

// Shared by reminders and parts; field names the input that holds the id and also appears in the
// refusal. The record is not looked up first, so there is no not-found reply here.
Reply delete_record(Call &call, const std::string &collection,
                    const char *field) {
  auto id = record_id(call, field);
  if (auto *refused = std::get_if<Reply>(&id))
    return *refused;
  call.services.store.write_documents([&](store::DocumentBatch &b) {
    b.remove(collection + "/" + std::get<std::string>(id));
  });
  return ok();
}

// The machine a part or a log is written for, checked to be the caller's.
std::variant<std::string, Reply> written_machine(Call &call,
                                                 const auth::Membership &m) {
  const std::string gateway = trimmed_text(call.input, "gateway_uid");
  const std::string node = trimmed_text(call.input, "node_id");
  if (auto refused = check_panel(call, m, gateway, node))
    return *refused;
  // Gateway "gw1" and node "3" give "gw1_3". The joined key is checked as a whole because save_log
  // uses it as the document id.
  const std::string key = gateway + "_" + node;
  if (!safe_segment(key))
    return fail(status::bad_request, "Give the machine (machine_key).",
                "invalid-argument");
  return key;
}

// Keeps only entries with a text id, reduced to id and label. Input that is not an array gives an
// empty array, which save_log takes as a sheet without columns.
json sheet_columns(const json &v) {
  json out = json::array();
  if (v.is_array())
    for (const json &c : v)
      if (c.is_object() && c.contains("id") && c["id"].is_string())
        out.push_back(
            {{"id", c["id"]},
             {"label",
              c.value("label", json("")).is_string() ? c["label"] : json("")}});
  return out;
}

// Drops values that are not text: {"a": "ok", "b": 5} becomes {"a": "ok"}. Anything but an object
// gives an empty object.
json text_map(const json &v) {
  json out = json::object();
  if (v.is_object())
    for (const auto &[k, value] : v.items())
      if (value.is_string())
        out[k] = value;
  return out;
}

Reply upsert_accessory(Call &call, const auth::Membership &m) {
  auto machine = written_machine(call, m);
  if (auto *refused = std::get_if<Reply>(&machine))
    return *refused;
  const std::string key = std::get<std::string>(machine);
  // Built before the branch because adding and editing store the same record. Title, columns and
  // values are optional and end up empty when not sent.
  const json record = {
      {"title", trimmed_text(call.input, "title")},
      {"columns", sheet_columns(call.input.value("columns", json()))},
      {"values", text_map(call.input.value("values", json()))},
      {"machine_key", key},
      {"gateway_uid", trimmed_text(call.input, "gateway_uid")},
      {"node_id", trimmed_text(call.input, "node_id")},
      {"updated_at", format_rfc3339(call.services.clock.now_ms())}};
  const std::string collection = factory_root(m) + "/machine_parts";
  if (call.input.contains("accessory_id")) {
    auto id = record_id(call, "accessory_id");
    if (auto *refused = std::get_if<Reply>(&id))
      return *refused;
    // An edit replaces the whole part, unlike the merge in upsert_alert, so the client must send
    // all fields and not just the changed ones.
    const bool found =
        update_record(call, collection + "/" + std::get<std::string>(id),
                      [&](json &old) { old = record; });
    return found ? ok() : not_found("part");
  }
  call.services.store.write_documents([&](store::DocumentBatch &b) {
    b.set(collection + "/" + new_id(), docstore::fields_from_plain(record));
  });
  return ok();
}

// The part of a log that clients see; the machine fields stay behind. Fields absent from the
// stored log come back empty, and updated_at is what the client returns as expected_updated_at.
json log_answer(const json &stored) {
  return {{"columns", stored.value("columns", json::array())},
          {"rows", stored.value("rows", json::array())},
          {"updated_at", stored.value("updated_at", "")}};
}

// A new stamp for every save, unlike the one it replaces even within one
// millisecond.
std::string next_stamp(const std::string &old, std::int64_t now_ms) {
  const std::string time = format_rfc3339(now_ms);
  // If the old stamp does not begin with the current time, the plain time is already different.
  // Otherwise a counter is added: T is followed by T~1, and T~1 by T~2.
  if (old.rfind(time, 0) != 0)
    return time;
  int count = 0;
  // Skips the time and the "~" to reach the digits; a stamp without a counter leaves count at 0.
  if (old.size() > time.size() + 1)
    count = std::atoi(old.c_str() + time.size() + 1);
  return time + "~" + std::to_string(count + 1);
}

Reply save_log(Call &call, const auth::Membership &m) {
  auto machine = written_machine(call, m);
  if (auto *refused = std::get_if<Reply>(&machine))
    return *refused;
  const json columns = call.input.value("columns", json());
  const json rows_in = call.input.value("rows", json());
  if (!columns.is_array() || !rows_in.is_array())
    return fail(status::bad_request, "Give the sheet (columns and rows).",
                "invalid-argument");
  // The limits apply to the sheet as sent, before unusable columns and rows are dropped. The cheap
  // size checks come first, so an oversized count is refused without serializing anything.
  if (columns.size() > kMaxLogColumns || rows_in.size() > kMaxLogRows ||
      columns.dump().size() + rows_in.dump().size() > kMaxLogBytes)
    return fail(status::bad_request, kLogTooLarge, "invalid-argument");
  const json sheet = sheet_columns(columns);
  // Tested after filtering, so columns that all lack a text id are refused like an empty list.
  if (sheet.empty())
    return fail(status::bad_request, "Keep at least one column.",
                "invalid-argument");
  // Rows without a text id are dropped silently, and cells that are not text go the same way
  // through text_map.
  json rows = json::array();
  for (const json &r : rows_in)
    if (r.is_object() && r.contains("id") && r["id"].is_string())
      rows.push_back(
          {{"id", r["id"]}, {"values", text_map(r.value("values", json()))}});

  const std::string path =
      factory_root(m) + "/service_logs/" + std::get<std::string>(machine);
  // Only a client that sends expected_updated_at gets the comparison; without it the save replaces
  // whatever is stored.
  const bool compare = call.input.contains("expected_updated_at");
  const std::string expected = trimmed_text(call.input, "expected_updated_at");
  bool changed = false;
  json saved;
  // The stamp is compared inside the write, so a save landing in between is
  // never overwritten.
  call.services.store.write_documents([&](store::DocumentBatch &b) {
    const auto doc = b.get(path);
    // A log not saved yet has an empty stamp. A client that began with no log sends an empty
    // expected stamp, which matches here unless somebody else has saved a first version meanwhile.
    const std::string stored =
        doc ? docstore::plain_from_fields(doc->fields()).value("updated_at", "")
            : std::string();
    // Leaving the callback before the set keeps the stored log untouched; the flag carries the
    // outcome out to the reply.
    if ((changed = compare && stored != expected))
      return;
    saved = {{"columns", sheet},
             {"rows", rows},
             {"updated_at", next_stamp(stored, call.services.clock.now_ms())},
             {"machine_key", std::get<std::string>(machine)},
             {"gateway_uid", trimmed_text(call.input, "gateway_uid")},
             {"node_id", trimmed_text(call.input, "node_id")}};
    b.set(path, docstore::fields_from_plain(saved));
  });
  if (changed)
    return fail(status::conflict, kLogChanged, "LOG_CHANGED");
  // Returns the sheet as stored, with its new stamp, so the client can save again without fetching
  // the log first.
  return ok({{"log", log_answer(saved)}});
}

// Settles the caller's factory before anything else, then picks the handler by the exact action
// name. The reads are answered here; the writes go to their own functions, which get the
// membership and build their paths from its factory id.
Reply maintenance_crud(Call &call) {
  auto member = member_of_requested_factory(call);
  if (auto *r = std::get_if<Reply>(&member))
    return *r;
  const auto &m = std::get<auth::Membership>(member);
  const std::string action = trimmed_text(call.input, "action");
  const std::string machine_key = trimmed_text(call.input, "machine_key");

  if (action == "listAlerts") {
    json alerts = json::array();
    // The collection covers the whole factory, so the list is cut down to reminders on gateways
    // this member has.
    for (json &a : records(call, maintenance_alerts_path(m.factory_id)))
      if (m.has_gateway(a.value("gateway_uid", "")))
        alerts.push_back(std::move(a));
    return ok({{"alerts", alerts}});
  }
  if (action == "listAccessories" || action == "getLog") {
    // Only these reads take machine_key from the input, so it is checked here; writes build the
    // key from gateway and node.
    if (!safe_segment(machine_key))
      return fail(status::bad_request, "Give the machine (machine_key).",
                  "invalid-argument");
    if (action == "getLog") {
      const auto doc = call.services.store.get_document(
          factory_root(m) + "/service_logs/" + machine_key);
      // A machine without a log gets null, which lets the client tell it from a log that was saved
      // with no rows.
      return ok(
          {{"log", doc ? log_answer(docstore::plain_from_fields(doc->fields()))
                       : json(nullptr)}});
    }
    json parts = json::array();
    // Parts of all machines share one collection, so they are picked out by their stored
    // machine_key.
    for (json &p : records(call, factory_root(m) + "/machine_parts"))
      if (p.value("machine_key", "") == machine_key)
        parts.push_back(std::move(p));
    return ok({{"accessories", parts}});
  }
  if (action == "upsertAlert")
    return upsert_alert(call, m);
  if (action == "bulkCreateAlerts")
    return bulk_create_alerts(call, m);
  if (action == "acknowledgeAlert")
    return acknowledge_alert(call, m);
  if (action == "deleteAlert")
    return delete_record(call, maintenance_alerts_path(m.factory_id),
                         "alert_id");
  if (action == "upsertAccessory")
    return upsert_accessory(call, m);
  if (action == "deleteAccessory")
    return delete_record(call, factory_root(m) + "/machine_parts",
                         "accessory_id");
  if (action == "saveLog")
    return save_log(call, m);
  return fail(status::bad_request, "Ask for one of the maintenance actions.",
              "invalid-argument");
}

} // namespace

// Registers one POST function for all the actions, so the reads arrive by POST as well.
void add_maintenance(Functions &functions) {
  functions.emplace(
      "maintenanceCRUD",
      FunctionSpec{{server::http::verb::post}, true, maintenance_crud});
}
} // namespace lc::functions
