// Starts the simulated factory inside zuvo-localcloud (unless --no-sim) and
// offers the developer and the tests a scenario endpoint under /_local/.
#include "sim/module.hpp"

#include <nlohmann/json.hpp>

#include "common/json_input.hpp"
#include "common/log.hpp"
#include "livedb/tree.hpp"
#include "server/services.hpp"
#include "sim/civil_time.hpp"
#include "sim/fault_bits.hpp"
#include "sim/sim_runner.hpp"
#include "sim/store_sink.hpp"
#include "store/store.hpp"
#include "docstore/values.hpp"

namespace lc::sim {
namespace {

using nlohmann::json;
using server::Incoming;
using server::json_response;
using server::Match;
using server::http::status;

std::string shiftConfigPath(const std::string &factoryId) {
  return "factory_configs/" + factoryId + "/shift_config/current";
}

class SimModule : public server::ModuleInstance {
public:
  explicit SimModule(server::Services &s)
      : services_(s), history_(sharedHistory(s.data.root().string())),
        sink_(s.store, s.live, *history_), spec_(parseFactorySpec(s.factory)) {
    s.router.add(
        Match::exact("/_local/sim/scenario", {server::http::verb::post}),
        [this](const Incoming &in) { return scenario(in); });
    s.router.add(Match::exact("/_local/sim/status", {server::http::verb::get}),
                 [this](const Incoming &in) { return statusOf(in); });
    if (!s.options.simulate)
      return;
    RunnerOptions options;
    options.timeScale = s.clock.time_scale();
    options.wallClockMs = [&clock = s.clock] { return clock.now_ms(); };
    runner_ = std::make_unique<SimRunner>(spec_, sink_, *history_, options);
    readTimetable();
    sink_.setEventMirrorFrom(s.clock.now_ms() - 2 * kDayMs);
    const BackfillReport r = runner_->prepare();
    log::info("sim", "The simulated factory is running.",
              {{"machines", machineCount()},
               {"backfill_from", format_rfc3339(r.fromMs)},
               {"backfill_seconds", r.seconds},
               {"time_scale", options.timeScale}});
    const std::string watched = shiftConfigPath(spec_.id);
    shiftWatch_ = s.store.subscribe_documents(
        [this, watched](const store::DocumentCommit &c) {
          for (const auto &ch : c.changes)
            if (ch.path == watched)
              runner_->setShiftTimetable(timetableOf(ch.after.get()));
        });
    runner_->startThread();
  }

  ~SimModule() override {
    if (runner_)
      runner_->stop();
  }

private:
  std::size_t machineCount() const {
    std::size_t n = 0;
    for (const auto &g : spec_.gateways)
      n += g.machines.size();
    return n;
  }

  static ShiftTimetable timetableOf(const store::Document *doc) {
    return parseShiftTimetable(doc ? docstore::plainFromFields(doc->fields)
                                   : json::object());
  }

  void readTimetable() {
    const auto doc = services_.store.get_document(shiftConfigPath(spec_.id));
    runner_->setShiftTimetable(timetableOf(doc ? &*doc : nullptr));
  }

  static server::Response refuse(status code, const std::string &sentence) {
    return json_response(code, {{"ok", false}, {"error", sentence}});
  }

  server::Response scenario(const Incoming &in) {
    if (!server::is_local_admin(services_, in))
      return refuse(status::forbidden,
                    "This endpoint needs the local admin key.");
    if (!runner_)
      return refuse(
          status::conflict,
          "The simulator is off (the local cloud was started with --no-sim).");
    const json body = lc::parse_json(in.body());
    if (!body.is_object() || !body.contains("scenario") ||
        !body["scenario"].is_string())
      return refuse(
          status::bad_request,
          "Give the scenario by name, for example {\"scenario\": \"fault\"}.");
    const auto s = parseScenario(body["scenario"].get<std::string>());
    if (!s)
      return refuse(status::bad_request,
                    "There is no scenario called " +
                        body["scenario"].get<std::string>() + ".");
    ScenarioRequest r;
    r.scenario = *s;
    r.gateway = body.value("gateway_uid", "");
    r.node = body.value("node_id", "");
    r.via = body.value("via", "");
    const json duration = body.value("duration_ms", json(0));
    r.durationMs = duration.is_number() ? duration.get<std::int64_t>() : 0;
    if (r.durationMs < 0)
      return refuse(status::bad_request, "The duration cannot be negative.");
    if (body.contains("fault") && body["fault"].is_string()) {
      const auto *m = findMachine(r.gateway, r.node);
      const auto bit =
          faultBitForKey(body["fault"].get<std::string>(), m && m->dspc);
      if (!bit)
        return refuse(status::bad_request,
                      "There is no fault called " +
                          body["fault"].get<std::string>() + ".");
      r.faultBit = *bit;
    } else if (body.contains("fault_bit") &&
               body["fault_bit"].is_number_integer()) {
      r.faultBit = body["fault_bit"].get<int>();
    }
    const std::string problem = runner_->applyScenario(r);
    if (!problem.empty())
      return refuse(status::bad_request, problem);
    return json_response(status::ok,
                         {{"ok", true}, {"sim_now_ms", runner_->simNow()}});
  }

  server::Response statusOf(const Incoming &in) {
    if (!server::is_local_admin(services_, in))
      return refuse(status::forbidden,
                    "This endpoint needs the local admin key.");
    json out = {{"ok", true}, {"running", runner_ != nullptr}};
    if (runner_) {
      runner_->inspect([&](const Simulator &sim) {
        out["sim_now_ms"] = sim.now();
        out["gateways"] = json::array();
        for (const auto &g : sim.spec().gateways)
          out["gateways"].push_back({{"id", g.id},
                                     {"revision", sim.revision(g.id)},
                                     {"silent", sim.gatewaySilent(g.id)}});
      });
    }
    return json_response(status::ok, out);
  }

  const MachineIdentity *findMachine(const std::string &gateway,
                                     const std::string &node) const {
    for (const auto &g : spec_.gateways)
      for (const auto &m : g.machines)
        if (g.id == gateway && m.node == node)
          return &m;
    return nullptr;
  }

  server::Services &services_;
  std::shared_ptr<HistoryDb> history_;
  StoreSink sink_;
  FactorySpec spec_;
  std::unique_ptr<SimRunner> runner_;
  Subscription shiftWatch_;
};

} // namespace

std::unique_ptr<server::ModuleInstance> start_module(server::Services &s) {
  return std::make_unique<SimModule>(s);
}
} // namespace lc::sim
