// The demo's orders, made through the same actions the page sends, dated in
// the simulated past so that the engine counts them from the history on its
// first pass.
#include <algorithm>
#include <vector>

#include "common/civil_time.hpp"
#include "common/time_zone.hpp"
#include "factory/shift_calendar.hpp"
#include "functions/order_actions.hpp"
#include "store/store.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;

struct Panel {
  std::string gateway, node;
};

// `count` machines from the `from`th on, starting again at the first in a
// factory with fewer.
json machines_of(const std::vector<Panel> &panels, std::size_t from,
                 std::size_t count, double planned_rpm) {
  json out = json::array();
  // The count is capped at the number of panels, so no machine appears twice. With 6 panels,
  // starting at 4 and asking for 4 gives indexes 4, 5, 0 and 1; with 3 panels, asking for 4 gives
  // 3.
  for (std::size_t i = 0; i < std::min(count, panels.size()); ++i) {
    const Panel &p = panels[(from + i) % panels.size()];
    out.push_back({{"gateway_uid", p.gateway},
                   {"slave_uid", p.node},
                   {"mode", "now"},
                   {"planned_rpm", planned_rpm},
                   {"sample", nullptr}});
  }
  return out;
}

} // namespace

void seed_demo_orders(store::Store &store, const json &factory_file,
                      const std::string &by, std::int64_t now_ms) {
  const std::string factory = factory_file.at("factory").at("id");
  if (store.get_document("factory_configs/" + factory + "/orders_meta/counter"))
    return; // the data folder has had orders: the demo's or the user's own
  std::vector<Panel> panels;
  // File order is kept, so the start indexes used below pick the same machines for the same file.
  // A gateway without a machines list adds none, but a missing id throws.
  for (const json &g : factory_file.at("gateways"))
    for (const json &m : g.value("machines", json::array()))
      panels.push_back({g.at("id"), m.at("node_id")});
  if (panels.empty())
    return;
  // Both a missing time zone and a name that cannot be loaded end up as UTC.
  const auto zone =
      TimeZone::load(factory_file.at("factory").value("timezone", "UTC"))
          .value_or(TimeZone::utc());
  // Counts from today in the factory's zone: day(-5) is five days ago and day(4) is four days
  // ahead.
  const auto day = [&](int days) {
    return day_key(factory::zoned_date(zone, now_ms + days * kDayMs));
  };
  // Each action is a write of its own, dated ago_ms before now. A larger number is therefore
  // earlier, and the steps of an order must be called with falling numbers.
  const auto act = [&](std::int64_t ago_ms, const std::string &action,
                       json input) {
    json answer;
    store.write_documents([&](store::DocumentBatch &b) {
      answer =
          apply_order_action(b, factory, by, now_ms - ago_ms, action, input);
    });
    return answer;
  };
  // Returns the id of the new order, which the later actions need. The sample of 24.5 kg in 1200
  // revolutions comes to about 20.4 g per revolution.
  const auto order = [&](std::int64_t ago_ms, const std::string &name,
                         const std::string &customer, double target_kg,
                         json due) -> std::string {
    return act(
        ago_ms, "create",
        {{"name", name},
         {"fields",
          {{{"label", "Customer Name"}, {"value", customer}},
           {{"label", "Fabric"}, {"value", name}}}},
         {"target", {{"value", target_kg}, {"unit", "kg"}}},
         {"sample",
          {{"weight_value", 24.5}, {"unit", "kg"}, {"revolutions", 1200}}},
         {"due_date", due},
         {"notes", ""}})["order_id"];
  };
  constexpr std::int64_t kDay = kDayMs, kHour = kHourMs;

  const std::string done =
      order(12 * kDay, "Grey fleece", "Rao Garments", 400, day(-5));
  act(12 * kDay - kHour, "assignMachines",
      {{"order_id", done}, {"machines", machines_of(panels, 6, 2, 24)}});
  // Eight hours after the machines were assigned. The final weight is in grams: 402.6 kg against a
  // target of 400 kg.
  act(12 * kDay - 9 * kHour, "complete",
      {{"order_id", done}, {"final_weighed_g", 402'600}});

  const std::string paused =
      order(6 * kDay, "White rib", "Sharma Exports", 1500, day(12));
  act(6 * kDay - kHour, "assignMachines",
      {{"order_id", paused}, {"machines", machines_of(panels, 4, 2, 22)}});
  // Paused two days before the next order gets its machines. With eight or more panels the three
  // orders use separate machines; in a smaller factory the indexes wrap and they may share some,
  // but by then this order is paused and the first one complete.
  act(5 * kDay, "pause", {{"order_id", paused}});

  const std::string counting = order(3 * kDay + kHour, "Navy single jersey",
                                     "Mehta Knits", 12000, day(4));
  // Neither paused nor completed, so this is the order left running.
  act(3 * kDay, "assignMachines",
      {{"order_id", counting}, {"machines", machines_of(panels, 0, 4, 25)}});
}

} // namespace lc::functions
