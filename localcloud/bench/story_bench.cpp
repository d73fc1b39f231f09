// Reports what one day's story costs on the generated 20 x 40 factory: the two
// days before the bench's now are back-filled (kept in the temporary folder for
// the next run; "--fresh" rebuilds them) and the last ended production day is
// told. Nothing here fails a build.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/clock.hpp"
#include "factory/production_day.hpp"
#include "history/history_db.hpp"
#include "history/history_only_sink.hpp"
#include "livedb/tree.hpp"
#include "sim/simulator.hpp"
#include "store/store.hpp"
#include "stories/day_story.hpp"

using namespace lc;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kNow = 1797292800000; // 2026-12-15T00:00:00Z
// Key in the history database's meta table under which a finished back-fill leaves the kNow it
// reached. A changed kNow no longer matches the stored text, so the next run fills again.
constexpr const char *kFilledMeta = "story_bench_filled_to";

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
      .count();
}

} // namespace

int main(int argc, char **argv) {
  const bool fresh = argc > 1 && std::string(argv[1]) == "--fresh";
  const factory::FactorySpec spec = factory::generated_factory(20, 40);
  const fs::path dir = fs::temp_directory_path() / "lc_story_bench";
  // Must happen before the databases below are opened, since they live in this folder.
  if (fresh)
    fs::remove_all(dir);
  fs::create_directories(dir);
  history::HistoryDb history((dir / "history.sqlite").string());
  if (history.meta(kFilledMeta) != std::to_string(kNow)) {
    const auto t0 = std::chrono::steady_clock::now();
    history::HistoryOnlySink sink(history);
    sim::Simulator sim(spec, sink);
    sim.start(kNow - 2 * kDayMs);
    sim.backfill(kNow);
    // Written only after backfill returns, so a run broken off halfway leaves no mark and the next
    // one fills again.
    history.set_meta(kFilledMeta, std::to_string(kNow));
    std::printf("back-fill, 2 days of 800 machines: %.1f s\n",
                seconds_since(t0));
  }
  Clock clock;
  store::Store store(dir / "documents.sqlite", clock);
  livedb::Tree live(store, clock);
  const nlohmann::json file = factory::generated_factory_file(20, 40);
  const reports::ReportSources sources{history, store, live, file};
  // The last field is the instant the simulator started from, two days before kNow:
  // 2026-12-13T00:00:00Z.
  stories::StorySources s{
      sources,
      spec.id,
      {},
      factory::parse_shift_timetable(nlohmann::json::object()),
      *TimeZone::load(spec.timezone),
      kNow - 2 * kDayMs};
  // Flattens the gateways into one machine list, with the gateway's id repeated on each entry.
  for (const auto &g : spec.gateways)
    for (const auto &m : g.machines)
      s.machines.push_back({g.id, m.node, "", m.name, {}, {}});
  const auto open = factory::production_day_at(s.timetable, s.zone, kNow);
  // The day holding kNow is still open, so the one before it is told. Stepping back on the day
  // number carries over month and year ends: 2027-01-01 gives 2026-12-31.
  const CivilDate day = civil_from_days(days_from_civil(open.date) - 1);
  // Started only now, so that the back-fill, the opening of the stores and the machine list stay
  // out of the figure held against the goal.
  const auto t0 = std::chrono::steady_clock::now();
  const nlohmann::json story = stories::build_day_story(s, day, kNow, {});
  std::printf(
      "day story %s, %zu machines: %.2f s (goal: under 2 s), %lld rolls\n",
      day_key(day).c_str(), s.machines.size(), seconds_since(t0),
      static_cast<long long>(story["cover"]["rolls"].get<std::int64_t>()));
  return 0;
}
