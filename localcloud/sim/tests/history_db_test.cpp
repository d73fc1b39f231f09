#include <gtest/gtest.h>

#include <filesystem>

#include "civil_time.h"
#include "history_db.h"
#include "memory_sink.h"
#include "sim_runner.h"

using namespace lc::sim;

namespace {

MinuteRow row(const std::string& node, std::int64_t ts, std::optional<int> rpm10) {
  MinuteRow r;
  r.gateway = "G1";
  r.node = node;
  r.ts = ts;
  r.rpm10 = rpm10;
  r.quality = rpm10 ? "measured" : "signal_only";
  r.eligible = rpm10.has_value();
  r.running = rpm10.has_value();
  r.result1 = ts / 1000;
  r.total = ts / 100;
  r.state = 1;
  r.faults = 1024;
  r.preset1 = 1200;
  return r;
}

// Forwards rows and events into the history tables, documents nowhere.
struct HistoryOnlySink : MemorySink {
  explicit HistoryOnlySink(HistoryDb& db) : MemorySink(false), db(db) { keepRows = false; }
  void appendHistoryRow(const MinuteRow& r) override { db.addMinute(r); }
  void appendEvent(const EventRecord& e) override { db.addEvent(e); }
  void beginBulk() override { db.begin(); }
  void endBulk() override { db.commit(); }
  HistoryDb& db;
};

}  // namespace

TEST(HistoryDb, KeepsRowsPerPanelAndReadsWindowsInOrder) {
  HistoryDb db(":memory:");
  for (int i = 0; i < 10; ++i) {
    db.addMinute(row("A", 1'800'000'000'000 + i * kMinuteMs, i % 3 ? std::optional<int>(254) : std::nullopt));
    db.addMinute(row("B", 1'800'000'000'000 + i * kMinuteMs, 100));
  }
  auto rows = db.minutes("G1", "A", 1'800'000'000'000 + 2 * kMinuteMs, 1'800'000'000'000 + 5 * kMinuteMs, 100);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].ts, 1'800'000'000'000 + 2 * kMinuteMs);
  EXPECT_FALSE(rows[1].rpm10) << "an unmeasured speed stays unknown";
  EXPECT_EQ(rows[1].quality, "signal_only");
  EXPECT_EQ(rows[0].rpm10, 254);
  EXPECT_EQ(rows[0].faults, 1024u);
  EXPECT_EQ(db.minutes("G1", "A", 0, 2'000'000'000'000, 3).size(), 3u);
  EXPECT_TRUE(db.minutes("G1", "Z", 0, 2'000'000'000'000, 3).empty());
  EXPECT_EQ(db.latestMinute(), 1'800'000'000'000 + 9 * kMinuteMs);
  // A minute written again replaces the stored one; a later minute of a stored hour joins it.
  MinuteRow again = row("A", 1'800'000'000'000 + 2 * kMinuteMs, 111);
  db.addMinute(again);
  auto back = db.minutes("G1", "A", again.ts, again.ts, 10);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].rpm10, 111);
  EXPECT_EQ(db.minutes("G1", "A", 0, 2'000'000'000'000, 100).size(), 10u);
}

TEST(HistoryDb, PagesEventsByTimeAndSequence) {
  HistoryDb db(":memory:");
  for (int i = 0; i < 5; ++i) {
    EventRecord e;
    e.gateway = "G1";
    e.node = "A";
    e.ts = 1000 + i / 2;
    e.seq = i + 1;
    e.key = "gate";
    e.onset = i % 2 == 0;
    e.recorder = true;
    e.binding = std::string(32, 'a');
    e.ringGen = "0000beef";
    db.addEvent(e);
  }
  auto first = db.events("G1", "A", EventRecord::Kind::Fault, 0, 5000, 3);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].binding, std::string(32, 'a'));
  auto rest = db.events("G1", "A", EventRecord::Kind::Fault, 0, 5000, 3, HistoryDb::Position{first.back().ts, first.back().seq});
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].seq, 4);
  EXPECT_EQ(db.lastEventBefore("G1", "A", EventRecord::Kind::Fault, 1001)->seq, 4);
  EXPECT_TRUE(db.events("G1", "A", EventRecord::Kind::State, 0, 5000, 3).empty());
}

