/*
 * Tests the minute and event history from its packed bytes up to the runner that fills it. Blocks
 * are first packed and unpacked on their own; then a simulated run is written both to a plain
 * in-memory log and to the database, and their answers are compared. Smaller tests pin down
 * windows, limits, replacement, panel identity and event paging. The runner tests drive a fake
 * wall clock through a back-fill, a restart over the same folder and a slow sink.
 */
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <limits>
#include <tuple>

#include "common/civil_time.hpp"
#include "sim/history_blocks.hpp"
#include "sim/history_db.hpp"
#include "sim/history_only_sink.hpp"
#include "sim/memory_sink.hpp"
#include "sim/sim_runner.hpp"

using namespace lc;
using namespace lc::factory;
using namespace lc::sim;

namespace {

// Derives the counters from the time, so result1 grows by 60 and total by 600 a minute. Without a
// speed the row becomes signal_only and is neither eligible nor running.
MinuteRow row(const std::string &node, std::int64_t ts,
              std::optional<int> rpm10) {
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

// Keeps the plain log of everything written and feeds the history tables with
// it.
struct TeeSink : SimSink {
  TeeSink(MemorySink &plain, HistoryDb &db) : plain(plain), db(db) {}
  void write_document(const std::string &path,
                      const nlohmann::json &data) override {
    plain.write_document(path, data);
  }
  std::optional<nlohmann::json>
  read_document(const std::string &path) override {
    return plain.read_document(path);
  }
  void set_realtime(const std::string &path,
                    const nlohmann::json &value) override {
    plain.set_realtime(path, value);
  }
  void append_history_row(const MinuteRow &r) override {
    plain.append_history_row(r);
    db.add_minute(r);
  }
  void append_event(const EventRecord &e) override {
    plain.events.push_back(e);
    db.add_event(e);
  }
  // Only the database needs the batch brackets; the plain log takes its entries directly.
  void begin_bulk() override { db.begin(); }
  void end_bulk() override { db.commit(); }
  // Both are references, so the log and the database must outlive the sink.
  MemorySink &plain;
  HistoryDb &db;
};

auto row_fields(const MinuteRow &r) {
  return std::tuple(r.gateway, r.node, r.ts, r.rpm10, r.quality, r.eligible,
                    r.running, r.result1, r.total, r.state, r.faults, r.preset1,
                    r.operator_id);
}

// Every field the functions answer from; the recorder binding is the panel's.
auto event_fields(const EventRecord &e) {
  // A binding is compared only for recorder events; for others both sides count as empty, so a
  // difference there does not fail the test.
  return std::tuple(e.gateway, e.node, e.kind, e.ts, e.seq, e.key, e.onset,
                    e.blip, e.session, e.worker_id, e.recorder,
                    e.recorder ? e.binding : "", e.start_ms, e.end_ms,
                    e.counter_before, e.set_value, e.pct);
}

} // namespace

TEST(HistoryBlocks, GiveBackEveryFieldExactly) {
  // 1.8e12 ms is exactly 500,000 hours after the epoch, so the modulo takes off nothing here; it
  // keeps the base on a full hour if the number is changed.
  constexpr std::int64_t kHour =
      1'800'000'000'000 - 1'800'000'000'000 % kHourMs;
  constexpr std::int64_t kBig = std::numeric_limits<std::int64_t>::max();
  // An unmeasured speed is set to 0, and only has_rpm tells it from a measured 0 such as the one
  // at minute 9.
  auto minute = [&](int at, bool rpm, std::int64_t rpm10, std::int64_t result1,
                    std::int64_t total) {
    blocks::Minute m;
    m.ts = kHour + at * kMinuteMs;
    m.has_rpm = rpm;
    m.rpm10 = rpm ? rpm10 : 0;
    m.result1 = result1;
    m.total = total;
    return m;
  };
  // The last two rows swing between the smallest and the largest 64-bit values, a step that itself
  // does not fit in a signed 64-bit number, and must still come back exactly. Minute 59 is the
  // last one an hour block can hold.
  std::vector<blocks::Minute> rows = {
      minute(0, true, 254, 990, 2'000'000),
      minute(1, true, 251, 1016, 2'000'026), // the usual running minute
      minute(2, false, 0, 1040, 2'000'050),  // the speed lost, still knitting
      minute(3, true, 251, 2,
             2'000'075),        // a doff: count1 drops, the total goes on
      minute(9, true, 0, 2, 7), // silent for minutes, then a restart
      minute(10, true, -5, std::numeric_limits<std::int64_t>::min(), kBig),
      minute(59, true, kBig, kBig, std::numeric_limits<std::int64_t>::min()),
  };
  rows[2].quality = 2;
  rows[2].eligible = false;
  rows[3].running = true;
  rows[3].state = 2;
  rows[3].faults = 8192 | 1024;
  rows[3].preset1 = 1500;
  rows[3].operator_id = 999;
  // A negative state, all 32 fault bits and a negative preset check that sign and width survive
  // packing.
  rows[5].state = -1;
  rows[5].faults = 0xffffffffLL;
  rows[6].preset1 = -kBig;
  std::vector<blocks::Minute> back;
  const auto packed = blocks::pack_minutes(rows, kHour);
  blocks::unpack_minutes(packed.data(), packed.size(), kHour, back);
  ASSERT_EQ(back.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto &a = rows[i];
    const auto &b = back[i];
    EXPECT_EQ(std::tie(a.ts, a.has_rpm, a.rpm10, a.quality, a.eligible,
                       a.running, a.state, a.faults, a.preset1, a.operator_id,
                       a.result1, a.total),
              std::tie(b.ts, b.has_rpm, b.rpm10, b.quality, b.eligible,
                       b.running, b.state, b.faults, b.preset1, b.operator_id,
                       b.result1, b.total))
        << "row " << i;
  }
  // Two rows with two plain 64-bit counters each would already need 32 bytes, so this bound fails
  // if the counters are stored at full width.
  EXPECT_LT(blocks::pack_minutes({rows[0], rows[1]}, kHour).size(), 24u)
      << "a running minute takes a few bytes";

  // The hour above lies 8 hours into its UTC day, so this base is 8 hours earlier.
  constexpr std::int64_t kDay = kHour - kHour % kDayMs;
  std::vector<blocks::Event> events(4);
  // The first two events share a millisecond and a key; the sequence number tells them apart.
  events[0] = {kDay + 5, 17, "needle", true, false, true, 3, 12};
  events[1] = {kDay + 5, 18, "needle", false, true, true, 3, 0};
  // The start lies a whole day before the block's own day, so times outside the day must survive
  // too. 1212 against a set value of 1200 gives the 101 percent.
  events[2] = {kDay + 9'000'000, 19, "completed", true, false, false, -2, 999,
               kDay - kDayMs,    0,  1212,        1200, 101.0};
  // This event sits on the day's last millisecond and ends a minute into the next day. Its
  // sequence falls from 19 to 4, so the numbers need not rise within a block.
  events[3] = {
      kDay + kDayMs - 1,      4, "gap", true, false, false, 0, 0, kDay + 10,
      kDay + kDayMs + 60'000, 0, 0,     -0.0};
  std::vector<blocks::Event> events_back;
  const auto packed_events = blocks::pack_events(events, kDay);
  blocks::unpack_events(packed_events.data(), packed_events.size(), kDay,
                        events_back);
  ASSERT_EQ(events_back.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto &a = events[i];
    const auto &b = events_back[i];
    EXPECT_EQ(std::tie(a.ts, a.seq, a.key, a.onset, a.blip, a.recorder,
                       a.session, a.worker_id, a.start_ms, a.end_ms,
                       a.counter_before, a.set_value),
              std::tie(b.ts, b.seq, b.key, b.onset, b.blip, b.recorder,
                       b.session, b.worker_id, b.start_ms, b.end_ms,
                       b.counter_before, b.set_value))
        << "event " << i;
    // Comparing bits catches a lost sign on the -0.0 above, because -0.0 == 0.0 is true for
    // doubles.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.pct),
              std::bit_cast<std::uint64_t>(b.pct))
        << "event " << i;
  }

  // A cut-off block is reported, not read as fewer rows.
  std::vector<blocks::Minute> ignored;
  // Even one missing byte must throw; fewer rows returned in silence would look like a panel that
  // had stopped reporting.
  EXPECT_THROW(
      blocks::unpack_minutes(packed.data(), packed.size() - 1, kHour, ignored),
      std::runtime_error);
  std::vector<blocks::Event> ignored_events;
  EXPECT_THROW(blocks::unpack_events(packed_events.data(),
                                     packed_events.size() - 3, kDay,
                                     ignored_events),
               std::runtime_error);
}

// The packed tables answer every read as the plain log of what was written
// would: a simulated day and its live continuation over midnight, with
// restarts, silent panels, a recorder gap reaching into the day before, read
// while blocks are open and after reopening.
TEST(HistoryDb, PackedStoreAnswersLikeThePlainLog) {
  // The process id keeps test runs that overlap on one machine from sharing a file.
  const auto file =
      std::filesystem::temp_directory_path() /
      ("lc_history_same_" + std::to_string(::getpid()) + ".sqlite");
  std::filesystem::remove(file);
  constexpr std::int64_t kStart =
      1797292800000 - 22 * kHourMs; // 2026-12-14T02:00Z
  constexpr std::int64_t kMidnight = 1797292800000;
  const FactorySpec spec = generated_factory(2, 4);
  const std::string g0 = spec.gateways[0].id, g1 = spec.gateways[1].id;
  const std::string n0 = spec.gateways[0].machines[0].node,
                    n1 = spec.gateways[1].machines[2].node;
  MemorySink log(false);
  // The event loop in compare declares its own log, which hides the sink; this pointer still
  // reaches it there.
  const MemorySink *plain = &log;
  auto compare = [&](const HistoryDb &db, const char *when) {
    struct Read {
      std::string gateway, node;
      std::int64_t from, to;
      std::size_t limit;
    };
    // Both ends of a window are inclusive. The second read starts 1 ms after minute 90, so the
    // first minute it can return is 91.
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
      SCOPED_TRACE(std::string(when) + " " + r.gateway + "/" + r.node + " " +
                   lc::format_rfc3339(r.from));
      // Rows held while a gateway was silent arrive late: the answer is in time
      // order.
      std::vector<MinuteRow> want;
      for (const MinuteRow &row : plain->rows)
        if (row.gateway == r.gateway && row.node == r.node &&
            row.ts >= r.from && row.ts <= r.to)
          want.push_back(row);
      std::stable_sort(want.begin(), want.end(),
                       [](auto &a, auto &b) { return a.ts < b.ts; });
      // The limit is applied after sorting, so it keeps the earliest rows by time and not the
      // first ones written.
      if (want.size() > r.limit)
        want.resize(r.limit);
      const auto got = db.minutes(r.gateway, r.node, r.from, r.to, r.limit);
      // The loop below indexes want by got's size, so unequal sizes must stop here. A failed
      // ASSERT leaves only this lambda; the test itself goes on.
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(row_fields(got[i]), row_fields(want[i])) << "row " << i;
      for (EventRecord::Kind kind : kinds) {
        std::vector<EventRecord> log;
        for (const EventRecord &e : plain->events)
          if (e.gateway == r.gateway && e.node == r.node && e.kind == kind)
            log.push_back(e);
        // Time alone does not order events that share a millisecond, so the sequence breaks the
        // tie, as it does for paging.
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
        if (in_window.size() > 2) {
          // A position is exclusive: a page of one event after the second must hold the third.
          const HistoryDb::Position after{in_window[1].ts, in_window[1].seq};
          const auto page =
              db.events(r.gateway, r.node, kind, r.from, r.to, 1, after);
          ASSERT_EQ(page.size(), 1u);
          EXPECT_EQ(event_fields(page[0]), event_fields(in_window[2]));
        }
        std::optional<EventRecord> last;
        // Looks at the whole log, not the window, so neither the start nor the limit matters. An
        // event exactly at r.to counts, although the database call is named "before".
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
    // This scope ends the simulator, the sink and then the database, in that order, so the file is
    // closed before it is opened again below.
    HistoryDb db(file.string());
    TeeSink sink(log, db);
    Simulator sim(spec, sink,
                  SimOptions{.seed = 5,
                             .ingest_period_ms = 5000,
                             .random_outages = true});
    sim.start(kStart);
    // The fast run stops at 23:40, so the live steps cross midnight and fill both an old and a new
    // day block.
    sim.backfill(kMidnight - 20 * kMinuteMs);
    auto live = [&](std::int64_t to) {
      sink.begin_bulk();
      sim.advance_to(to);
      sink.end_bulk();
    };
    auto force = [&](const std::string &g, const std::string &n, Scenario s,
                     std::int64_t ms) {
      sink.begin_bulk();
      // An empty answer means the scenario was applied; any other text says why it was refused and
      // is shown by the failure.
      ASSERT_EQ(sim.apply_scenario({g, n, s, ms, 5, ""}), "");
      sink.end_bulk();
    };
    force(g1, n1, Scenario::Restart, 0);
    live(kMidnight - 12 * kMinuteMs);
    // It is 23:48 here. The forced silences end at 23:57 and 23:54, before the run reaches 00:04,
    // so rows held meanwhile are written late but in time for the first comparison.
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
    live(kMidnight + 10 * kMinuteMs + 30 * kSecondMs);
    compare(db, "open");
  }
  HistoryDb reopened(file.string());
  compare(reopened, "reopened");
  // The run stopped at 00:10:30, so 00:10 is the last minute that can be stored.
  EXPECT_EQ(reopened.latest_minute(), kMidnight + 10 * kMinuteMs);
  std::filesystem::remove(file);
  // SQLite keeps these two side files next to a database in write-ahead mode.
  std::filesystem::remove(file.string() + "-wal");
  std::filesystem::remove(file.string() + "-shm");
}

TEST(HistoryDb, KeepsRowsPerPanelAndReadsWindowsInOrder) {
  HistoryDb db(":memory:");
  for (int i = 0; i < 10; ++i) {
    // Panel A has no speed at minutes 0, 3, 6 and 9, where i % 3 is 0. Panel B writes the same
    // minutes at a fixed 100, so a mix-up of the two would show.
    db.add_minute(row("A", 1'800'000'000'000 + i * kMinuteMs,
                      i % 3 ? std::optional<int>(254) : std::nullopt));
    db.add_minute(row("B", 1'800'000'000'000 + i * kMinuteMs, 100));
  }
  auto rows = db.minutes("G1", "A", 1'800'000'000'000 + 2 * kMinuteMs,
                         1'800'000'000'000 + 5 * kMinuteMs, 100);
  // Minutes 2 to 5 with both ends included make four rows; rows[1] is minute 3, one of those
  // without a speed.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].ts, 1'800'000'000'000 + 2 * kMinuteMs);
  EXPECT_FALSE(rows[1].rpm10) << "an unmeasured speed stays unknown";
  EXPECT_EQ(rows[1].quality, "signal_only");
  EXPECT_EQ(rows[0].rpm10, 254);
  EXPECT_EQ(rows[0].faults, 1024u);
  EXPECT_EQ(db.minutes("G1", "A", 0, 2'000'000'000'000, 3).size(), 3u);
  EXPECT_TRUE(db.minutes("G1", "Z", 0, 2'000'000'000'000, 3).empty());
  EXPECT_EQ(db.latest_minute(), 1'800'000'000'000 + 9 * kMinuteMs);
  // A minute written again replaces the stored one; a later minute of a stored
  // hour joins it.
  MinuteRow again = row("A", 1'800'000'000'000 + 2 * kMinuteMs, 111);
  // Minute 2 first held 254. After the rewrite it reads 111, and the panel still has ten rows
  // instead of eleven.
  db.add_minute(again);
  auto back = db.minutes("G1", "A", again.ts, again.ts, 10);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].rpm10, 111);
  EXPECT_EQ(db.minutes("G1", "A", 0, 2'000'000'000'000, 100).size(), 10u);
}

