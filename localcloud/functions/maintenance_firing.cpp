/*
 * Turns armed reminders due when a gateway's uploaded counters reach their targets. An in-memory
 * index of armed reminders, filled by one read of the store and kept current by its commits,
 * decides whether a committed gateway record is worth a firing. The firing runs later through the
 * dispatch, picks candidates from the index, then checks each again inside a store write before
 * changing it. Phone pushes leave after that write. The index is shared by commit callbacks and
 * firings and guarded by its own mutex.
 */
#include <cmath>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "docstore/values.hpp"
#include "functions/mailbox.hpp"
#include "functions/maintenance.hpp"
#include "store/store.hpp"
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

namespace lc::functions {
using nlohmann::json;

namespace {

constexpr std::string_view kRecordPrefix = "device_telemetry/";

// "device_telemetry/{gateway}" itself, not a document below it.
std::string gateway_of_record(const std::string &path) {
  // An empty answer means the path is no gateway record. "device_telemetry/G1" gives "G1", while
  // "device_telemetry/G1/days/5" gives nothing.
  if (path.rfind(kRecordPrefix, 0) != 0)
    return {};
  const std::string rest = path.substr(kRecordPrefix.size());
  return rest.find('/') == std::string::npos ? rest : std::string();
}

// Accepts integers and floating-point numbers alike and drops the fraction, so 12.9 becomes 12. A
// numeric string or a null gives nothing, which lets callers fall back or skip.
std::optional<std::int64_t> whole_number(const json &value) {
  if (!value.is_number())
    return std::nullopt;
  return static_cast<std::int64_t>(value.get<double>());
}

// What a push message needs, copied out of the reminder during the write so that the mail can be
// composed after it.
struct Fired {
  std::string to;
  std::string name;
  std::string machine;
  std::int64_t target = 0;
};

} // namespace

std::string maintenance_alerts_path(const std::string &factory_id) {
  return "factory_configs/" + factory_id + "/maintenance_alerts";
}

// Looks first at `slaves/{node}/machine/total_count` and, when that holds no number, at
// `machines/{node}/d5`. typed_total_counter() must keep the same order, or the demo's targets and
// the firing would read different counters.
std::optional<std::int64_t> live_total_counter(const json &record,
                                               const std::string &node_id) {
  const json *slave = nullptr;
  if (auto slaves = record.find("slaves");
      slaves != record.end() && slaves->is_object())
    if (auto it = slaves->find(node_id); it != slaves->end())
      slave = &*it;
  // The type checks come first because `value()` throws on JSON that isn't an object. A missing
  // `total_count` becomes null, fails whole_number() and falls through to `d5`.
  if (slave && slave->is_object() && slave->contains("machine") &&
      (*slave)["machine"].is_object())
    if (auto total =
            whole_number((*slave)["machine"].value("total_count", json())))
      return total;
  if (auto machines = record.find("machines");
      machines != record.end() && machines->is_object())
    if (auto it = machines->find(node_id);
        it != machines->end() && it->is_object())
      return whole_number(it->value("d5", json()));
  return std::nullopt;
}

namespace {

// The fields of a typed map value; none for anything else.
const json *map_fields(const json *value) {
  // Null is accepted and passed on, here and in member(), so lookups can be nested without a check
  // at each level: one missing step makes the whole chain null.
  if (!value || !value->is_object())
    return nullptr;
  const auto map = value->find("mapValue");
  if (map == value->end() || !map->is_object())
    return nullptr;
  const auto fields = map->find("fields");
  return fields != map->end() && fields->is_object() ? &*fields : nullptr;
}

const json *member(const json *fields, const std::string &name) {
  if (!fields)
    return nullptr;
  const auto it = fields->find(name);
  return it == fields->end() ? nullptr : &*it;
}

std::optional<std::int64_t> typed_whole_number(const json *value) {
  if (!value)
    return std::nullopt;
  if (auto n = docstore::integer_of(*value))
    return n;
  // Casting NaN or an infinity to an integer is undefined behaviour, so only finite doubles are
  // converted.
  if (auto d = docstore::double_of(*value); d && std::isfinite(*d))
    return static_cast<std::int64_t>(*d);
  return std::nullopt;
}

// live_total_counter() read straight from the gateway record's typed fields:
// an upload is looked at for its reminders' machines, and turning the whole
// record into plain JSON each time would cost more than all the rest.
std::optional<std::int64_t> typed_total_counter(const json &fields,
                                                const std::string &node) {
  // `fields` is already a bare field map, so the first lookup needs no unwrapping; each level
  // below it is a typed map value and goes through map_fields().
  const json *slave = member(map_fields(member(&fields, "slaves")), node);
  if (auto total = typed_whole_number(member(
          map_fields(member(map_fields(slave), "machine")), "total_count")))
    return total;
  return typed_whole_number(member(
      map_fields(member(map_fields(member(&fields, "machines")), node)), "d5"));
}

// "…/maintenance_alerts/{id}", a reminder wherever its factory keeps it.
bool reminder_path(std::string_view path) {
  // The text up to the last slash must end in this collection name as a whole segment.
  // "factory_configs/f1/maintenance_alerts/a7" passes; "old_maintenance_alerts/a7" fails because
  // the character before the name isn't a slash.
  constexpr std::string_view kCollection = "maintenance_alerts/";
  const auto slash = path.rfind('/');
  // Also keeps the unsigned subtraction below from wrapping around on a short path.
  if (slash == std::string_view::npos || slash + 1 < kCollection.size())
    return false;
  const auto start = slash + 1 - kCollection.size();
  return path.substr(start, kCollection.size()) == kCollection &&
         (start == 0 || path[start - 1] == '/');
}

} // namespace

void ArmedReminders::apply(const store::DocumentChange &change) {
  if (!reminder_path(change.path))
    return;
  // The conversion to plain JSON is done before taking the lock, to hold it briefly.
  json reminder;
  if (change.after)
    reminder = docstore::plain_from_fields(change.after->fields());
  std::lock_guard lock(mutex_);
  // Deletions are noted too; otherwise load() could bring back a reminder from a read made before
  // it was deleted.
  if (loading_)
    committed_while_loading_.insert(change.path);
  put(change.path, change.after ? &reminder : nullptr);
}

void ArmedReminders::begin_loading() {
  std::lock_guard lock(mutex_);
  loading_ = true;
}

void ArmedReminders::load(const std::string &path, const json &reminder) {
  std::lock_guard lock(mutex_);
  if (!committed_while_loading_.count(path))
    put(path, &reminder);
}

void ArmedReminders::end_loading() {
  std::lock_guard lock(mutex_);
  loading_ = false;
  committed_while_loading_.clear();
}

// The caller must hold `mutex_`. The old entry is removed first, so a reminder that moved to
// another gateway, stopped being armed or was deleted leaves no trace. The two maps must always
// change together: the lookup through `gateway_of_` relies on its gateway being present in
// `by_gateway_`.
void ArmedReminders::put(const std::string &path, const json *reminder) {
  if (auto was = gateway_of_.find(path); was != gateway_of_.end()) {
    auto gateway = by_gateway_.find(was->second);
    gateway->second.erase(path);
    // Empty gateways are dropped because any() tests only whether the key exists.
    if (gateway->second.empty())
      by_gateway_.erase(gateway);
    gateway_of_.erase(was);
  }
  // Comparing as JSON means a status of another type simply counts as not armed instead of
  // throwing.
  if (!reminder || reminder->value("status", json()) != "armed")
    return;
  const json gateway = reminder->value("gateway_uid", json());
  const json node = reminder->value("node_id", json());
  const auto target = whole_number(reminder->value("target_total", json()));
  // A reminder without a usable gateway, node or numeric target is left out of the index and so is
  // not watched.
  if (!gateway.is_string() || !node.is_string() || !target)
    return;
  by_gateway_[gateway.get<std::string>()][path] = {node.get<std::string>(),
                                                   *target};
  gateway_of_[path] = gateway.get<std::string>();
}

bool ArmedReminders::any(const std::string &gateway) const {
  std::lock_guard lock(mutex_);
  return by_gateway_.count(gateway) > 0;
}

// `picks` runs while the mutex is held, so it must not call back into this object. The paths
// returned are a snapshot: a reminder may change before the caller acts on it.
std::vector<std::string> ArmedReminders::reached(
    const std::string &gateway,
    const std::function<bool(const Reminder &)> &picks) const {
  std::vector<std::string> out;
  std::lock_guard lock(mutex_);
  if (auto it = by_gateway_.find(gateway); it != by_gateway_.end())
    for (const auto &[path, reminder] : it->second)
      if (picks(reminder))
        out.push_back(path);
  return out;
}

MaintenanceFiring::MaintenanceFiring(server::Services &services, bool seed_demo,
                                     Dispatch dispatch)
    : services_(services), seed_demo_(seed_demo),
      dispatch_(std::move(dispatch)) {
  if (!dispatch_) {
    // The strand keeps firings from overlapping even when several threads run the io context.
    auto strand = std::make_shared<
        boost::asio::strand<boost::asio::io_context::executor_type>>(
        services_.io.get_executor());
    dispatch_ = [strand](std::function<void()> job) {
      boost::asio::post(*strand, std::move(job));
    };
  }
  // Watching starts before the reminders are read, so none changed in between
  // is missed.
  armed_.begin_loading();
  watch_ = services_.store.subscribe_documents(
      [this](const store::DocumentCommit &commit) {
        for (const auto &change : commit.changes) {
          // The index is updated before the record test, so a reminder armed earlier in this same
          // commit already counts for a gateway record later in it.
          armed_.apply(change);
          const std::string gateway = gateway_of_record(change.path);
          // While the demo is still to be seeded, records pass even without armed reminders, since
          // seeding is what creates them.
          if (gateway.empty() || !change.after ||
              (!seed_demo_ && !armed_.any(gateway)))
            continue;
          // The record is read in the firing, off the writer's thread.
          dispatch_([this, alive = std::weak_ptr<bool>(alive_), gateway,
                     version = change.after] {
            if (!alive.expired())
              fire(gateway, version->fields());
          });
        }
      });
  for (const auto &doc : services_.store.collection_group("maintenance_alerts"))
    armed_.load(doc.path, docstore::plain_from_fields(doc.fields()));
  armed_.end_loading();
}

void MaintenanceFiring::fire(const std::string &gateway, const json &fields) {
  // The costly conversion of the whole record happens only until seeding answers true.
  if (seed_demo_)
    seed_demo_ = !seed_demo_maintenance(services_, gateway,
                                        docstore::plain_from_fields(fields));
  // This first pass reads the index alone, so most uploads that reach no target end without
  // touching the store.
  const std::vector<std::string> armed =
      armed_.reached(gateway, [&](const ArmedReminders::Reminder &r) {
        const auto total = typed_total_counter(fields, r.node);
        return total && *total >= r.target;
      });
  if (armed.empty())
    return;
  const std::string now = format_rfc3339(services_.clock.now_ms());
  std::vector<Fired> pushes;
  services_.store.write_documents([&](store::DocumentBatch &batch) {
    for (const std::string &path : armed) {
      // Each candidate is read again, since it may have been deleted, acknowledged or given a new
      // target meanwhile. This also stops double firing: with a target of 50000 and queued uploads
      // at 50010 and 50020, the second finds the status "due" and skips it.
      const auto doc = batch.get(path);
      if (!doc)
        continue;
      json alert = docstore::plain_from_fields(doc->fields());
      const auto target = whole_number(alert.value("target_total", json()));
      const auto total =
          typed_total_counter(fields, alert.value("node_id", std::string()));
      if (alert.value("status", "") != "armed" || !target || !total ||
          *total < *target)
        continue;
      alert["status"] = "due";
      alert["due_at"] = now;
      batch.set(path, docstore::fields_from_plain(alert));
      if (alert.value("push_enabled", false))
        pushes.push_back({alert.value("created_by_email", std::string()),
                          alert.value("name", std::string()),
                          alert.value("machine_key", std::string()), *target});
    }
  });
  // Sent only once the write has returned, so a write that throws leaves no push behind.
  for (const Fired &f : pushes) {
    MailMessage push;
    push.to = f.to.empty() ? "phone@localcloud.invalid" : f.to;
    push.kind = "phone_push";
    push.subject = "Service due: " + f.name;
    push.text = f.name + " on " + f.machine +
                " is due: the total counter reached " +
                std::to_string(f.target) + ".";
    send_mail(services_, push);
  }
}

} // namespace lc::functions