TEST(SimRunner, AFreshFolderIsBackFilledAndASecondStartAddsOnlyTheNewMinutes) {
  const auto dir = std::filesystem::temp_directory_path() / ("lc_sim_runner_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::int64_t wall = 1797292800000;  // 2026-12-15T00:00:00Z
  FactorySpec spec = generatedFactory(2, 5);
  RunnerOptions options;
  options.backfillMs = 2 * kDayMs;
  options.wallClockMs = [&] { return wall; };
  std::size_t firstRows = 0;
  {
    HistoryDb db((dir / "history.sqlite").string());
    HistoryOnlySink sink(db);
    SimRunner runner(spec, sink, db, options);
    const BackfillReport r = runner.prepare();
    EXPECT_EQ(r.toMs - r.fromMs, 2 * kDayMs);
    firstRows = db.minutes("ZUVO-GTWY-B00001", "N00001", 0, wall, 1'000'000).size();
    EXPECT_GT(firstRows, 2u * 24 * 60 * 9 / 10) << "nearly every minute of two days";
  }
  wall += 3 * kHourMs;
  {
    HistoryDb db((dir / "history.sqlite").string());
    HistoryOnlySink sink(db);
    SimRunner runner(spec, sink, db, options);
    const BackfillReport r = runner.prepare();
    EXPECT_EQ(r.toMs - r.fromMs, 2 * kDayMs + 3 * kHourMs) << "the origin is kept";
    const auto rows = db.minutes("ZUVO-GTWY-B00001", "N00001", 0, wall, 1'000'000);
    EXPECT_GT(rows.size(), firstRows + 150);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      ASSERT_LE(rows[i].result1 - rows[i - 1].result1, 40 * (rows[i].ts - rows[i - 1].ts) / kMinuteMs + 1)
          << "no jump where the second run took over, at " << lc::format_rfc3339(rows[i].ts);
    }
    wall += 10 * kSecondMs;
    runner.catchUp();
    EXPECT_EQ(sink.realtime.count("live/ZUVO-GTWY-B00001"), 1u) << "live cycles after the back-fill";
  }
  std::filesystem::remove_all(dir);
}

TEST(SimRunner, TheSimulatedClockKeepsUpWithTheWallClockAfterALongBackFill) {
  const auto dir = std::filesystem::temp_directory_path() / ("lc_sim_clock_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::int64_t wall = 1797292800000;  // 2026-12-15T00:00:00Z
  // Every stored minute costs wall time, as on a slow machine: the back-fill takes minutes.
  struct SlowSink : HistoryOnlySink {
    SlowSink(HistoryDb& db, std::int64_t& wall) : HistoryOnlySink(db), wall(wall) {}
    void appendHistoryRow(const MinuteRow& r) override {
      HistoryOnlySink::appendHistoryRow(r);
      wall += 20;
    }
    std::int64_t& wall;
  };
  RunnerOptions options;
  options.backfillMs = kDayMs;
  options.wallClockMs = [&] { return wall; };
  {
    HistoryDb db((dir / "history.sqlite").string());
    SlowSink sink(db, wall);
    SimRunner runner(generatedFactory(1, 5), sink, db, options);
    const BackfillReport r = runner.prepare();
    ASSERT_GT(wall - r.toMs, 2 * kMinuteMs) << "the back-fill took wall time";
    EXPECT_EQ(runner.simNow(), wall);
    runner.catchUp();
    const auto rows = db.minutes("ZUVO-GTWY-B00001", "N00001", wall - 5 * kMinuteMs, wall, 100);
    ASSERT_FALSE(rows.empty()) << "the minutes spent back-filling are simulated too";
    EXPECT_GT(rows.back().ts, wall - 2 * kMinuteMs);
  }
  std::filesystem::remove_all(dir);
}
