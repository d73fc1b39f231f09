/*
 * Runs simulated factories into a HistoryDb and checks what can be read back from it. The first
 * test sends one simulation through TeeSink into both a plain in-memory log and the database,
 * answers each query from the log by a full scan, and demands the same answer from the database.
 * The tests that build a SimRunner give it a fake wall clock, call prepare() to back-fill up to
 * that clock and, in two of them, catch_up() to go on from there. Where a database file is opened
 * a second time, an inner scope closes the first HistoryDb before that.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "common/civil_time.hpp"
#include "history/history_db.hpp"
#include "history/history_only_sink.hpp"
#include "history/memory_sink.hpp"
#include "sim/sim_runner.hpp"

using namespace lc;
using namespace lc::factory;
using namespace lc::history;
using namespace lc::sim;

namespace {

// Keeps the plain log of everything written and feeds the history tables with
// it.
struct TeeSink : SimSink {
  // Both targets are held by reference, so the MemorySink and the HistoryDb must outlive the
  // TeeSink; the test declares them before it for that reason.
  TeeSink(MemorySink &plain, HistoryDb &db) : plain(plain), db(db) {}
  void write_document(const std::string &path,
                      const nlohmann::json &data) override {
    plain.write_document(path, data);
  }
  std::optional<nlohmann::json>
  read_document(const std::string &path) override {
    return plain.read_document(path);
  }
  std::map<std::string, nlohmann::json>
  list_documents(const std::string &collection) override {
    return plain.list_documents(collection);
  }
  void set_realtime(const std::string &path,
                    const nlohmann::json &value) override {
    plain.set_realtime(path, value);
  }
  // Minute rows and events are the only writes that reach both stores. Documents and realtime
  // values go to the plain sink alone, so the database is compared on rows and events only.
  void append_history_row(const MinuteRow &r) override {
    plain.append_history_row(r);
    db.add_minute(r);
  }
  void append_event(const EventRecord &e) override {
    plain.events.push_back(e);
    db.add_event(e);
  }
  // Bulk brackets concern the database alone. The test's own live steps call begin_bulk() before
  // they move the simulator and end_bulk() after, so a step's rows and events are committed before
  // compare() reads them.
  void begin_bulk() override { db.begin(); }
  void end_bulk() override { db.commit(); }
  MemorySink &plain;
  HistoryDb &db;
};

// Packs a row into a tuple of copies, so that one ASSERT_EQ compares the whole row. A field left
// out here would go unchecked by the comparison.
auto row_fields(const MinuteRow &r) {
  return std::tuple(r.gateway, r.node, r.ts, r.rpm10, r.quality, r.eligible,
                    r.running, r.result1, r.total, r.state, r.faults, r.preset1,
                    r.operator_id);
}

// Every field the functions answer from; the recorder binding is the panel's.
auto event_fields(const EventRecord &e) {
  // The binding is compared only on events whose recorder flag is set; on others both sides yield
  // the same placeholder, so a difference there does not fail the test.
  return std::tuple(e.gateway, e.node, e.kind, e.ts, e.seq, e.key, e.onset,
                    e.blip, e.session, e.worker_id, e.recorder,
                    e.recorder ? e.binding : "", e.start_ms, e.end_ms,
                    e.counter_before, e.set_value, e.pct);
}

} // namespace

// The packed tables answer every read as the plain log of what was written
// would: a simulated day and its live continuation over midnight, with
// restarts, silent panels, a recorder gap reaching into the day before, read
// while blocks are open and after reopening.
TEST(HistoryDb, PackedStoreAnswersLikeThePlainLog) {
  // The process id in the name keeps test processes running at the same time from sharing one
  // database file.
  const auto file =
      std::filesystem::temp_directory_path() /
      ("lc_history_same_" + std::to_string(::getpid()) + ".sqlite");
  // A file left by an earlier run with the same process id would add its rows to every answer;
  // removing a file that does not exist is no error.
  std::filesystem::remove(file);
  constexpr std::int64_t kStart =
      1797292800000 - 22 * kHourMs; // 2026-12-14T02:00Z
  constexpr std::int64_t kMidnight = 1797292800000;
  const FactorySpec spec = generated_factory(2, 4);
  const std::string g0 = spec.gateways[0].id, g1 = spec.gateways[1].id;
  const std::string n0 = spec.gateways[0].machines[0].node,
                    n1 = spec.gateways[1].machines[2].node;
  MemorySink log(false);
  // Inside the event loop below a local vector is also called log and hides the sink, so the sink
  // is reached through this pointer there.
  const MemorySink *plain = &log;
  // Works out the expected answers from the plain log and checks the database against them. A
  // failed ASSERT returns from this lambda only, so the test goes on with its next step.
  auto compare = [&](const HistoryDb &db, const char *when) {
    // One query: the window includes both from and to, and limit caps the rows as well as the
    // events of each kind.
    struct Read {
      std::string gateway, node;
      std::int64_t from, to;
      std::size_t limit;
    };
    const std::vector<Read> reads = {
        {g0, n0, 0, kMidnight + kDayMs, 1'000'000}, // everything
        {g0, n0, kStart + 90 * kMinuteMs + 1, kStart + 3 * kHourMs,
         1'000}, // inside blocks, ends off the minute
        {g1, n1, kMidnight - 17 * kMinuteMs, kMidnight + 11 * kMinuteMs,
         1'000}, // over midnight and the open hour
        {g1, n1, kStart, kMidnight + kDayMs, 37}, // cut by the limit
        {g1, spec.gateways[1].machines[3].node, kMidnight - kHourMs,
         kMidnight + kHourMs, 1'000},
        {g0, n0, kMidnight + 5, kMidnight + 4, 100}, // an empty window
        // Only the hour and day being filled, read from memory while open.
        {g0, n0, kMidnight + 3 * kMinuteMs, kMidnight + kHourMs, 1'000},
        {g1, n1, kMidnight + 1, kMidnight + kDayMs, 2}, // cut by the limit
        {g0, spec.gateways[0].machines[1].node, kMidnight,
         kMidnight + 2 * kHourMs, 1'000}, // rows held while silent
    };
    const EventRecord::Kind kinds[] = {
        EventRecord::Kind::Fault, EventRecord::Kind::State,
        EventRecord::Kind::Roll, EventRecord::Kind::RecorderGap};
    for (const Read &r : reads) {
      // Adds the stage, the panel and the start of the window to each failure message, since the
      // same assertions run for every read.
      SCOPED_TRACE(std::string(when) + " " + r.gateway + "/" + r.node + " " +
                   lc::format_rfc3339(r.from));
      // Rows held while a gateway was silent arrive late: the answer is in time
      // order.
      std::vector<MinuteRow> want;
      for (const MinuteRow &row : plain->rows)
        if (row.gateway == r.gateway && row.node == r.node &&
            row.ts >= r.from && row.ts <= r.to)
          want.push_back(row);
      // A stable sort leaves rows of equal time in the order they were written. It has to come
      // before the cut below, because the limit keeps the earliest rows of the window, not the
      // first ones written.
      std::stable_sort(want.begin(), want.end(),
                       [](auto &a, auto &b) { return a.ts < b.ts; });
      if (want.size() > r.limit)
        want.resize(r.limit);
      const auto got = db.minutes(r.gateway, r.node, r.from, r.to, r.limit);
      // The sizes are asserted first because the loop below indexes both lists with the same i.
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(row_fields(got[i]), row_fields(want[i])) << "row " << i;
      for (EventRecord::Kind kind : kinds) {
        std::vector<EventRecord> log;
        for (const EventRecord &e : plain->events)
          if (e.gateway == r.gateway && e.node == r.node && e.kind == kind)
            log.push_back(e);
        // Events of the same millisecond are ordered by seq, which the database must follow too.
        std::stable_sort(log.begin(), log.end(), [](auto &a, auto &b) {
          return std::pair(a.ts, a.seq) < std::pair(b.ts, b.seq);
        });
        std::vector<EventRecord> in_window;
        for (const EventRecord &e : log)
          if (e.ts >= r.from && e.ts <= r.to && in_window.size() < r.limit)
            in_window.push_back(e);
        const auto events =
            db.events(r.gateway, r.node, kind, r.from, r.to, r.limit);
        ASSERT_EQ(events.size(), in_window.size())
            << "kind " << static_cast<int>(kind);
        for (std::size_t i = 0; i < events.size(); ++i)
          ASSERT_EQ(event_fields(events[i]), event_fields(in_window[i]));
        // Paging: after the position of the second event, a page of one must hold the third. The
        // position carries seq besides the time, so an event sharing the second one's millisecond
        // is not skipped. Reads with fewer than three events, such as the one limited to 2, have
        // no third event to ask for.
        if (in_window.size() > 2) {
          const HistoryDb::Position after{in_window[1].ts, in_window[1].seq};
          const auto page =
              db.events(r.gateway, r.node, kind, r.from, r.to, 1, after);
          ASSERT_EQ(page.size(), 1u);
          EXPECT_EQ(event_fields(page[0]), event_fields(in_window[2]));
        }
        // The newest event at or before the end of the window, taken from the whole log: neither
        // r.from nor the limit applies, so it may lie before the window. As the log is sorted, the
        // last match wins.
        std::optional<EventRecord> last;
        for (const EventRecord &e : log)
          if (e.ts <= r.to)
            last = e;
        const auto before = db.last_event_before(r.gateway, r.node, kind, r.to);
        ASSERT_EQ(before.has_value(), last.has_value())
            << "kind " << static_cast<int>(kind);
        if (last) {
          EXPECT_EQ(event_fields(*before), event_fields(*last));
        }
      }
    }
  };
  {
    // This block closes the database at its end, so that the reopened one below has to answer from
    // the file.
    HistoryDb db(file.string());
    TeeSink sink(log, db);
    Simulator sim(spec, sink,
                  SimOptions{.seed = 5,
                             .ingest_period_ms = 5000,
                             .random_outages = true});
    sim.start(kStart);
    // The back-fill stops at 23:40 and the rest is written in live steps, so that midnight is
    // crossed by live writing.
    sim.backfill(kMidnight - 20 * kMinuteMs);
    auto live = [&](std::int64_t to) {
      sink.begin_bulk();
      sim.advance_to(to);
      sink.end_bulk();
    };
    auto force = [&](const std::string &g, const std::string &n, Scenario s,
                     std::int64_t ms) {
      sink.begin_bulk();
      ASSERT_EQ(sim.apply_scenario({g, n, s, ms, 5, ""}), "");
      sink.end_bulk();
    };
    force(g1, n1, Scenario::Restart, 0);
    live(kMidnight - 12 * kMinuteMs);
    // At 23:48 one panel falls silent until 23:57 and the whole first gateway until 23:54, both
    // before the next stop at 00:04.
    force(g1, spec.gateways[1].machines[3].node, Scenario::PanelSilent,
          9 * kMinuteMs);
    force(g0, "", Scenario::GatewaySilent, 6 * kMinuteMs);
    live(kMidnight + 4 * kMinuteMs);
    force(g1, n1, Scenario::RecorderGap,
          30 * kMinuteMs); // reaches back before midnight
    force(g0, n0, Scenario::RollComplete, 2 * kMinuteMs);
    // Read while the hour and day blocks are still being filled, and write on
    // after it.
    compare(db, "open");
    // Stopping half a minute past 00:10 makes 00:10 the last whole minute written, which is the
    // value latest_minute() must give after reopening.
    live(kMidnight + 10 * kMinuteMs + 30 * kSecondMs);
    compare(db, "open");
  }
  HistoryDb reopened(file.string());
  compare(reopened, "reopened");
  EXPECT_EQ(reopened.latest_minute(), kMidnight + 10 * kMinuteMs);
  std::filesystem::remove(file);
  // SQLite keeps these two companion files beside a database in write-ahead mode; remove() just
  // answers false when they are absent.
  std::filesystem::remove(file.string() + "-wal");
  std::filesystem::remove(file.string() + "-shm");
}

// The month is counted in the given zone, not in UTC. The two origins expected for 18 December
// differ by 19,800,000 ms, the five and a half hours Kolkata is ahead.
TEST(SimRunner, AFreshCourseStartsOnTheFirstDayOfTheMonthTwoMonthsBack) {
  const auto kolkata = *TimeZone::load("Asia/Kolkata");
  const std::int64_t dec18 = 1797552000000; // 2026-12-18T00:00:00Z
  // 2026-10-01T00:00 in Kolkata.
  EXPECT_EQ(course_origin(kolkata, dec18), 1790793000000);
  EXPECT_EQ(course_origin(TimeZone::utc(), dec18), 1790812800000);
  // Early on the first of a month in Kolkata, still the last day in UTC.
  const std::int64_t dec1_local = 1796063400000 + kHourMs;
  EXPECT_EQ(course_origin(kolkata, dec1_local), 1790793000000);
  EXPECT_EQ(format_rfc3339(course_origin(TimeZone::utc(), dec1_local)),
            "2026-09-01T00:00:00.000Z");
}

// With six days back-filled and two kept in full, minutes must exist from 13 December 00:00 UTC
// on, while daily totals must exist for the whole course.
TEST(SimRunner, OlderWeeksOfAFreshCourseKeepOnlyTheirDailyTotals) {
  const std::int64_t wall = 1797292800000; // 2026-12-15T00:00:00Z
  HistoryDb db(":memory:");
  HistoryOnlySink sink(db);
  RunnerOptions options;
  options.backfill_ms = 6 * kDayMs;
  options.full_history_ms = 2 * kDayMs;
  // The runner reads time only through this function, so the test decides what now is; here it
  // stands still.
  options.wall_clock_ms = [&] { return wall; };
  SimRunner runner(generated_factory(1, 3), sink, db, options);
  runner.prepare();
  const std::string gw = "ZUVO-GTWY-B00001", node = "N00001";
  const std::int64_t full_from = wall - 2 * kDayMs;
  // Both probes stay an hour away from the boundary, so the test does not fix on which side a
  // minute at the boundary itself falls.
  EXPECT_TRUE(db.minutes(gw, node, 0, full_from - kHourMs, 100).empty());
  EXPECT_FALSE(db.minutes(gw, node, full_from + kHourMs, wall, 100).empty());
  const auto days = db.machine_days(gw, node, 0, wall + kDayMs);
  // Six days back from midnight UTC in Kolkata: the part-day first and the
  // part-day now, five whole ones between.
  ASSERT_EQ(days.size(), 7u);
  // The first and last entries are part-days and are left out of the bounds. Run time can't exceed
  // power-on time, nor power-on time the 1,440 minutes of a day.
  for (std::size_t i = 1; i + 1 < days.size(); ++i) {
    EXPECT_EQ(days[i + 1].day_ms - days[i].day_ms, kDayMs);
    EXPECT_GT(days[i].power_on_minutes, 0);
    EXPECT_LE(days[i].power_on_minutes, 24 * 60);
    EXPECT_LE(days[i].run_minutes, days[i].power_on_minutes);
  }
  // These two days, 10 and 11 December, lie before the fully kept span, so their rolls can only
  // come from the daily totals.
  EXPECT_GT(days[1].completed_rolls + days[2].completed_rolls, 0);
}

TEST(SimRunner, AFreshFolderIsBackFilledAndASecondStartAddsOnlyTheNewMinutes) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("lc_sim_runner_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::int64_t wall = 1797292800000; // 2026-12-15T00:00:00Z
  FactorySpec spec = generated_factory(2, 5);
  RunnerOptions options;
  options.backfill_ms = 2 * kDayMs;
  options.wall_clock_ms = [&] { return wall; };
  std::size_t first_rows = 0;
  {
    HistoryDb db((dir / "history.sqlite").string());
    HistoryOnlySink sink(db);
    SimRunner runner(spec, sink, db, options);
    const BackfillReport r = runner.prepare();
    EXPECT_EQ(r.to_ms - r.from_ms, 2 * kDayMs);
    first_rows =
        db.minutes("ZUVO-GTWY-B00001", "N00001", 0, wall, 1'000'000).size();
    // Two days are 2,880 minutes, so more than 2,592 rows are wanted; the tenth left over allows
    // for minutes without a row.
    EXPECT_GT(first_rows, 2u * 24 * 60 * 9 / 10)
        << "nearly every minute of two days";
  }
  // Three hours pass between the two starts while nothing runs. Both runners read this variable
  // through the lambda in options.
  wall += 3 * kHourMs;
  {
    HistoryDb db((dir / "history.sqlite").string());
    HistoryOnlySink sink(db);
    SimRunner runner(spec, sink, db, options);
    const BackfillReport r = runner.prepare();
    // The second report still begins at the first run's origin and ends at the new wall time: 48 +
    // 3 = 51 hours. A new origin counted back from now would give 48.
    EXPECT_EQ(r.to_ms - r.from_ms, 2 * kDayMs + 3 * kHourMs)
        << "the origin is kept";
    const auto rows =
        db.minutes("ZUVO-GTWY-B00001", "N00001", 0, wall, 1'000'000);
    // Three hours hold 180 minutes, of which more than 150 must have been added to the rows of the
    // first run.
    EXPECT_GT(rows.size(), first_rows + 150);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // The allowance grows with the gap: 41 counts over one minute, 121 over three. A counter
      // falling at a doff gives a negative difference and passes.
      ASSERT_LE(rows[i].result1 - rows[i - 1].result1,
                40 * (rows[i].ts - rows[i - 1].ts) / kMinuteMs + 1)
          << "no jump where the second run took over, at "
          << lc::format_rfc3339(rows[i].ts);
    }
    // Ten seconds more give catch_up() live time to simulate; the live path is then expected in
    // the sink.
    wall += 10 * kSecondMs;
    runner.catch_up();
    EXPECT_EQ(sink.realtime.count("live/ZUVO-GTWY-B00001"), 1u)
        << "live cycles after the back-fill";
  }
  std::filesystem::remove_all(dir);
}

TEST(SimRunner, TheSimulatedClockKeepsUpWithTheWallClockAfterALongBackFill) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("lc_sim_clock_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::int64_t wall = 1797292800000; // 2026-12-15T00:00:00Z
  // Every stored minute costs wall time, as on a slow machine: the back-fill
  // takes minutes.
  struct SlowSink : HistoryOnlySink {
    // The sink moves the very variable the runner's clock reads, so storing rows makes time pass
    // for the runner.
    SlowSink(HistoryDb &db, std::int64_t &wall)
        : HistoryOnlySink(db), wall(wall) {}
    void append_history_row(const MinuteRow &r) override {
      HistoryOnlySink::append_history_row(r);
      // Five panels over a day make up to 7,200 rows; at 20 ms each that is 144 seconds, enough
      // for the two minutes asserted below.
      wall += 20;
    }
    std::int64_t &wall;
  };
  RunnerOptions options;
  options.backfill_ms = kDayMs;
  options.wall_clock_ms = [&] { return wall; };
  {
    HistoryDb db((dir / "history.sqlite").string());
    SlowSink sink(db, wall);
    SimRunner runner(generated_factory(1, 5), sink, db, options);
    const BackfillReport r = runner.prepare();
    ASSERT_GT(wall - r.to_ms, 2 * kMinuteMs) << "the back-fill took wall time";
    // After prepare() the simulated clock must stand at the wall time as it is now, not at the
    // earlier time where the back-fill ended.
    EXPECT_EQ(runner.sim_now(), wall);
    runner.catch_up();
    // The window is taken from the wall time after catch_up(), since rows stored during it move
    // the clock as well.
    const auto rows = db.minutes("ZUVO-GTWY-B00001", "N00001",
                                 wall - 5 * kMinuteMs, wall, 100);
    ASSERT_FALSE(rows.empty())
        << "the minutes spent back-filling are simulated too";
    // Rows come in time order and the five-minute window stays far below the limit of 100, so
    // back() is the newest row.
    EXPECT_GT(rows.back().ts, wall - 2 * kMinuteMs);
  }
  std::filesystem::remove_all(dir);
}
