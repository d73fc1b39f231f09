// Starts the simulated factory inside zuvo-localcloud (unless --no-sim), with
// the orders counted from it after every step, and offers the developer and the
// tests a scenario endpoint under /_local/.
#include "sim/module.hpp"

#include <nlohmann/json.hpp>

#include "common/civil_time.hpp"
#include "common/json_input.hpp"
#include "common/log.hpp"
#include "docstore/values.hpp"
#include "history/fault_bits.hpp"
#include "history/store_sink.hpp"
#include "livedb/tree.hpp"
#include "orders/order_engine.hpp"
#include "server/services.hpp"
#include "sim/gateway_health.hpp"
#include "sim/sim_runner.hpp"
#include "store/store.hpp"
#include "stories/story_writer.hpp"

namespace lc::sim {
namespace {

using nlohmann::json;
using server::Incoming;
using server::json_response;
using server::Match;
using server::http::status;

std::string shift_config_path(const std::string &factory_id) {
  return "factory_configs/" + factory_id + "/shift_config/current";
}

// The endpoints are registered whether or not the simulation runs, while runner_, orders_ and
// stories_ exist only when it does, so a handler that uses them must check the pointer first.
// Handlers and callbacks capture this, which ties them to the module's lifetime.
class SimModule : public server::ModuleInstance {
public:
  explicit SimModule(server::Services &s)
      : services_(s), history_(history::shared_history(s.data.root().string())),
        sink_(s.store, s.live, *history_),
        spec_(factory::parse_factory_spec(s.factory)) {
    s.router.add(
        Match::exact("/_local/sim/scenario", {server::http::verb::post}),
        [this](const Incoming &in) { return scenario(in); });
    s.router.add(Match::exact("/_local/sim/status", {server::http::verb::get}),
                 [this](const Incoming &in) { return status_of(in); });
    s.router.add(
        Match::exact("/_local/sim/advance", {server::http::verb::post}),
        [this](const Incoming &in) { return advance(in); });
    s.router.add(
        Match::exact("/_local/stories/build", {server::http::verb::post}),
        [this](const Incoming &in) { return build_story(in); });
    if (!s.options.simulate)
      return;
    RunnerOptions options;
    options.time_scale = s.clock.time_scale();
    options.wall_clock_ms = [&clock = s.clock] { return clock.now_ms(); };
    const std::int64_t now = s.clock.now_ms();
    // The backfill reaches from the course origin, worked out in the factory's time zone, up to
    // now; a zone that cannot be loaded falls back to UTC.
    options.backfill_ms =
        now -
        course_origin(TimeZone::load(spec_.timezone).value_or(TimeZone::utc()),
                      now);
    orders_ = std::make_unique<orders::OrderEngine>(s.store, *history_, spec_);
    stories_ = std::make_unique<stories::StoryWriter>(
        reports::ReportSources{*history_, s.store, s.live, s.factory}, spec_.id,
        story_machines());
    // Orders are counted before the stories for the same moment. Both objects must exist before
    // the runner can call this.
    options.after_advance = [this](std::int64_t now) {
      orders_->advance(now);
      stories_->after_advance(now);
    };
    runner_ = std::make_unique<SimRunner>(spec_, sink_, *history_, options);
    // The timetable has to be in place before prepare(), or the backfilled shifts would be counted
    // without it.
    read_timetable();
    bring_gateway_health_in_step();
    // Set before prepare(), because the backfill writes through this sink; the limit lies two days
    // before now.
    sink_.set_event_mirror_from(s.clock.now_ms() - 2 * kDayMs);
    const BackfillReport r = runner_->prepare();
    // Needs the report, so the clock can follow the factory only after the backfill.
    s.clock.follow_factory(r.to_ms, r.sim_ms);
    log::info("sim", "The simulated factory is running.",
              {{"machines", machine_count()},
               {"backfill_from", format_rfc3339(r.from_ms)},
               {"backfill_seconds", r.seconds},
               {"time_scale", options.time_scale}});
    const std::string watched = shift_config_path(spec_.id);
    // Looks through each commit for the one timetable document, so that an edit reaches the
    // running factory without a restart. The path is copied into the callback, as the local goes
    // away with the constructor.
    shift_watch_ = s.store.subscribe_documents(
        [this, watched](const store::DocumentCommit &c) {
          for (const auto &ch : c.changes)
            if (ch.path == watched)
              runner_->set_shift_timetable(timetableOf(ch.after.get()));
        });
    // Both threads start last, when the backfill is done and the objects they use are complete.
    stories_->start_thread();
    runner_->start_thread();
  }

