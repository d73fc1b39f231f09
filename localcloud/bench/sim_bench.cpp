// Reports what the simulated factory costs: live CPU at time scale 1 and the
// back-fill, for 20 gateways x 40 machines. It only reports; nothing
// here fails a build.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "common/civil_time.hpp"
#include "common/crypto.hpp"
#include "history/history_db.hpp"
#include "history/memory_sink.hpp"
#include "history/store_sink.hpp"
#include "livedb/tree.hpp"
#include "server/demo_seed.hpp"
#include "server/local_cloud.hpp"
#include "sim/simulator.hpp"
#include "store/store.hpp"

using namespace lc;
using namespace lc::factory;
using namespace lc::history;
using namespace lc::sim;

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts rows and events and keeps documents, like the store would receive
// them.
struct CountingSink : MemorySink {
  CountingSink() : MemorySink(false) { keep_rows = false; }
  void append_event(const EventRecord &) override { ++event_count; }
  std::size_t event_count = 0;
};

struct HistorySink : CountingSink {
  explicit HistorySink(HistoryDb &db) : db(db) {}
  void append_history_row(const MinuteRow &r) override { db.add_minute(r); }
  void append_event(const EventRecord &e) override { db.add_event(e); }
  void begin_bulk() override { db.begin(); }
  void end_bulk() override { db.commit(); }
  HistoryDb &db;
};

constexpr std::int64_t kNow = 1797292800000; // 2026-12-15T00:00:00Z
constexpr std::int64_t kWeeks5 = 35 * kDayMs;

// A SQLite file with its write-ahead log, in MB.
double megabytes(const std::filesystem::path &file) {
  std::uintmax_t bytes = 0;
  for (const auto &p : {file, std::filesystem::path(file.string() + "-wal")})
    if (std::filesystem::exists(p))
      bytes += std::filesystem::file_size(p);
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The factory file as zuvo-localcloud --factory reads it; the generated 20 x 40
// one is written out when none is named.
std::filesystem::path factory_file_or_generated(const std::string &named) {
  if (!named.empty())
    return named;
  const auto file =
      std::filesystem::temp_directory_path() / "lc_sim_bench_factory.json";
  std::ofstream(file) << generated_factory_file(20, 40).dump();
  return file;
}

} // namespace

// Sections: model, history, fresh, live; all of them when none is named. With
// "--factory FILE" the factory of that file (the form zuvo-localcloud --factory
// reads) replaces the generated 20 x 40 one. Only "fresh" runs on the wall
// clock, as the program does; the others end at a fixed day.
int main(int argc, char **argv) {
  std::set<std::string> named;
  std::string factory_file;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--factory" && i + 1 < argc)
      factory_file = argv[++i];
    else
      named.insert(argv[i]);
  }
  auto runs = [&](const char *section) {
    return named.empty() || named.count(section) > 0;
  };
  const std::filesystem::path file = factory_file_or_generated(factory_file);
  nlohmann::json factory;
  FactorySpec spec;
  try {
    factory = lc::server::read_factory_file(file);
    spec = parse_factory_spec(factory);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  std::size_t machines = 0;
  for (const auto &g : spec.gateways)
    machines += g.machines.size();
  std::printf("factory: %zu gateways, %zu machines\n", spec.gateways.size(),
              machines);
  std::fflush(stdout);
  if (runs("model")) {
    CountingSink sink;
    Simulator sim(spec, sink);
    sim.start(kNow - kWeeks5);
    const auto t0 = std::chrono::steady_clock::now();
    sim.backfill(kNow);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
            .count();
    std::printf("back-fill, 5 weeks, model only: %.2f s (%zu minute rows, %zu "
                "events)\n",
                s, sink.row_count, sink.event_count);

    const double c0 = cpu_seconds();
    const std::int64_t live_ms = 10 * kMinuteMs;
    for (std::int64_t t = kNow; t < kNow + live_ms; t += 200)
      sim.advance_to(t + 200);
    const double cpu = cpu_seconds() - c0;
    std::printf("live at time scale 1, model only: %.3f s CPU per %lld s "
                "simulated = %.2f %% of one core\n",
                cpu, static_cast<long long>(live_ms / 1000),
                100.0 * cpu / (static_cast<double>(live_ms) / 1000));
  }
  if (runs("history")) {
    const auto file =
        std::filesystem::temp_directory_path() / "lc_sim_bench_history.sqlite";
    std::filesystem::remove(file);
    double s = 0, with_log = 0;
    {
      HistoryDb db(file.string());
      HistorySink sink(db);
      Simulator sim(spec, sink);
      sim.start(kNow - kWeeks5);
      const auto t0 = std::chrono::steady_clock::now();
      sim.backfill(kNow);
      s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
              .count();
      with_log = megabytes(file);
    }
    std::printf("back-fill, 5 weeks, into the history tables: %.2f s, file "
                "%.1f MB (%.1f MB with the "
                "write-ahead log before it is folded in)\n",
                s, megabytes(file), with_log);
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
  }
  if (runs("fresh")) {
    // The local cloud's own start on a fresh data folder, as zuvo-localcloud
    // --factory FILE runs it: the seeds, every module, and the simulator's
    // back-fill in between.
    const auto dir =
        std::filesystem::temp_directory_path() / "lc_sim_bench_fresh";
    std::filesystem::remove_all(dir);
    lc::Options options;
    options.data_dir = dir;
    options.factory_file = file;
    lc::crypto::init();
    double s = 0;
    {
      const auto t0 = std::chrono::steady_clock::now();
      lc::server::LocalCloud cloud(options, factory);
      s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
              .count();
    }
    std::printf("fresh start of the local cloud, two whole months back-filled "
                "(the newest 5 weeks in full): %.2f s, "
                "history %.1f MB, "
                "documents %.1f MB\n",
                s, megabytes(dir / "history.sqlite"),
                megabytes(dir / "localcloud.sqlite"));
    std::filesystem::remove_all(dir);
  }
  if (runs("live")) {
    // The same live run writing through the store and the realtime tree, as in
    // the local cloud.
    const auto dir =
        std::filesystem::temp_directory_path() / "lc_sim_bench_store";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
      lc::Clock clock;
      lc::store::Store store(dir / "localcloud.sqlite", clock);
      lc::livedb::Tree tree(store, clock);
      HistoryDb db((dir / "history.sqlite").string());
      StoreSink sink(store, tree, db);
      Simulator sim(spec, sink);
      sim.start(kNow - kHourMs);
      sim.backfill(kNow);
      const double c0 = cpu_seconds();
      const std::int64_t live_ms = 2 * kMinuteMs;
      for (std::int64_t t = kNow; t < kNow + live_ms; t += 200) {
        sink.begin_bulk();
        sim.advance_to(t + 200);
        sink.end_bulk();
      }
      const double cpu = cpu_seconds() - c0;
      std::printf("live at time scale 1, through the store: %.3f s CPU per "
                  "%lld s simulated = %.2f %% of one core\n",
                  cpu, static_cast<long long>(live_ms / 1000),
                  100.0 * cpu / (static_cast<double>(live_ms) / 1000));
    }
    std::filesystem::remove_all(dir);
  }
  return 0;
}
