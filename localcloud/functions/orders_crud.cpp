// ordersCRUD: every change of an order. Each action is one batch that writes
// the order with its `updated_ms`, its activity line and, when machines come
// or go, their segments and the factory's `order_assignments`; a refusal
// rolls the whole batch back.
#include <stdexcept>

#include "common/crypto.hpp"
#include "docstore/values.hpp"
#include "functions/families.hpp"
#include "functions/fleet_access.hpp"
#include "functions/order_actions.hpp"
#include "orders/order_events.hpp"
#include "orders/order_input.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;

// An order without a status counts as closed, as do completed and cancelled ones.
bool is_open(const json &order) {
  const std::string s = order.value("status", "");
  return s == "active" || s == "paused";
}

// One action on one factory's orders inside one batch.
class OrderBatch {
public:
  // Keeps a reference to the batch, so it must not outlive it. The single `now` gives all stamps
  // of one action the same time.
  OrderBatch(store::DocumentBatch &b, std::string factory, std::string by,
             std::int64_t now)
      : b_(b), factory_(std::move(factory)), by_(std::move(by)), now_(now) {}

  std::string order_path(const std::string &id) const {
    return "factory_configs/" + factory_ + "/orders/" + id;
  }

  // A missing document gives null rather than an empty object; callers tell the two apart with
  // is_object().
  json read(const std::string &path) {
    auto d = b_.get(path);
    return d ? docstore::plain_from_fields(d->fields()) : json();
  }
  void write(const std::string &path, const json &plain) {
    b_.set(path, docstore::fields_from_plain(plain));
  }

  // An empty id is refused without building a path from it. The result has a `machines` object
  // even when the stored order lacks one, so callers can index and loop over it directly.
  json load_order(const std::string &id) {
    json order = id.empty() ? json() : read(order_path(id));
    if (!order.is_object())
      throw OrderRefused(status::not_found, "There is no such order.");
    if (!order.contains("machines") || !order["machines"].is_object())
      order["machines"] = json::object();
    return order;
  }
  json load_open_order(const std::string &id) {
    json order = load_order(id);
    if (!is_open(order))
      throw OrderRefused(status::conflict,
                         "This order is finished and cannot be changed.");
    return order;
  }

  // Needs order["id"], which also forms the path. The stamp goes into the caller's copy as well.
  void save_order(json &order) {
    order["updated_ms"] = now_;
    write(order_path(order["id"]), order);
  }

  // The running number keeps the events of one batch apart, as they share a commit time. The
  // common fields are set last and so win over fields of the same name in `more`.
  void event(const json &order, const std::string &kind, json more = {}) {
    const std::string id = orders::event_id(b_.commit_time_us(), events_++);
    json e = more.is_object() ? std::move(more) : json::object();
    e["ts_ms"] = now_;
    e["kind"] = kind;
    e["by"] = by_;
    write(order_path(order["id"]) + "/events/" + id, e);
  }

  // The factory's document is read at the first call and kept; later calls return a reference into
  // that copy. Changes made through it reach the batch only when finish() runs.
  json &assignments() {
    if (!factory_doc_) {
      factory_doc_ = read("factory_configs/" + factory_);
      if (!factory_doc_->is_object())
        factory_doc_ = json::object();
      if (!(*factory_doc_)["order_assignments"].is_object())
        (*factory_doc_)["order_assignments"] = json::object();
    }
    return (*factory_doc_)["order_assignments"];
  }

  // The machine stops counting for the order (its segment closes) and is no
  // longer assigned to it.
  void close_segment(json &order, const std::string &node) {
    // `node` has to be on the order already, because indexing would otherwise add an empty entry.
    json &m = order["machines"][node];
    // Without a seg_id there is nothing to close, so calling this for a machine that is not
    // counting changes no segment.
    if (m.contains("seg_id") && m["seg_id"].is_string()) {
      const std::string seg = order_path(order["id"]) + "/segments/" +
                              m["seg_id"].get<std::string>();
      json s = read(seg);
      if (s.is_object()) {
        s["closed_ms"] = now_;
        write(seg, s);
      }
      m.erase("seg_id");
    }
    json &a = assignments();
    // The assignment goes only if it is still this order's. Say order A is paused and its machine
    // is then put on B: cancelling A comes through here again and must leave B's assignment alone.
    if (a.contains(node) && a[node].value("order_id", "") == order["id"])
      a.erase(node);
  }
  // Closing changes the entries but adds and removes none, so the loop stays valid. `member` is
  // left as it is, which is how resume() later knows which machines to bring back.
  void close_all_segments(json &order) {
    for (auto &[node, m] : order["machines"].items())
      close_segment(order, node);
  }

