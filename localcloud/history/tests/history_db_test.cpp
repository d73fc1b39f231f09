/*
 * Checks the packed minute and event blocks by a round trip, and the history database through its
 * reads and writes. The block tests use limit values and cut-off input. The database tests mostly
 * run in memory, while the HistoryFile tests use a real file, because they must close it, change
 * its version or tables with plain SQL and open it again.
 */
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <limits>
#include <span>

#include "common/civil_time.hpp"
#include "history/history_blocks.hpp"
#include "history/history_db.hpp"
#include "store/sqlite.hpp"

using namespace lc;
using namespace lc::history;

namespace {

// Builds a row whose quality, eligible and running fields follow from whether a speed is given.
// The counters come from the time, so from one minute to the next result1 rises by 60 and total by
// 600.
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

} // namespace

TEST(HistoryBlocks, GiveBackEveryFieldExactly) {
  // Rows are packed relative to the start of their hour. This instant is exactly 500,000 hours
  // after the epoch, so the remainder is zero and the offsets 0 to 59 below stay inside one block.
  constexpr std::int64_t kHour =
      1'800'000'000'000 - 1'800'000'000'000 % kHourMs;
  constexpr std::int64_t kBig = std::numeric_limits<std::int64_t>::max();
  // A minute without a speed gets rpm10 0, so the comparison below does not depend on a value that
  // has no meaning.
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
  // The rows mix small steps, a falling counter, missing minutes and the limits of the number
  // type. In the last two rows total goes from the largest value to the smallest and result1 the
  // other way, steps that do not fit in a signed 64-bit number themselves.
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
  // The fields the helper does not set are changed on single rows, so most of them must change and
  // then return to their default in the next row.
  rows[2].quality = 2;
  rows[2].eligible = false;
  rows[3].running = true;
  rows[3].state = 2;
  rows[3].faults = 8192 | 1024;
  rows[3].preset1 = 1500;
  rows[3].operator_id = 999;
  rows[5].state = -1;
  // All 32 fault bits are set but the value is positive; read back as a signed 32-bit number it
  // would be -1 and fail the comparison.
  rows[5].faults = 0xffffffffLL;
  rows[6].preset1 = -kBig;
  std::vector<blocks::Minute> back;
  const auto packed = blocks::pack_minutes(rows, kHour);
  blocks::unpack_minutes(packed, kHour, back);
  // The loop below indexes both lists, so a wrong size has to end the test here.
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
  // The second row differs from the first by a minute, a slightly lower speed and small counter
  // steps, the case that has to stay cheap.
  EXPECT_LT(blocks::pack_minutes({rows[0], rows[1]}, kHour).size(), 24u)
      << "a running minute takes a few bytes";

  // Events are packed relative to their day. The hour above lies 8 hours into its UTC day, so this
  // steps back by 28,800,000 ms.
  constexpr std::int64_t kDay = kHour - kHour % kDayMs;
  std::vector<blocks::Event> events(4);
  // The first two events share one millisecond and differ in sequence, so their order and both
  // numbers must survive.
  events[0] = {kDay + 5, 17, "needle", true, false, true, 3, 12};
  events[1] = {kDay + 5, 18, "needle", false, true, true, 3, 0};
  // A roll that began a whole day before the block it is stored in, with a negative session. Its
  // percentage fits its counters: 1212 of 1200 is 101.
  events[2] = {kDay + 9'000'000, 19, "completed", true, false, false, -2, 999,
               kDay - kDayMs,    0,  1212,        1200, 101.0};
  // The last millisecond that still belongs to the day, with an end one minute past it and a
  // sequence lower than that of the event before.
  events[3] = {
      kDay + kDayMs - 1,      4, "gap", true, false, false, 0, 0, kDay + 10,
      kDay + kDayMs + 60'000, 0, 0,     -0.0};
  std::vector<blocks::Event> events_back;
  const auto packed_events = blocks::pack_events(events, kDay);
  blocks::unpack_events(packed_events, kDay, events_back);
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
    // Compared by bits because -0.0 equals 0.0 as a number, and a lost sign would go unnoticed.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.pct),
              std::bit_cast<std::uint64_t>(b.pct))
        << "event " << i;
  }

  // A cut-off block is reported, not read as fewer rows.
  std::vector<blocks::Minute> ignored;
  // One missing byte is enough: the reader has to throw rather than return the rows it could still
  // read.
  EXPECT_THROW(blocks::unpack_minutes(
                   std::span(packed).first(packed.size() - 1), kHour, ignored),
               std::runtime_error);
  std::vector<blocks::Event> ignored_events;
  EXPECT_THROW(blocks::unpack_events(
                   std::span(packed_events).first(packed_events.size() - 3),
                   kDay, ignored_events),
               std::runtime_error);
}

