// The order sheet: one order's details, what it has made, its estimates, its
// machines, its rolls and its activity, as the order's documents hold them.
#include <algorithm>
#include <cstdio>

#include "docstore/values.hpp"
#include "functions/registry.hpp"
#include "orders/order_figures.hpp"
#include "reports/report_builders.hpp"
#include "store/store.hpp"

namespace lc::reports {
namespace {
using nlohmann::json;

// A missing document reads as an empty object, not null: value() with a default works on an object
// but throws on null.
json plain(store::Store &store, const std::string &path) {
  const auto d = store.get_document(path);
  return d ? docstore::plain_from_fields(d->fields()) : json::object();
}

// The collection's documents, oldest first.
std::vector<json> by_time(store::Store &store, const std::string &path) {
  std::vector<json> out;
  for (const auto &d : store.list_collection(path))
    out.push_back(docstore::plain_from_fields(d.fields()));
  // Documents without ts_ms count as 0 and come first; equal times keep the order the store listed
  // them in.
  std::stable_sort(out.begin(), out.end(), [](const json &a, const json &b) {
    return a.value("ts_ms", 0LL) < b.value("ts_ms", 0LL);
  });
  return out;
}

std::string text_of(const json &j, const char *key) {
  return functions::trimmed_text(j, key);
}

// Empty for a non-object, a missing key or a value that is not a JSON number, so callers can tell
// "not known" from a real 0. Integers are accepted and widened to double.
std::optional<double> number_at(const json &j, const char *key) {
  if (!j.is_object() || !j.contains(key) || !j[key].is_number())
    return std::nullopt;
  return j[key].get<double>();
}

// Grams in the order's unit: tonnes with two decimals, else kilograms with one.
std::string weight_text(const std::optional<double> &grams,
                        const std::string &unit) {
  // Missing and negative weights show a dash, while 0 is a real weight and prints "0.0 kg".
  // 1234567 g gives "1.23 t" or "1234.6 kg"; a unit other than "ton" is shown in kilograms.
  if (!grams || *grams < 0)
    return "—";
  char out[48];
  if (unit == "ton")
    std::snprintf(out, sizeof out, "%.2f t", *grams / 1e6);
  else
    std::snprintf(out, sizeof out, "%.1f kg", *grams / 1e3);
  return out;
}

// The order of the tests is the priority: a status set on the order itself beats anything in the
// progress, and a reached target beats what the machines are doing, even if one still counts.
std::string status_text(const json &order, const json &progress) {
  const std::string s = text_of(order, "status");
  if (s == "cancelled")
    return "Cancelled";
  if (s == "completed")
    return "Completed";
  if (s == "paused")
    return "Paused";
  if (number_at(progress, "target_reached_ms"))
    return "Target reached";
  // One active machine is enough for "Counting", however many others wait. A machine whose phase
  // is empty still counts as open, since only "closed" takes it out.
  bool active = false, open = false;
  const json machines = progress.value("machines", json::object());
  for (const auto &[node, m] : machines.items()) {
    active = active || text_of(m, "phase") == "active";
    open = open || text_of(m, "phase") != "closed";
  }
  if (active)
    return "Counting";
  if (open)
    return "Waiting for the next roll";
  // With no open machine, weight already made is what separates an order whose machines have left
  // from one that never started.
  return number_at(progress, "produced_g").value_or(0) > 0
             ? "No machines on it now"
             : "No machines yet";
}

std::string due_text(const json &order, const json &progress) {
  // The progress document's due entry, when it is an object, supplies both date and status.
  // Without it the order's own due_date is used with no status, which ends at the plain "Due" text
  // below.
  const json due = progress.value("due", json());
  const std::string date =
      due.is_object() ? text_of(due, "date") : text_of(order, "due_date");
  if (date.empty())
    return "No due date";
  const std::string status = due.is_object() ? text_of(due, "status") : "";
  if (status == "on_track")
    return date + " · On track";
  if (status == "at_risk")
    return date + " · At risk";
  if (status == "behind") {
    // days_left goes negative once the date has passed: -1 reads "1 day late" and -3 "3 days
    // late". An order can be behind before its date, and then 0 or more days left reads "Behind".
    const auto late = -due.value("days_left", 0LL);
    return date + " · " +
           (late > 0 ? std::to_string(late) + (late == 1 ? " day" : " days") +
                           " late"
                     : "Behind");
  }
  return "Due " + date;
}

Cell estimate(const ReportScope &scope, const json &progress, const char *key,
              const std::string &without) {
  // An eta that is absent, null or lacks this key ends at the caller's explanation, because
  // number_at gives nothing for each of these.
  const json eta = progress.value("eta", json::object());
  if (const auto at = number_at(eta, key))
    return local_time(scope, static_cast<std::int64_t>(*at));
  return Cell::of_text(without);
}

// A machine outside the report's scope keeps its raw node id, so its rows stay traceable. The text
// for an empty id is worded to fit inside the sentences of event_text.
std::string machine_name(const ReportScope &scope, const std::string &node) {
  for (const ReportMachine &m : scope.machines)
    if (m.node == node)
      return machine_label(m);
  return node.empty() ? "a machine" : node;
}

// A finished order is tested first, so its machines are described in the past tense whatever phase
// they were left in. A machine with no progress entry has an empty phase and reads as removed,
// even while it is still a member.
std::string phase_text(const json &order, const json &entry, bool member) {
  const std::string status = text_of(order, "status");
  if (status == "completed" || status == "cancelled")
    return "worked on this order";
  const std::string phase = text_of(entry, "phase");
  if (!member || phase.empty() || phase == "closed")
    return "removed";
  if (status == "paused")
    return "on this order, paused";
  if (phase == "waiting")
    return "waiting for the next roll";
  return text_of(entry, "counter_source") == "roll"
             ? "counting from roll counters"
             : "counting";
}

// Here m is the display name, not the node id. The kinds and reasons are matched as exact strings:
// an unlisted reason falls back to the short removal sentence, and an unlisted kind still gets a
// neutral line, so no event drops out of the table.
std::string event_text(const json &e, const std::string &m) {
  const std::string kind = text_of(e, "kind");
  const std::string reason = text_of(e, "reason");
  if (kind == "created")
    return "Order made";
  if (kind == "updated")
    return "Order details changed";
  if (kind == "sample_changed")
    return "The weighed roll was corrected";
  if (kind == "machine_added")
    return m + " put on this order";
  if (kind == "machine_removed") {
    if (reason == "on another order when resumed")
      return m + " taken off this order — it was on another order when this "
                 "one started again";
    if (reason == "gateway wiped")
      return m + " taken off this order — its gateway was removed from the "
                 "factory";
    if (reason == "machine detached")
      return m + " taken off this order — it was removed from the factory";
    return m + " taken off this order";
  }
  if (kind == "planned_rpm_changed")
    return "Planned speed changed for " + m;
  if (kind == "paused")
    return "Order paused";
  if (kind == "resumed") {
    // Counts the machines left behind by the restart: 1 gives "1 machine stayed off, on another
    // order now", 3 gives "3 machines stayed off, on other orders now", and 0 or a missing count
    // gives the plain sentence.
    const auto n = e.value("not_brought_back", 0LL);
    if (n <= 0)
      return "Order started again";
    return "Order started again — " + std::to_string(n) +
           (n == 1 ? " machine" : " machines") + " stayed off, on " +
           (n == 1 ? "another order" : "other orders") + " now";
  }
  if (kind == "completed")
    return "Order marked finished";
  if (kind == "cancelled")
    return "Order cancelled";
  if (kind == "segment_started")
    return m + " started counting";
  if (kind == "counter_source_changed")
    return m + " changed how it counts";
  if (kind == "machine_moved")
    return m + " moved to another order";
  if (kind == "alerts_changed")
    return "Alert settings changed";
  if (kind == "counter_replaced")
    return m + "'s panel counter was replaced or reset";
  return "Something changed on this order";
}

// An event with no author and one made by the system read alike; other names are shown as stored.
std::string actor_text(const std::string &by) {
  if (by.empty() || by == "engine" || by == "Zuvo system")
    return "automatically";
  return by;
}

} // namespace

// The order document gives the details and the list of machines, progress/current gives the
// computed figures, and the rolls and events collections fill the last two tables. Nothing is
// computed from the roll rows, so the totals and the table come from separate documents.
ReportDocument build_order_summary(const ReportScope &scope,
                                   const ReportSources &sources) {
  const std::string path = "factory_configs/" + scope.factory_id + "/orders/" +
                           scope.filters.value("order_id", std::string());
  const json order = plain(sources.store, path);
  const json progress = plain(sources.store, path + "/progress/current");
  const std::string unit = text_of(order, "unit");
  // The progress target wins; the order's own is used only while the progress has none.
  const auto target = number_at(progress, "target_g")
                          ? number_at(progress, "target_g")
                          : number_at(order, "target_g");
  const bool closed = text_of(order, "status") == "completed" ||
                      text_of(order, "status") == "cancelled";
  // A finished order shows its final weight: the weighed one when typed.
  std::optional<double> made = number_at(progress, "produced_g");
  // First the final weighing, then the weight noted at completion, then the running figure. With
  // 498000 g weighed and 501500 g noted, Made shows 498.0 kg, and the percentage below follows it.
  if (closed) {
    if (const auto weighed = number_at(order, "final_weighed_g"))
      made = weighed;
    else if (const auto at = number_at(order, "produced_g_at_completion"))
      made = at;
  }
  const auto pct = orders::order_percent(target.value_or(0), made.value_or(0));

  ReportDocument doc = document_header(scope);
  Section details = make_section("Order");
  details.facts.push_back({"Name", Cell::of_text(text_of(order, "name"))});
  details.facts.push_back(
      {"Number", Cell::of_text("#" + order.value("order_no", json(0)).dump())});
  for (const json &row : order.value("fields", json::array()))
    details.facts.push_back(
        {text_of(row, "label"), Cell::of_text(text_of(row, "value"))});
  details.facts.push_back(
      {"Status", Cell::of_text(status_text(order, progress))});
  details.facts.push_back({"Target", Cell::of_text(weight_text(target, unit))});
  details.facts.push_back({"Made", Cell::of_text(weight_text(made, unit))});
  details.facts.push_back(
      {"Still to make",
       Cell::of_text(weight_text(number_at(progress, "remaining_g"), unit))});
  details.facts.push_back({"Progress", percent_or_missing(pct)});
  details.facts.push_back(
      {"Rolls",
       Cell::of_text(
           std::to_string(progress.value("rolls_complete", 0LL)) + " done · " +
           std::to_string(progress.value("rolls_incomplete", 0LL)) +
           " cut short · " +
           std::to_string(progress.value("rolls_needed", 0LL)) + " needed")});
  // Always in kilograms, whatever the order's unit: a 23400 g roll reads "23.4 kg", where tonnes
  // would round it to "0.02 t".
  const auto sample_g = number_at(order, "sample_g");
  details.facts.push_back(
      {"Weighed roll",
       Cell::of_text(weight_text(sample_g, "kg") + " in " +
                     std::to_string(order.value("sample_rev", 0LL)) +
                     " revolutions")});
  details.facts.push_back({"Due", Cell::of_text(due_text(order, progress))});
  details.facts.push_back(
      {"At today's pace",
       estimate(scope, progress, "at_pace_ms",
                closed ? "this order is finished"
                       : "not yet — needs an hour of counting first")});
  details.facts.push_back(
      {"At planned speed",
       estimate(scope, progress, "at_planned_ms",
                closed ? "this order is finished"
                       : "not yet — no planned speed set")});
  // Left out when empty, unlike the other facts, which keep their place with a dash or a sentence.
  if (const std::string notes = text_of(order, "notes"); !notes.empty())
    details.facts.push_back({"Notes", Cell::of_text(notes)});
  doc.sections.push_back(std::move(details));

  Table machines = make_table(
      "Machines",
      {"Machine", "Phase", "Made", "Share", "Rolls", "Planned speed"},
      "No machine is on this order.", false, "Machines");
  const json figures = progress.value("machines", json::object());
  const json on_order = order.value("machines", json::object());
  // Rows follow the order's own machine list, with figures looked up by node. A machine taken off
  // stays in the table while its entry remains, so the weight it made is still shown. Without
  // figures it gets a dash for the weight and 0 rolls.
  for (const auto &[node, m] : on_order.items()) {
    const json entry = figures.value(node, json::object());
    // A planned speed of 0 or less is shown as missing, not as a speed.
    const auto rpm = number_at(m, "planned_rpm");
    machines.rows.push_back(
        {Cell::of_text(machine_name(scope, node)),
         Cell::of_text(phase_text(order, entry, m.value("member", false))),
         Cell::of_text(weight_text(number_at(entry, "produced_g"), unit)),
         percent_or_missing(number_at(entry, "share_pct"), 0),
         Cell::count(entry.value("rolls_complete", 0LL)),
         rpm && *rpm > 0 ? Cell::number(*rpm, 1) : Cell::missing()});
  }
  doc.sections.push_back(make_section("Machines", std::move(machines)));

  Table rolls =
      make_table("Rolls", {"Time", "Machine", "Kind", "Weight"},
                 "No roll has finished on this order yet.", true, "Rolls");
  for (const json &r : by_time(sources.store, path + "/rolls")) {
    // A weighed roll shows its real weight; a missing or zero weighing falls back to the estimate.
    const auto weighed = number_at(r, "weighed_g");
    rolls.rows.push_back(
        {local_time(scope, r.value("ts_ms", 0LL)),
         Cell::of_text(machine_name(scope, text_of(r, "slave_uid"))),
         Cell::of_text(text_of(r, "type") == "completed" ? "Full roll"
                                                         : "Cut short"),
         Cell::of_text(weight_text(
             weighed && *weighed > 0 ? weighed : number_at(r, "est_g"),
             unit))});
  }
  doc.sections.push_back(make_section("Rolls", std::move(rolls)));

  Table activity =
      make_table("Activity", {"Time", "What happened", "By"},
                 "Nothing has happened on this order yet.", true, "Activity");
  // The name is looked up before the kind is known. Events about the whole order have no use for
  // it, and event_text ignores it there.
  for (const json &e : by_time(sources.store, path + "/events"))
    activity.rows.push_back(
        {local_time(scope, e.value("ts_ms", 0LL)),
         Cell::of_text(
             event_text(e, machine_name(scope, text_of(e, "slave_uid")))),
         Cell::of_text(actor_text(text_of(e, "by")))});
  doc.sections.push_back(make_section("Activity", std::move(activity)));
  return doc;
}

} // namespace lc::reports