  // Overwrites seg_id, so a segment still open has to be closed first or nothing would point to it
  // any more. The entry's gateway_uid must be set before the call, as it is copied into the
  // segment.
  void open_segment(json &order, const std::string &node, bool now) {
    json &m = order["machines"][node];
    const std::string seg = crypto::random_token(12);
    m["seg_id"] = seg;
    write(order_path(order["id"]) + "/segments/" + seg,
          {{"slave_uid", node},
           {"gateway_uid", m["gateway_uid"]},
           {"mode", now ? "now" : "next_roll"},
           {"opened_ms", now_},
           {"closed_ms", nullptr}});
    // The name is stored beside the id so that a conflict can be reported without loading the
    // other order. A rename therefore has to be carried over here, which "update" does.
    assignments()[node] = {{"order_id", order["id"]},
                           {"order_name", order["name"]}};
  }

  // Has to be called after the last change of the assignments. An action that never asked for them
  // leaves the factory's document unwritten.
  void finish() {
    if (factory_doc_)
      write("factory_configs/" + factory_, *factory_doc_);
  }

  std::int64_t now() const { return now_; }
  const std::string &factory() const { return factory_; }

private:
  store::DocumentBatch &b_;
  std::string factory_, by_;
  std::int64_t now_;
  int events_ = 0;
  std::optional<json> factory_doc_;
};

// Returns a reference into the order, so callers edit the entry in place. The test is for the
// entry, not for `member`, so a machine taken off earlier is still found.
json &member_machine(json &order, const std::string &node) {
  if (node.empty() || !order["machines"].contains(node))
    throw OrderRefused(status::not_found, "That machine is not on this order.");
  return order["machines"][node];
}

json sample_json(const orders::Sample &s) {
  return {{"sample_g", s.sample_g}, {"sample_rev", s.sample_rev}};
}

json create(OrderBatch &ob, const json &in) {
  json order = orders::read_new_order(in);
  const std::string counter =
      "factory_configs/" + ob.factory() + "/orders_meta/counter";
  // The number is read and advanced in the batch that saves the order, so a rolled-back create
  // uses none up. With no counter yet, the order gets 1 and 2 is stored for the next.
  json c = ob.read(counter);
  const std::int64_t no = c.is_object() ? c.value("next_order_no", 1LL) : 1;
  ob.write(counter, {{"next_order_no", no + 1}});
  const std::string id = crypto::random_token(15);
  order["id"] = id;
  order["order_no"] = no;
  order["status"] = "active";
  order["machines"] = json::object();
  order["created_ms"] = ob.now();
  ob.save_order(order);
  ob.event(order, "created");
  return {{"order_id", id}};
}

// The machines of the request that another open order holds.
json conflicts_of(OrderBatch &ob, const json &order,
                  const std::vector<orders::MachineRequest> &wanted) {
  json out = json::array();
  const json &a = ob.assignments();
  for (const auto &m : wanted) {
    if (!a.contains(m.slave_uid))
      continue;
    const std::string other = a[m.slave_uid].value("order_id", "");
    // A machine already assigned to this very order is no conflict.
    if (other.empty() || other == order["id"])
      continue;
    out.push_back({{"slave_uid", m.slave_uid},
                   {"order_id", other},
                   {"order_name", a[m.slave_uid].value("order_name", "")}});
  }
  return out;
}