TEST(HistoryDb, KeepsRowsPerPanelAndReadsWindowsInOrder) {
  HistoryDb db(":memory:");
  // The two panels are written in turn, so their rows must be kept apart. Panel A has no speed at
  // minutes 0, 3, 6 and 9.
  for (int i = 0; i < 10; ++i) {
    db.add_minute(row("A", 1'800'000'000'000 + i * kMinuteMs,
                      i % 3 ? std::optional<int>(254) : std::nullopt));
    db.add_minute(row("B", 1'800'000'000'000 + i * kMinuteMs, 100));
  }
  auto rows = db.minutes("G1", "A", 1'800'000'000'000 + 2 * kMinuteMs,
                         1'800'000'000'000 + 5 * kMinuteMs, 100);
  // Both ends of the window are included: minutes 2, 3, 4 and 5. The second of them is minute 3,
  // which has no speed.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].ts, 1'800'000'000'000 + 2 * kMinuteMs);
  EXPECT_FALSE(rows[1].rpm10) << "an unmeasured speed stays unknown";
  EXPECT_EQ(rows[1].quality, "signal_only");
  EXPECT_EQ(rows[0].rpm10, 254);
  EXPECT_EQ(rows[0].faults, 1024u);
  // The last argument limits the number of rows, here to 3 of the 10 stored.
  EXPECT_EQ(db.minutes("G1", "A", 0, 2'000'000'000'000, 3).size(), 3u);
  EXPECT_TRUE(db.minutes("G1", "Z", 0, 2'000'000'000'000, 3).empty());
  EXPECT_EQ(db.latest_minute(), 1'800'000'000'000 + 9 * kMinuteMs);
  // A minute written again replaces the stored one; a later minute of a stored
  // hour joins it.
  MinuteRow again = row("A", 1'800'000'000'000 + 2 * kMinuteMs, 111);
  db.add_minute(again);
  auto back = db.minutes("G1", "A", again.ts, again.ts, 10);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].rpm10, 111);
  // Still ten rows: the rewritten minute took the place of the old one and was not added beside
  // it.
  EXPECT_EQ(db.minutes("G1", "A", 0, 2'000'000'000'000, 100).size(), 10u);
}

// The same node id on two gateways names two panels, however their writes and
// reads interleave, also for a gateway that was asked for before it had any
// panel; a panel's handle reads what its names read.
TEST(HistoryDb, KeepsEachGatewaysPanelsApart) {
  HistoryDb db(":memory:");
  constexpr std::int64_t kT0 = 1'800'000'000'000;
  // Asking for an unknown panel must neither create it nor leave behind an answer that hides the
  // panel once G3 writes its first row.
  EXPECT_TRUE(db.minutes("G3", "A", 0, 2'000'000'000'000, 10).empty());
  EXPECT_FALSE(db.find("G3", "A"));
  const struct {
    const char *gateway;
    int rpm10;
  } writes[] = {{"G1", 101}, {"G2", 202}, {"G1", 103},
                {"G3", 304}, {"G3", 305}, {"G2", 206}};
  // Each write gets its own minute, so G1 holds minutes 0 and 2, G2 minutes 1 and 5, and G3
  // minutes 3 and 4.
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
    for (const MinuteRow &r :
         db.minutes(e.gateway, "A", 0, 2'000'000'000'000, 10))
      got.push_back(r.rpm10.value_or(-1));
    EXPECT_EQ(got, e.rpm10) << e.gateway;
    const auto panel = db.find(e.gateway, "A");
    EXPECT_EQ(static_cast<bool>(panel), !e.rpm10.empty()) << e.gateway;
    // For G4 the handle is empty, and reading through it must give no rows instead of failing.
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
    // Two events share each time: sequences 1 to 5 fall on 1000, 1000, 1001, 1001 and 1002.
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
  // The first page ends at time 1001 with sequence 3. Sequence 4 has the same time, so a position
  // made of the time alone would skip it or repeat sequence 3.
  auto rest = db.events("G1", "A", EventRecord::Kind::Fault, 0, 5000, 3,
                        HistoryDb::Position{first.back().ts, first.back().seq});
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].seq, 4);
  // The given time is included: the event found is itself at 1001, and the higher sequence wins.
  EXPECT_EQ(
      db.last_event_before("G1", "A", EventRecord::Kind::Fault, 1001)->seq, 4);
  EXPECT_TRUE(
      db.events("G1", "A", EventRecord::Kind::State, 0, 5000, 3).empty());
}

