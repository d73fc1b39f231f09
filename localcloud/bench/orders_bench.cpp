// Reports what the orders engine costs on the generated 20 x 40 factory: 50
// open orders of 16 machines each (every machine counting), one engine pass
// per simulated minute over two hours across midnight, and one pass that
// catches up on an hour missed. The gateways upload through the store as the
// server's simulator writes them, every upload on its own, and the maintenance
// firing looks at each against two reminders a machine: a minute's figure is
// the engine's pass with the firings of that minute. The goal is under 5 ms a
// simulated minute. It only reports; nothing here fails a build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "auth/identity.hpp"
#include "common/civil_time.hpp"
#include "common/clock.hpp"
#include "common/crypto.hpp"
#include "common/data_folder.hpp"
#include "docstore/values.hpp"
#include "functions/maintenance.hpp"
#include "functions/order_actions.hpp"
#include "history/history_db.hpp"
#include "history/store_sink.hpp"
#include "livedb/tree.hpp"
#include "orders/order_engine.hpp"
#include "sim/simulator.hpp"
#include "store/store.hpp"

using namespace lc;
using namespace lc::factory;
using namespace lc::history;
using namespace lc::sim;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::int64_t kNow = 1797289200000; // 2026-12-14T23:00:00Z
constexpr int kOrders = 50;
// The server's simulator writes each gateway's upload on its own.
constexpr std::int64_t kUploadMs = 5000;

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now() - t0)
      .count();
}

// The thread's own processor time: on a busy machine the wall clock also
// counts the time other programs had the processor.
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 +
         static_cast<double>(t.tv_nsec) / 1e6;
}

void print_passes(const char *what, const char *clock,
                  std::vector<double> passes, std::size_t machines) {
  std::sort(passes.begin(), passes.end());
  double sum = 0;
  for (double p : passes)
    sum += p;
  std::printf("%s: %d orders, %zu machines, %zu passes, %s: mean %.2f ms, "
              "median %.2f ms, p95 %.2f ms, max %.2f ms a simulated minute "
              "(goal: under 5 ms)\n",
              what, kOrders, machines, passes.size(), clock,
              sum / static_cast<double>(passes.size()),
              passes[passes.size() / 2], passes[passes.size() * 95 / 100],
              passes.back());
}

