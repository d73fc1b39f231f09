// The demo factory's maintenance: reminders at different distances from the
// first hall's counters (one due, one add-on due within about two hours), a
// part with three rows and a service log with entries.
#include <algorithm>

#include "common/clock.hpp"
#include "docstore/values.hpp"
#include "functions/maintenance.hpp"
#include "store/store.hpp"

namespace lc::functions {
using nlohmann::json;

namespace {

// One machine of the first gateway, joined from two sources: its node id comes from the factory's
// configuration, its counter and speed from the uploaded record.
struct DemoMachine {
  std::string node;
  std::int64_t total = 0;
  double rpm = 0;
};

// Walks the configured machines rather than the record's, so a machine the record doesn't mention
// still gets a row, with total 0 and speed 0. The result runs from fastest to slowest, and the
// seeding takes its first three rows.
std::vector<DemoMachine> running_order(const json &gateway,
                                       const json &record) {
  std::vector<DemoMachine> out;
  for (const json &m : gateway.value("machines", json::array())) {
    const std::string node = m.value("node_id", "");
    const json slave =
        record.value("slaves", json::object()).value(node, json::object());
    const json machine = slave.value("machine", json::object());
    out.push_back({node, live_total_counter(record, node).value_or(0),
                   machine.value("speed1", 0.0)});
  }
  // A stable sort keeps machines of equal speed in configured order, so a hall standing still,
  // with every speed 0, still gives a predictable first three.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto &a, const auto &b) { return a.rpm > b.rpm; });
  return out;
}

// Builds an armed reminder with push off. The firing compares only `target_total` with the
// counter; `threshold` is stored beside it. Absolute reminders here pass the same number for both,
// while add-ons pass an interval as the threshold and a counter value as the target.
json reminder(const std::string &gateway, const DemoMachine &m,
              const std::string &name, const std::string &mode,
              std::int64_t threshold, std::int64_t target,
              const std::string &now) {
  return {{"name", name},
          {"mode", mode},
          {"threshold", threshold},
          {"target_total", target},
          {"status", "armed"},
          {"due_at", ""},
          {"acknowledged_at", ""},
          {"push_enabled", false},
          {"machine_key", gateway + "_" + m.node},
          {"node_id", m.node},
          {"gateway_uid", gateway},
          {"updated_at", now}};
}

} // namespace

// The answer tells the caller whether to stop trying: false leaves seeding switched on for a later
// record, true ends it.
bool seed_demo_maintenance(server::Services &s, const std::string &gateway,
                           const json &record) {
  const json &gateways = s.factory.value("gateways", json::array());
  if (gateways.empty() || gateways[0].value("id", "") != gateway)
    return false;
  const std::vector<DemoMachine> machines = running_order(gateways[0], record);
  // Three different machines are needed below. With fewer, nothing is written, yet the answer is
  // true so that later uploads don't repeat the attempt.
  if (machines.size() < 3)
    return true;
  const std::string factory =
      s.factory.value("factory", json::object()).value("id", "");
  const std::string base = "factory_configs/" + factory;
  const std::string now = format_rfc3339(s.clock.now_ms());
  const DemoMachine &fast = machines[0], &second = machines[1],
                    &third = machines[2];
  // About ninety minutes of the fastest machine's speed now.
  const auto soon =
      static_cast<std::int64_t>(std::max(fast.rpm, 15.0) * 60 * 1.5);
  const std::string key = gateway + "_" + fast.node;

  s.store.write_documents([&](store::DocumentBatch &b) {
    // The service log doubles as the marker. It is looked up and written in the same batch as the
    // reminders and the part, so finding it means there is nothing to add.
    const std::string marker = base + "/service_logs/" + key;
    if (b.get(marker))
      return;
    auto add = [&](const std::string &id, const json &fields) {
      b.set(base + "/maintenance_alerts/" + id,
            docstore::fields_from_plain(fields));
    };
    // The target lies 2000 turns back, so a total of 50000 gives 48000. A total of 1500 would give
    // -500 and is raised to 1.
    json due = reminder(gateway, second, "Needle check", "absolute",
                        std::max<std::int64_t>(second.total - 2000, 1),
                        std::max<std::int64_t>(second.total - 2000, 1), now);
    // Already due, with a due time forty minutes ago, so the firing has nothing to do for this
    // one.
    due["status"] = "due";
    due["due_at"] = format_rfc3339(s.clock.now_ms() - 40 * 60 * 1000);
    add("demo-needle-check", due);
    add("demo-oil", reminder(gateway, fast, "Oil the cylinder", "addon", 50000,
                             fast.total + soon, now));
    // With 150000 turns left of an interval of 200000, the belt looks as if 50000 had been run
    // since it was last tightened.
    add("demo-belt", reminder(gateway, second, "Belt tension", "addon", 200000,
                              second.total + 150000, now));
    add("demo-service",
        reminder(gateway, third, "Yearly service", "absolute",
                 third.total + 900000, third.total + 900000, now));
    // The values are tied to their columns by the ids `col_0` to `col_2`, not by position, so an
    // id changed in one list must change in the other.
    b.set(base + "/machine_parts/demo-cylinder",
          docstore::fields_from_plain(
              {{"title", "Cylinder"},
               {"columns",
                {{{"id", "col_0"}, {"label", "Supplier"}},
                 {{"id", "col_1"}, {"label", "Price"}},
                 {{"id", "col_2"}, {"label", "Warranty"}}}},
               {"values",
                {{"col_0", "Mayer Parts Ltd."},
                 {"col_1", "₹ 84,000"},
                 {"col_2", "Until March 2028"}}},
               {"machine_key", key},
               {"gateway_uid", gateway},
               {"node_id", fast.node},
               {"updated_at", now}}));
    // A log row keyed by the same column ids as the log's `columns` below.
    auto entry = [](const char *id, const char *what, const char *when,
                    const char *who) {
      return json{
          {"id", id},
          {"values", {{"col_0", what}, {"col_1", when}, {"col_2", who}}}};
    };
    b.set(marker,
          docstore::fields_from_plain(
              {{"columns",
                {{{"id", "col_0"}, {"label", "What was done"}},
                 {{"id", "col_1"}, {"label", "Date"}},
                 {{"id", "col_2"}, {"label", "Who"}}}},
               {"rows",
                {entry("r1", "Needles replaced, feeder 3", "2 Nov", "Ravi"),
                 entry("r2", "Cylinder oiled", "20 Nov", "Asha"),
                 entry("r3", "Take-down belt tightened", "9 Dec", "Ravi")}},
               {"updated_at", now},
               {"machine_key", key},
               {"gateway_uid", gateway},
               {"node_id", fast.node}}));
  });
  return true;
}

} // namespace lc::functions