// The same node id on two gateways names two panels, however their writes and
// reads interleave, also for a gateway that was asked for before it had any
// panel; a panel's handle reads what its names read.
TEST(HistoryDb, KeepsEachGatewaysPanelsApart) {
  HistoryDb db(":memory:");
  constexpr std::int64_t kT0 = 1'800'000'000'000;
  // Asking for an unknown panel must not create it: find still answers nothing, and the later G3
  // writes must still be found.
  EXPECT_TRUE(db.minutes("G3", "A", 0, 2'000'000'000'000, 10).empty());
  EXPECT_FALSE(db.find("G3", "A"));
  const struct {
    const char *gateway;
    int rpm10;
  } writes[] = {{"G1", 101}, {"G2", 202}, {"G1", 103},
                {"G3", 304}, {"G3", 305}, {"G2", 206}};
  // The index also sets the minute, so no two writes share a time; G1, for example, gets minutes 0
  // and 2.
  for (std::size_t i = 0; i < std::size(writes); ++i) {
    MinuteRow r = row("A", kT0 + static_cast<std::int64_t>(i) * kMinuteMs,
                      writes[i].rpm10);
    r.gateway = writes[i].gateway;
    db.add_minute(r);
  }
  const struct {
    const char *gateway;
    std::vector<int> rpm10;
  } expected[] = {
      {"G1", {101, 103}}, {"G2", {202, 206}}, {"G3", {304, 305}}, {"G4", {}}};
  for (const auto &e : expected) {
    std::vector<int> got, got_by_handle;
    // A missing speed would show up as -1, which matches no expected value.
    for (const MinuteRow &r :
         db.minutes(e.gateway, "A", 0, 2'000'000'000'000, 10))
      got.push_back(r.rpm10.value_or(-1));
    EXPECT_EQ(got, e.rpm10) << e.gateway;
    // G4 was never written, so its handle is empty, and reading through an empty handle must give
    // no rows.
    const auto panel = db.find(e.gateway, "A");
    EXPECT_EQ(static_cast<bool>(panel), !e.rpm10.empty()) << e.gateway;
    for (const MinuteRow &r : db.minutes(panel, 0, 2'000'000'000'000, 10)) {
      got_by_handle.push_back(r.rpm10.value_or(-1));
      EXPECT_EQ(r.gateway, e.gateway);
    }
    EXPECT_EQ(got_by_handle, e.rpm10) << e.gateway;
  }
}