// Two reminders a machine, far off: every upload is looked at, none fires.
void add_reminders(lc::store::Store &store, const FactorySpec &spec) {
  store.write_documents([&](lc::store::DocumentBatch &b) {
    int n = 0;
    for (const GatewaySpec &g : spec.gateways)
      for (const MachineIdentity &m : g.machines)
        for (const char *mode : {"absolute", "addon"})
          b.set(lc::functions::maintenance_alerts_path(spec.id) + "/r" +
                    std::to_string(++n),
                lc::docstore::fields_from_plain(
                    {{"name", "Needles"},
                     {"mode", mode},
                     {"threshold", 1'000'000'000},
                     {"target_total", 2'000'000'000},
                     {"status", "armed"},
                     {"push_enabled", false},
                     {"machine_key", g.id + "_" + m.node},
                     {"node_id", m.node},
                     {"gateway_uid", g.id}}));
  });
}

// The firings a minute's uploads asked for, run as the server's strand runs
// them.
struct QueuedFirings {
  std::vector<std::function<void()>> jobs;
  double run() {
    const double c0 = cpu_ms();
    for (std::size_t i = 0; i < jobs.size(); ++i)
      jobs[i]();
    jobs.clear();
    return cpu_ms() - c0;
  }
};

void act(lc::store::Store &store, const std::string &factory,
         const std::string &action, const json &input) {
  store.write_documents([&](lc::store::DocumentBatch &b) {
    lc::functions::apply_order_action(b, factory, "bench@example.com", kNow,
                                      action, input);
  });
}

} // namespace

// The number of simulated minutes may be given (default 120).
int main(int argc, char **argv) {
  const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
  const FactorySpec spec = generated_factory(20, 40);
  const fs::path dir = fs::temp_directory_path() / "lc_orders_bench";
  fs::remove_all(dir);
  lc::crypto::init();
  const lc::DataFolder data = lc::DataFolder::open(dir);
  lc::Clock clock;
  lc::Options options;
  lc::store::Store store(data.database_path(), clock);
  lc::livedb::Tree live(store, clock);
  lc::auth::Users users(store);
  lc::auth::Identity identity(users, clock, data.token_key());
  lc::server::Router router;
  boost::asio::io_context io;
  const json no_factory = json::object();
  lc::server::Services services{options,  data,   clock, store,     live,
                                identity, router, io,    no_factory};
  add_reminders(store, spec);
  QueuedFirings firings;
  lc::functions::MaintenanceFiring firing(
      services, false, [&](std::function<void()> job) {
        firings.jobs.push_back(std::move(job));
      });

  HistoryDb history((dir / "history.sqlite").string());
  StoreSink sink(store, live, history);
  sink.set_event_mirror_from(kNow);
  Simulator sim(spec, sink);
  sim.start(kNow - 2 * kHourMs);
  sim.backfill(kNow);
  firings.run();

  std::vector<std::pair<std::string, std::string>> panels;
  for (const GatewaySpec &g : spec.gateways)
    for (const MachineIdentity &m : g.machines)
      panels.emplace_back(g.id, m.node);
  const std::size_t per_order = panels.size() / kOrders;
  for (int o = 0; o < kOrders; ++o) {
    json created;
    store.write_documents([&](lc::store::DocumentBatch &b) {
      created = lc::functions::apply_order_action(
          b, spec.id, "bench@example.com", kNow, "create",
          {{"name", "Order " + std::to_string(o + 1)},
           {"target", {{"value", 50}, {"unit", "ton"}}},
           {"sample",
            {{"weight_value", 24.5}, {"unit", "kg"}, {"revolutions", 1200}}},
           {"due_date", "2026-12-31"}});
    });
    json machines = json::array();
    for (std::size_t i = o * per_order; i < (o + 1) * per_order; ++i)
      machines.push_back({{"gateway_uid", panels[i].first},
                          {"slave_uid", panels[i].second},
                          {"mode", i % 2 ? "now" : "next_roll"},
                          {"planned_rpm", 25}});
    act(store, spec.id, "assignMachines",
        {{"order_id", created["order_id"]}, {"machines", machines}});
  }

  lc::orders::OrderEngine engine(store, history, spec);
  engine.advance(kNow);
  std::vector<double> wall, cpu, with_firing;
  std::int64_t t = kNow;
  for (int minute = 0; minute < minutes; ++minute) {
    double firing_ms = 0;
    for (const std::int64_t upload_end = t + kMinuteMs; t < upload_end;) {
      t += kUploadMs;
      sink.begin_bulk();
      sim.advance_to(t);
      sink.end_bulk();
      firing_ms += firings.run();
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpu_ms();
    engine.advance(t);
    cpu.push_back(cpu_ms() - c0);
    wall.push_back(ms_since(t0));
    with_firing.push_back(cpu.back() + firing_ms);
  }
  const std::size_t machines = per_order * kOrders;
  print_passes("engine", "wall clock", wall, machines);
  print_passes("engine", "processor time", cpu, machines);
  print_passes("engine and maintenance firing", "processor time", with_firing,
               machines);

  // An hour while the local cloud was down, caught up in one pass.
  sink.begin_bulk();
  sim.advance_to(t + kHourMs);
  sink.end_bulk();
  firings.run();
  const auto t0 = std::chrono::steady_clock::now();
  lc::orders::OrderEngine restarted(store, history, spec);
  restarted.advance(t + kHourMs);
  std::printf("catching up on an hour missed: %.1f ms\n", ms_since(t0));
  fs::remove_all(dir);
  return 0;
}