// Frees the conflicting machines from their orders first, then opens segments here, and counts the
// members at the end. It may throw at any of these stages, relying on the batch to undo the
// earlier writes.
void assign(OrderBatch &ob, json &order, const json &in,
            const std::vector<orders::MachineRequest> &wanted) {
  if (order["status"] != "active")
    throw OrderRefused(status::conflict, "This order is paused. Start it again "
                                         "before putting machines on it.");
  const json conflicts = conflicts_of(ob, order, wanted);
  // Only a JSON true counts as consent to the move; the text "true" does not. Without it the
  // refusal lists the conflicts, so the caller can show them and ask again.
  if (!conflicts.empty() && in.value("move", json()) != true)
    throw OrderRefused(status::conflict,
                       "Some of these machines are counting for another order.",
                       {{"conflicts", conflicts}});
  for (const json &c : conflicts) {
    json other = ob.load_order(c["order_id"]);
    const std::string node = c["slave_uid"];
    // The other order may no longer have an entry for the machine. The assignment is erased below
    // in either case, so the machine is free for this order.
    if (other["machines"].contains(node)) {
      ob.close_segment(other, node);
      other["machines"][node]["member"] = false;
    }
    ob.assignments().erase(node);
    ob.save_order(other);
    ob.event(other, "machine_moved", {{"slave_uid", node}});
  }
  for (const auto &m : wanted) {
    // Indexing adds a null entry for a machine new to the order; is_object() then tells it from
    // one that was here before.
    json &entry = order["machines"][m.slave_uid];
    // Both signs are needed: a member without a segment is not counting and gets a new one below.
    if (entry.is_object() && entry.value("member", false) &&
        entry.contains("seg_id"))
      continue; // already counting here
    // Replaces the entry as a whole, so nothing from an earlier stay on the order, such as a
    // calibration, is carried over.
    entry = {{"gateway_uid", m.gateway_uid},
             {"member", true},
             {"planned_rpm", m.planned_rpm ? json(*m.planned_rpm) : json()}};
    ob.open_segment(order, m.slave_uid, m.now);
    ob.event(order, "machine_added", {{"slave_uid", m.slave_uid}});
    // A machine that waits for its next roll gets no start event here.
    if (m.now)
      ob.event(order, "segment_started", {{"slave_uid", m.slave_uid}});
  }
  // Counted after the additions and by `member`, so machines taken off earlier do not use up
  // places. 48 members and 3 new ones make 51, above the 50 the sentence names, and the throw
  // undoes all the additions.
  std::size_t members = 0;
  for (auto &[node, m] : order["machines"].items())
    members += m.value("member", false) ? 1 : 0;
  if (members > orders::kMaxMachines)
    throw OrderRefused(status::bad_request,
                       "An order has at most 50 machines.");
}

// The paused order's machines count again from their next roll, except those
// another open order holds now: they leave this order.
json resume(OrderBatch &ob, json &order) {
  order["status"] = "active";
  json skipped = json::array();
  int resumed = 0;
  for (auto &[node, m] : order["machines"].items()) {
    if (!m.value("member", false))
      continue;
    const json &a = ob.assignments();
    // A paused order holds no assignments, so one found here for another order was made during the
    // pause. That order keeps the machine.
    if (a.contains(node) && a[node].value("order_id", "") != order["id"]) {
      skipped.push_back({{"slave_uid", node},
                         {"order_id", a[node].value("order_id", "")},
                         {"order_name", a[node].value("order_name", "")}});
      // Ends the membership, so a later pause and resume does not try this machine again.
      m["member"] = false;
      ob.event(
          order, "machine_removed",
          {{"slave_uid", node}, {"reason", "on another order when resumed"}});
      continue;
    }
    // Pausing closed the old segment, so a new one is opened; false gives it the mode "next_roll".
    ob.open_segment(order, node, false);
    ++resumed;
  }
  ob.event(order, "resumed", {{"not_brought_back", skipped.size()}});
  return {{"resumed", resumed}, {"skipped", skipped}};
}

// Works on one loaded copy of the order, which the branches change and the end saves once. A
// refusal thrown on the way leaves that save out.
json change(OrderBatch &ob, const std::string &action, const json &in,
            const std::vector<orders::MachineRequest> &wanted) {
  json order = ob.load_open_order(trimmed_text(in, "order_id"));
  const std::string node = trimmed_text(in, "slave_uid");
  json answer = json::object();
  if (action == "update") {
    const json changes = orders::read_order_changes(in);
    order.update(changes);
    // The assignments hold a copy of the order's name, so each one pointing to this order is
    // renamed with it.
    if (changes.contains("name"))
      for (auto &[n, a] : ob.assignments().items())
        if (a.value("order_id", "") == order["id"])
          a["order_name"] = order["name"];
    ob.event(order, "updated");
  } else if (action == "setSample") {
    const json sample =
        sample_json(orders::read_sample(in.value("sample", json())));
    // Without a machine the sample applies to the order itself; with one it is kept as that
    // machine's calibration and the order's own sample stays.
    if (node.empty())
      order.update(sample);
    else
      member_machine(order, node)["calibration"] = sample;
    ob.event(order, "sample_changed",
             node.empty() ? json::object() : json{{"slave_uid", node}});
  } else if (action == "setPlannedRpm") {
    const auto rpm = orders::read_planned_rpm(in.value("planned_rpm", json()));
    // No value is stored as null, which clears an earlier plan.
    member_machine(order, node)["planned_rpm"] = rpm ? json(*rpm) : json();
    ob.event(order, "planned_rpm_changed", {{"slave_uid", node}});
  } else if (action == "setAlerts") {
    order["alerts"] = orders::normalized_alerts(in.value("alerts", json()));
    ob.event(order, "alerts_changed");
  } else if (action == "removeMachine") {
    // The reference stays good across close_segment, which removes fields inside the entry but not
    // the entry itself.
    json &m = member_machine(order, node);
    ob.close_segment(order, node);
    m["member"] = false;
    ob.event(order, "machine_removed",
             {{"slave_uid", node}, {"reason", trimmed_text(in, "reason")}});
  } else if (action == "assignMachines") {
    assign(ob, order, in, wanted);
  } else if (action == "pause") {
    if (order["status"] == "paused")
      throw OrderRefused(status::conflict, "This order is already paused.");
    // The machines stay members while paused; only their segments and assignments end.
    ob.close_all_segments(order);
    order["status"] = "paused";
    ob.event(order, "paused");
  } else if (action == "resume") {
    // The order is known to be open, so a status other than paused can only be active.
    if (order["status"] != "paused")
      throw OrderRefused(status::conflict, "This order is already counting.");
    answer = resume(ob, order);
  } else if (action == "complete" || action == "cancel") {
    // For a paused order the segments are closed already, and this changes nothing more.
    ob.close_all_segments(order);
    if (action == "complete") {
      const json g = in.value("final_weighed_g", json());
      // The final weight is optional, and a missing one is stored as null. When given it must be a
      // number above zero: 0.5 passes, while 0 and "12" are refused.
      if (!g.is_null() && (!g.is_number() || !(g.get<double>() > 0)))
        throw OrderRefused(status::bad_request,
                           "The final weight has to be a weight above zero.");
      order["final_weighed_g"] = g;
      // Copies the produced weight into the order, so the figure at completion stays put if the
      // progress document changes later. Without progress it is 0.
      const json progress =
          ob.read(ob.order_path(order["id"]) + "/progress/current");
      order["produced_g_at_completion"] =
          progress.is_object() ? progress.value("produced_g", 0.0) : 0.0;
    }
    order["status"] = action == "complete" ? "completed" : "cancelled";
    ob.event(order, action == "complete" ? "completed" : "cancelled");
  }
  ob.save_order(order);
  return answer;
}

} // namespace