TEST(HistoryDb, PagesEventsByTimeAndSequence) {
  HistoryDb db(":memory:");
  for (int i = 0; i < 5; ++i) {
    EventRecord e;
    e.gateway = "G1";
    e.node = "A";
    // Integer division puts the five events at 1000, 1000, 1001, 1001 and 1002, with sequences 1
    // to 5.
    e.ts = 1000 + i / 2;
    e.seq = i + 1;
    e.key = "gate";
    e.onset = i % 2 == 0;
    e.recorder = true;
    e.binding = std::string(32, 'a');
    e.ring_gen = "0000beef";
    db.add_event(e);
  }
  auto first = db.events("G1", "A", EventRecord::Kind::Fault, 0, 5000, 3);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].binding, std::string(32, 'a'));
  // The first page ends at time 1001, sequence 3. Sequence 4 has the same time, so paging by time
  // alone would either skip it or repeat sequence 3.
  auto rest = db.events("G1", "A", EventRecord::Kind::Fault, 0, 5000, 3,
                        HistoryDb::Position{first.back().ts, first.back().seq});
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].seq, 4);
  // Two events lie at 1001; the bound is inclusive and the higher sequence wins.
  EXPECT_EQ(
      db.last_event_before("G1", "A", EventRecord::Kind::Fault, 1001)->seq, 4);
  EXPECT_TRUE(
      db.events("G1", "A", EventRecord::Kind::State, 0, 5000, 3).empty());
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
  // The clock reads wall by reference, so the test moves time by changing that variable.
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
    // Two days have 2880 minutes and the bound is 2592, which leaves room for minutes lost to
    // silent spells.
    EXPECT_GT(first_rows, 2u * 24 * 60 * 9 / 10)
        << "nearly every minute of two days";
  }
  // The first runner and its database are gone by now; what the second one knows of the earlier
  // run comes from the folder.
  wall += 3 * kHourMs;
  {
    HistoryDb db((dir / "history.sqlite").string());
    HistoryOnlySink sink(db);
    SimRunner runner(spec, sink, db, options);
    const BackfillReport r = runner.prepare();
    // The range spans 51 hours because it still starts at the first run's origin, not two days
    // before the new time.
    EXPECT_EQ(r.to_ms - r.from_ms, 2 * kDayMs + 3 * kHourMs)
        << "the origin is kept";
    const auto rows =
        db.minutes("ZUVO-GTWY-B00001", "N00001", 0, wall, 1'000'000);
    // Three hours add up to 180 minutes, of which 30 may be missing.
    EXPECT_GT(rows.size(), first_rows + 150);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // Allows 40 counts a minute plus one, so 121 across a gap of three minutes. A counter that
      // falls back passes, since only upward jumps are limited.
      ASSERT_LE(rows[i].result1 - rows[i - 1].result1,
                40 * (rows[i].ts - rows[i - 1].ts) / kMinuteMs + 1)
          << "no jump where the second run took over, at "
          << lc::format_rfc3339(rows[i].ts);
    }
    // Ten seconds hold two cycles at the default ingest period of 5 s, enough for the live value
    // to appear.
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
    SlowSink(HistoryDb &db, std::int64_t &wall)
        : HistoryOnlySink(db), wall(wall) {}
    void append_history_row(const MinuteRow &r) override {
      HistoryOnlySink::append_history_row(r);
      // Every stored row moves the wall clock on by 20 ms, also during the catch-up, so the target
      // keeps moving while the runner works.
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
    // Five panels over 1440 minutes come to 7200 rows, or 144 s at 20 ms each; the 120 s bound
    // tolerates some missing rows.
    ASSERT_GT(wall - r.to_ms, 2 * kMinuteMs) << "the back-fill took wall time";
    // prepare must go on past the end of its first range until it meets the moving clock. That is
    // possible because a simulated minute of five rows costs only about 100 ms.
    EXPECT_EQ(runner.sim_now(), wall);
    runner.catch_up();
    const auto rows = db.minutes("ZUVO-GTWY-B00001", "N00001",
                                 wall - 5 * kMinuteMs, wall, 100);
    ASSERT_FALSE(rows.empty())
        << "the minutes spent back-filling are simulated too";
    // The newest row must be under two minutes old, so the catch-up reached the present and did
    // not stop at the back-fill's end.
    EXPECT_GT(rows.back().ts, wall - 2 * kMinuteMs);
  }
  std::filesystem::remove_all(dir);
}