// The tables' version is kept in the file: a file written before it was kept
// (version 0) opens with its history, whether it holds today's tables or the
// unpacked ones before them, and a file of a newer version is refused.
class HistoryFile : public ::testing::Test {
protected:
  // Also cleared before the test, since a run that was broken off may have left a file under the
  // same process id.
  void SetUp() override { remove(); }
  void TearDown() override { remove(); }
  void remove() {
    // SQLite keeps its write-ahead log and shared memory beside the database under these endings;
    // a log left behind must not meet a new file.
    for (const char *end : {"", "-wal", "-shm"})
      std::filesystem::remove(file_.string() + end);
  }
  // Runs a query on a connection of its own and gives the first column, or -1 without a row. The
  // tests call it after their HistoryDb has gone out of scope.
  std::int64_t pragma(const std::string &sql) {
    lc::store::Database db(file_);
    auto st = db.prepare(sql);
    return st.step() ? st.integer(0) : -1;
  }
  void exec(const std::string &sql) { lc::store::Database(file_).exec(sql); }

  const std::filesystem::path file_ =
      std::filesystem::temp_directory_path() /
      ("lc_history_version_" + std::to_string(::getpid()) + ".sqlite");
};

TEST_F(HistoryFile, OpensEveryVersionItKnowsAndRefusesANewerOne) {
  constexpr std::int64_t kT0 = 1'800'000'000'000;
  {
    HistoryDb db(file_.string());
    db.add_minute(row("A", kT0, 254));
    db.set_meta("origin_ms", "1");
  }
  EXPECT_EQ(pragma("PRAGMA user_version"), 2);

  // Version 0 with today's tables: opening has to look at the tables themselves, not just the
  // number, to keep the rows.
  exec("PRAGMA user_version = 0");
  {
    HistoryDb db(file_.string());
    EXPECT_EQ(db.minutes("G1", "A", 0, kT0, 10).size(), 1u)
        << "today's tables are kept";
    EXPECT_EQ(db.meta("origin_ms"), "1");
  }
  EXPECT_EQ(pragma("PRAGMA user_version"), 2);

  // Version 1 had no daily totals: it keeps its minutes and gains them empty.
  exec("DROP TABLE sim_machine_days; PRAGMA user_version = 1");
  {
    HistoryDb db(file_.string());
    EXPECT_EQ(db.minutes("G1", "A", 0, kT0, 10).size(), 1u);
    EXPECT_TRUE(db.machine_days("G1", "A", 0, kT0).empty());
    lc::history::MachineDay day{
        "G1", "A", kT0 - 1000, 600, 420, 3, {{7, 300, 200}, {8, 100, 90}}};
    db.add_machine_day(day);
    day.run_minutes = 421;
    // The same day is added twice with a changed run time; one entry with 421 minutes shows that
    // the second replaced the first, workers included.
    db.add_machine_day(day);
    const auto days = db.machine_days("G1", "A", 0, kT0);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].run_minutes, 421);
    EXPECT_EQ(days[0].completed_rolls, 3);
    ASSERT_EQ(days[0].workers.size(), 2u);
    EXPECT_EQ(days[0].workers[1].id, 8);
    EXPECT_EQ(days[0].workers[1].run_minutes, 90);
  }
  EXPECT_EQ(pragma("PRAGMA user_version"), 2);

  exec("PRAGMA user_version = 3");
  EXPECT_THROW(HistoryDb{file_.string()}, std::runtime_error);
}

TEST_F(HistoryFile, TheUnpackedTablesOfBeforeGiveWayToThePackedOnes) {
  // The old layout is built by hand, and its version stays 0 as in any new SQLite file. What tells
  // it from today's is its tables.
  exec("CREATE TABLE sim_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
       "CREATE TABLE sim_panels(id INTEGER PRIMARY KEY, gateway TEXT NOT NULL,"
       " node TEXT NOT NULL, binding TEXT NOT NULL DEFAULT '',"
       " ring_gen TEXT NOT NULL DEFAULT '', UNIQUE(gateway, node));"
       "CREATE TABLE sim_minutes(panel INTEGER NOT NULL, hour INTEGER NOT NULL,"
       " rows BLOB NOT NULL);"
       "INSERT INTO sim_meta VALUES('origin_ms', '1')");
  {
    HistoryDb db(file_.string());
    EXPECT_EQ(db.meta("origin_ms"), "1");
    db.add_minute(row("A", 1'800'000'000'000, 254));
    EXPECT_EQ(db.latest_minute(), 1'800'000'000'000);
  }
  // The old minutes table must be gone, while the meta value read above was carried over.
  EXPECT_EQ(pragma("SELECT COUNT(*) FROM sqlite_master WHERE name = "
                   "'sim_minutes'"),
            0);
  EXPECT_EQ(pragma("PRAGMA user_version"), 2);
}