json apply_order_action(store::DocumentBatch &b, const std::string &factory_id,
                        const std::string &by, std::int64_t now_ms,
                        const std::string &action, const json &input) {
  OrderBatch ob(b, factory_id, by, now_ms);
  std::vector<orders::MachineRequest> wanted;
  // Read before the order is loaded, so a malformed list is refused without touching the batch.
  if (action == "assignMachines")
    wanted = orders::read_machines(input.value("machines", json()));
  // `action` has to be a known name by now: change() has no branch for others and would merely
  // save the order with a new stamp. orders_crud checks it against kActions first.
  json answer = action == "create" ? create(ob, input)
                                   : change(ob, action, input, wanted);
  // Comes after the action so that changed assignments join the same batch as the order; a thrown
  // refusal skips it.
  ob.finish();
  return answer;
}

namespace {

// A new action needs its name here as well as a branch in change(), or it is turned away before
// the batch.
const char *const kActions[] = {
    "create",        "update",        "setSample", "assignMachines",
    "removeMachine", "setPlannedRpm", "setAlerts", "pause",
    "resume",        "complete",      "cancel"};

Reply orders_crud(Call &call) {
  auto member = member_of_requested_factory(call);
  if (auto *r = std::get_if<Reply>(&member))
    return *r;
  const auto &m = std::get<auth::Membership>(member);
  const std::string action = trimmed_text(call.input, "action");
  bool known = false;
  for (const char *a : kActions)
    known = known || action == a;
  if (!known)
    return fail(status::bad_request,
                "There is no orders action called " + action + ".");
  // Covers the early reading of the machines as well as the batch, so bad input gets the same kind
  // of answer from both.
  try {
    // Machines are checked against the factory before anything is written.
    if (action == "assignMachines")
      for (const auto &w :
           orders::read_machines(call.input.value("machines", json())))
        if (auto refused = check_panel(call, m, w.gateway_uid, w.slave_uid))
          return *refused;
    json answer;
    // Refusals leave the batch as exceptions, since returning normally would let it commit what
    // was written so far.
    call.services.store.write_documents([&](store::DocumentBatch &b) {
      answer = apply_order_action(b, m.factory_id, call.caller->email,
                                  call.services.clock.factory_now_ms(), action,
                                  call.input);
    });
    return ok(answer);
  } catch (const orders::BadOrderInput &e) {
    return fail(status::bad_request, e.what());
  } catch (const OrderRefused &e) {
    // The refusal brings its own status, and its further fields, such as `conflicts`, are put
    // beside the error in the answer's body.
    Reply r = fail(e.code, e.what());
    r.body.update(e.extra);
    return r;
  }
}

} // namespace

void add_orders_crud(Functions &functions) {
  functions.emplace(
      "ordersCRUD",
      FunctionSpec{{server::http::verb::post}, true, orders_crud});
}
} // namespace lc::functions
