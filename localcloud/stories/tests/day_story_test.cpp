/*
 * Checks the day stories against a simulated week of a six-machine factory. The fixture runs the
 * simulator into an in-memory history and a store on disk, then calls write_due once, and the
 * tests compare the stored stories with the history's own events and the production day's bounds.
 * The week is built once and shared, and the last test rewrites the story of the 12th in it. No
 * writer thread is started, so stories change just where a test or the fixture calls the writer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "common/clock.hpp"
#include "docstore/values.hpp"
#include "factory/production_day.hpp"
#include "history/history_db.hpp"
#include "history/store_sink.hpp"
#include "livedb/tree.hpp"
#include "sim/simulator.hpp"
#include "store/store.hpp"
#include "stories/day_story.hpp"
#include "stories/story_writer.hpp"

using namespace lc;
using namespace lc::stories;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kOrigin = 1796688000000; // 2026-12-08T00:00:00Z
// 02:00 UTC on the 15th is 07:30 in Kolkata, so the day of the 14th ended 90 minutes ago, well
// past the writer's 45-minute delay.
constexpr std::int64_t kEnd = kOrigin + 7 * kDayMs + 2 * kHourMs;

// Two gateways with three machines each. Names count through both, so N12 is 1 * 3 + 2 + 1,
// "Knitter 6", the name the gap test expects.
json factory_file() {
  json doc = {{"factory",
               {{"id", "demo-factory"},
                {"name", "Small Knits"},
                {"timezone", "Asia/Kolkata"}}},
              {"workers", json::array()}};
  for (int w = 1; w <= 8; ++w)
    doc["workers"].push_back(
        {{"id", w}, {"name", "Worker " + std::string(1, char('A' + w - 1))}});
  doc["gateways"] = json::array();
  for (int g = 0; g < 2; ++g) {
    json machines = json::array();
    for (int m = 0; m < 3; ++m)
      machines.push_back(
          {{"node_id", "N" + std::to_string(g) + std::to_string(m)},
           {"name", "Knitter " + std::to_string(g * 3 + m + 1)},
           {"panel_type", m == 2 ? "dspc_display" : "ch_panel"},
           {"set_value", 600},
           {"rpm", 24 + m}});
    doc["gateways"].push_back(
        {{"id", "ZUVO-GTWY-T" + std::to_string(g)}, {"machines", machines}});
  }
  return doc;
}

// A small factory's week through the real simulator, with a recorder gap on
// the last day; the stories are written once at the end, as at a first start.
class SimulatedWeek : public ::testing::Test {
protected:
  static void SetUpTestSuite() { g_week = new Week(); }
  static void TearDownTestSuite() {
    delete g_week;
    g_week = nullptr;
  }

  struct Week {
    // The process id keeps test processes running at the same time out of each other's database.
    fs::path dir =
        fs::temp_directory_path() / ("day_story_" + std::to_string(::getpid()));
    Clock clock;
    json file = factory_file();
    std::unique_ptr<store::Store> store;
    std::unique_ptr<livedb::Tree> live;
    history::HistoryDb history{":memory:"};
    std::vector<reports::ReportMachine> machines;
    std::unique_ptr<StoryWriter> writer;
    Week() {
      fs::create_directories(dir);
      store = std::make_unique<store::Store>(dir / "s.sqlite", clock);
      live = std::make_unique<livedb::Tree>(*store, clock);
      history::StoreSink sink(*store, *live, history);
      sim::Simulator sim(
          factory::parse_factory_spec(file), sink,
          {.seed = 7, .ingest_period_ms = 30000, .random_outages = false});
      sim.start(kOrigin);
      // Without an origin, refusal turns down every day and write_due would store nothing.
      history.set_meta("origin_ms", std::to_string(kOrigin));
      // The backfill stops at 23:00 UTC on the 14th, 04:30 in Kolkata on the 15th. That still
      // belongs to the production day of the 14th, which ends at 06:00, so a gap of 40 minutes
      // from there stays inside one day.
      sim.backfill(kEnd - 3 * kHourMs);
      EXPECT_EQ(
          sim.apply_scenario({"ZUVO-GTWY-T1", "N12", sim::Scenario::RecorderGap,
                              40 * kMinuteMs, 5, ""}),
          "");
      sim.advance_to(kEnd);
      for (const auto &g : file["gateways"])
        for (const auto &m : g["machines"])
          machines.push_back({g["id"], m["node_id"], "", m["name"], {}, {}});
      writer = std::make_unique<StoryWriter>(
          reports::ReportSources{history, *store, *live, file}, "demo-factory",
          machines);
      writer->write_due(kEnd);
    }
    ~Week() {
      // The writer works on the store and the tree, and the tree on the store, so they go in that
      // order; the directory can be removed once the database is closed.
      writer.reset();
      live.reset();
      store.reset();
      fs::remove_all(dir);
    }
  };
  static Week *g_week;

  static std::optional<json> story(const std::string &date) {
    const auto doc = g_week->store->get_document(
        day_story_path("demo-factory", *parse_day_key(date)));
    if (!doc)
      return std::nullopt;
    return docstore::plain_from_fields(doc->fields());
  }
  static std::vector<json> stories() {
    std::vector<json> out;
    for (const auto &d : g_week->store->list_collection(
             "factory_configs/demo-factory/day_stories"))
      out.push_back(docstore::plain_from_fields(d.fields()));
    return out;
  }
};
SimulatedWeek::Week *SimulatedWeek::g_week = nullptr;

// Gathers the string values under "uid" at any depth, so a reference in a nested part of the story
// is checked too; a null uid is passed over.
void collect_uids(const json &v, std::vector<std::string> &out) {
  if (v.is_object()) {
    for (const auto &[k, x] : v.items()) {
      if (k == "uid" && x.is_string())
        out.push_back(x.get<std::string>());
      collect_uids(x, out);
    }
  } else if (v.is_array()) {
    for (const auto &x : v)
      collect_uids(x, out);
  }
}

TEST_F(SimulatedWeek, WritesTheLastEightEndedDays) {
  // The days run from 06:00 IST; the 15th has not ended, the 7th holds the
  // history's first half hour.
  std::set<std::string> dates;
  for (const json &s : stories())
    dates.insert(s["local_date"].get<std::string>());
  EXPECT_EQ(dates,
            (std::set<std::string>{"2026-12-07", "2026-12-08", "2026-12-09",
                                   "2026-12-10", "2026-12-11", "2026-12-12",
                                   "2026-12-13", "2026-12-14"}));
  // The 7th is partial because it began before the origin, not because a machine's figures are
  // missing, so no machine is named.
  const json first = *story("2026-12-07");
  EXPECT_TRUE(first["partial"].get<bool>());
  EXPECT_EQ(first["unknown_figures"], json::array());
  EXPECT_FALSE(story("2026-12-08")->at("partial").get<bool>());
}

TEST_F(SimulatedWeek, FiguresAgreeWithTheHistory) {
  const auto zone = *TimeZone::load("Asia/Kolkata");
  for (const json &s : stories()) {
    SCOPED_TRACE(s["local_date"].get<std::string>());
    EXPECT_EQ(s["version"], 1);
    EXPECT_EQ(s["timezone"], "Asia/Kolkata");
    const std::int64_t start = s["day_start_ms"], end = s["day_end_ms"];
    const auto day = factory::production_day(
        factory::parse_shift_timetable(json::object()), zone,
        *parse_day_key(s["local_date"].get<std::string>()));
    EXPECT_EQ(start, day.start_ms);
    EXPECT_EQ(end, day.end_ms);

    // Each roll is counted on the day of its doff, which its row's minute
    // may follow into the next day.
    std::int64_t roll_events = 0;
    // The query reaches an hour beyond the day on both sides, and the doff time then decides. The
    // half-open range gives a roll doffed exactly at 06:00 to the day that starts there, so it is
    // not counted twice.
    for (const auto &m : g_week->machines)
      for (const auto &e : g_week->history.events(
               m.gateway, m.node, history::EventRecord::Kind::Roll,
               start - kHourMs, end + kHourMs, 100000)) {
        const std::int64_t doff = e.end_ms > 0 ? e.end_ms : e.ts;
        roll_events += doff >= start && doff < end;
      }
    EXPECT_EQ(s["cover"]["rolls"], roll_events);
    EXPECT_EQ(s["rolls"]["total"], roll_events);
    std::int64_t by_shift = 0, by_hour = 0;
    for (const json &sh : s["shifts"])
      by_shift += sh["rolls"].get<std::int64_t>();
    for (const json &h : s["rolls_by_hour"])
      by_hour += h.get<std::int64_t>();
    EXPECT_EQ(by_shift, roll_events);
    EXPECT_EQ(by_hour, roll_events);
    EXPECT_EQ(s["shifts"].size(), 3u);

    const json &f = s["floor"];
    // The four states must fill the whole day for all six machines: 6 * 24 hours is 144 machine
    // hours. This holds for the 7th as well, where most of the day lies before the history.
    EXPECT_EQ(f["run_ms"].get<std::int64_t>() +
                  f["stop_ms"].get<std::int64_t>() +
                  f["offline_ms"].get<std::int64_t>() +
                  f["unknown_ms"].get<std::int64_t>(),
              6 * (end - start));

    std::set<std::string> nodes;
    for (const auto &m : g_week->machines)
      nodes.insert(m.node);
    std::vector<std::string> uids;
    collect_uids(s, uids);
    EXPECT_FALSE(uids.empty());
    for (const std::string &u : uids)
      EXPECT_TRUE(nodes.count(u)) << u;
    const std::string text = s.dump();
    EXPECT_EQ(text.find("Demo Worker"), std::string::npos);
    EXPECT_EQ(text.find("Worker 999"), std::string::npos);
  }
}

TEST_F(SimulatedWeek, TheUsualNeedsFiveWholeDaysAndAWholeDay) {
  double sum = 0;
  // The 7th is partial and does not count towards the usual, so the 13th is the first day with
  // five whole days before it, the 8th to the 12th. The 12th has four and gets null.
  for (const char *d :
       {"2026-12-08", "2026-12-09", "2026-12-10", "2026-12-11", "2026-12-12"})
    sum += (*story(d))["cover"]["rolls"].get<double>();
  EXPECT_EQ((*story("2026-12-13"))["cover"]["usual_rolls"],
            std::round(sum / 5));
  EXPECT_TRUE((*story("2026-12-12"))["cover"]["usual_rolls"].is_null())
      << "four whole days before it";
  // The recorder gap lies in the 14th.
  const json gap = *story("2026-12-14");
  // Six whole days come before the 14th, so its missing usual is due to its own gap and not to a
  // lack of earlier days.
  EXPECT_TRUE(gap["partial"].get<bool>());
  EXPECT_EQ(gap["unknown_figures"], json::array({"Knitter 6"}));
  EXPECT_TRUE(gap["cover"]["usual_rolls"].is_null());
}

TEST_F(SimulatedWeek, RefusesDaysOutsideTheHistory) {
  const auto zone = *TimeZone::load("Asia/Kolkata");
  const auto today = factory::production_day_at(
      factory::parse_shift_timetable(json::object()), zone, kEnd);
  EXPECT_EQ(g_week->writer->refusal(today.date, kEnd),
            "The production day 2026-12-15 has not ended yet.");
  EXPECT_EQ(g_week->writer->refusal(*parse_day_key("2026-12-06"), kEnd),
            "The production day 2026-12-06 is before the factory's history "
            "starts.");
  // The 7th ends at 00:30 UTC on the 8th, half an hour after the origin, which is enough for it to
  // be told; the 6th ends a day earlier.
  EXPECT_EQ(g_week->writer->refusal(*parse_day_key("2026-12-07"), kEnd), "");
}

TEST_F(SimulatedWeek, AStaleStoryIsToldAgainWithItsFirstBuildKept) {
  const CivilDate date = *parse_day_key("2026-12-12");
  const json before = *story("2026-12-12");
  const json marked = g_week->writer->mark_stale(date, kEnd + kMinuteMs);
  EXPECT_TRUE(marked["stale"].get<bool>());
  EXPECT_TRUE((*story("2026-12-12"))["stale"].get<bool>());
  // With no thread to pick up the queued day, the test calls build as run would. The history has
  // not changed, so the cover must come out the same while the revision and build time move on.
  const json again = g_week->writer->build(date, kEnd + 2 * kMinuteMs);
  EXPECT_FALSE(again["stale"].get<bool>());
  EXPECT_EQ(again["revision"], before["revision"].get<int>() + 1);
  EXPECT_EQ(again["first_built_at_ms"], before["first_built_at_ms"]);
  EXPECT_EQ(again["built_at_ms"], kEnd + 2 * kMinuteMs);
  EXPECT_EQ(again["cover"], before["cover"]);
}

} // namespace