  ~SimModule() override {
    // The runner stops first, since its steps call into orders_ and stories_; both pointers are
    // null when the simulation is off.
    if (runner_)
      runner_->stop();
    if (stories_)
      stories_->stop();
  }

private:
  std::size_t machine_count() const {
    std::size_t n = 0;
    for (const auto &g : spec_.gateways)
      n += g.machines.size();
    return n;
  }

  // A missing document, passed as null, is parsed like an empty object, so the parser alone
  // decides what applies then.
  static factory::ShiftTimetable timetableOf(const store::Document *doc) {
    return factory::parse_shift_timetable(
        doc ? docstore::plain_from_fields(doc->fields()) : json::object());
  }

  // A data folder made before a gateway's firmware or network changed in the
  // factory file still answers what the gateways report now.
  void bring_gateway_health_in_step() {
    // One batch covers the gateways. A gateway without a document is skipped rather than given
    // one, and a document is written only when health_in_step() returns fields.
    services_.store.write_documents([this](store::DocumentBatch &batch) {
      for (const auto &g : spec_.gateways) {
        const std::string path =
            "factory_configs/" + spec_.id + "/gateways/" + g.id;
        const auto doc = batch.get(path);
        if (!doc)
          continue;
        if (auto fields = health_in_step(doc->fields(), g))
          batch.set(path, std::move(*fields));
      }
    });
  }

  void read_timetable() {
    const auto doc = services_.store.get_document(shift_config_path(spec_.id));
    runner_->set_shift_timetable(timetableOf(doc ? &*doc : nullptr));
  }

  static server::Response refuse(status code, const std::string &sentence) {
    return json_response(code, {{"ok", false}, {"error", sentence}});
  }

  // The checks go from access to the simulator to the request, and nothing changes until
  // apply_scenario(), which answers an empty string on success and otherwise the sentence to send
  // back.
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
    const auto s = parse_scenario(body["scenario"].get<std::string>());
    if (!s)
      return refuse(status::bad_request,
                    "There is no scenario called " +
                        body["scenario"].get<std::string>() + ".");
    ScenarioRequest r;
    r.scenario = *s;
    r.gateway = body.value("gateway_uid", "");
    r.node = body.value("node_id", "");
    r.via = body.value("via", "");
    // Read as JSON first, so that a value of another type becomes 0 here instead of making a typed
    // value() throw. The duration may have a fraction, which is cut off: 1500.7 becomes 1500.
    const json worker = body.value("worker_id", json(0));
    r.worker_id = worker.is_number_integer() ? worker.get<int>() : 0;
    const json duration = body.value("duration_ms", json(0));
    r.duration_ms = duration.is_number() ? duration.get<std::int64_t>() : 0;
    if (r.duration_ms < 0)
      return refuse(status::bad_request, "The duration cannot be negative.");
    if (body.contains("fault") && body["fault"].is_string()) {
      // The bit a key stands for depends on the panel type, so the machine is looked up first; an
      // unknown machine is treated as one without dspc. A named fault goes before fault_bit.
      const auto *m = find_machine(r.gateway, r.node);
      const auto bit = history::fault_bit_for_key(
          body["fault"].get<std::string>(), m && m->dspc);
      if (!bit)
        return refuse(status::bad_request,
                      "There is no fault called " +
                          body["fault"].get<std::string>() + ".");
      r.fault_bit = *bit;
    } else if (body.contains("fault_bit") &&
               body["fault_bit"].is_number_integer()) {
      r.fault_bit = body["fault_bit"].get<int>();
    }
    const std::string problem = runner_->apply_scenario(r);
    if (!problem.empty())
      return refuse(status::bad_request, problem);
    return json_response(status::ok,
                         {{"ok", true}, {"sim_now_ms", runner_->sim_now()}});
  }

  // Moves the server's clock, and the simulated factory with it, on at once:
  // a suite that moves a page's clock keeps the two in step instead of
  // waiting, and the page's measured server offset stays what it was.
  server::Response advance(const Incoming &in) {
    if (!server::is_local_admin(services_, in))
      return refuse(status::forbidden,
                    "This endpoint needs the local admin key.");
    const json body = lc::parse_json(in.body());
    const json ms = body.is_object() ? body.value("ms", json()) : json();
    // A missing ms, or a body that is not an object, arrives here as null and fails the integer
    // check before a number is read.
    if (!ms.is_number_integer() || ms.get<std::int64_t>() < 1 ||
        ms.get<std::int64_t>() > kDayMs)
      return refuse(status::bad_request,
                    "Give how far to move the clock on as whole milliseconds "
                    "from 1 to 86400000, for example {\"ms\": 30000}.");
    // The clock moves first, since catch_up() brings the factory to the clock's new now. With the
    // simulation off only the clock moves.
    services_.clock.advance_ms(ms.get<std::int64_t>());
    json out = {{"ok", true}, {"now_ms", services_.clock.now_ms()}};
    if (runner_) {
      // Answered once the factory's readings up to the new now are written.
      runner_->catch_up();
      out["sim_now_ms"] = runner_->sim_now();
    }
    return json_response(status::ok, out);
  }

  std::vector<reports::ReportMachine> story_machines() const {
    std::vector<reports::ReportMachine> out;
    for (const auto &g : spec_.gateways)
      for (const auto &m : g.machines)
        out.push_back({g.id, m.node, "", m.name, m.desired_rpm, {}});
    return out;
  }

  // Tells a day's story now, or marks it stale as late figures would.
  server::Response build_story(const Incoming &in) {
    if (!server::is_local_admin(services_, in))
      return refuse(status::forbidden,
                    "This endpoint needs the local admin key.");
    // stories_ and runner_ are created together, so this check also covers the use of runner_
    // below.
    if (!stories_)
      return refuse(
          status::conflict,
          "The simulator is off (the local cloud was started with --no-sim).");
    const json body = lc::parse_json(in.body());
    const json date = body.is_object() ? body.value("date", json()) : json();
    const auto day = date.is_string() ? parse_day_key(date.get<std::string>())
                                      : std::nullopt;
    if (!day)
      return refuse(status::bad_request,
                    "Give the production day as \"YYYY-MM-DD\", for example "
                    "{\"date\": \"2026-12-14\"}.");
    // The day is judged by the factory's own time, which can be behind the server's clock until
    // the runner catches up.
    const std::int64_t now = runner_->sim_now();
    const std::string problem = stories_->refusal(*day, now);
    if (!problem.empty())
      return refuse(status::bad_request, problem);
    // Only the JSON value true asks for the stale mark; 1 or "true" builds the story.
    const bool stale = body.value("stale", json(false)) == json(true);
    return json_response(status::ok,
                         {{"ok", true},
                          {"story", stale ? stories_->mark_stale(*day, now)
                                          : stories_->build(*day, now)}});
  }

  server::Response status_of(const Incoming &in) {
    if (!server::is_local_admin(services_, in))
      return refuse(status::forbidden,
                    "This endpoint needs the local admin key.");
    // With the simulation off the answer ends here, with running as false and no time or gateways.
    json out = {{"ok", true}, {"running", runner_ != nullptr}};
    if (runner_) {
      runner_->inspect([&](const Simulator &sim) {
        out["sim_now_ms"] = sim.now();
        out["gateways"] = json::array();
        for (const auto &g : sim.spec().gateways)
          out["gateways"].push_back({{"id", g.id},
                                     {"revision", sim.revision(g.id)},
                                     {"silent", sim.gateway_silent(g.id)}});
      });
    }
    return json_response(status::ok, out);
  }

  // The pointer leads into spec_ and stays valid while the module lives; null means no such pair
  // of gateway and node.
  const factory::MachineIdentity *find_machine(const std::string &gateway,
                                               const std::string &node) const {
    for (const auto &g : spec_.gateways)
      for (const auto &m : g.machines)
        if (g.id == gateway && m.node == node)
          return &m;
    return nullptr;
  }

  // The order of these members matters: sink_ is built from history_, and destruction runs
  // backwards, so the runner goes before the stories, orders, sink and history it works with.
  server::Services &services_;
  std::shared_ptr<history::HistoryDb> history_;
  history::StoreSink sink_;
  factory::FactorySpec spec_;
  std::unique_ptr<orders::OrderEngine> orders_;
  std::unique_ptr<stories::StoryWriter> stories_;
  std::unique_ptr<SimRunner> runner_;
  // Declared last, so it is destroyed first, while the runner its callback uses is still there.
  Subscription shift_watch_;
};

} // namespace

// With the simulation on, this returns only after the constructor has backfilled the history and
// started the threads, so a long backfill holds up the caller.
std::unique_ptr<server::ModuleInstance> start_module(server::Services &s) {
  return std::make_unique<SimModule>(s);
}
} // namespace lc::sim
