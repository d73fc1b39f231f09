/*
 * Checks what the Simulator writes for a small three-gateway factory, using a MemorySink that
 * keeps the rows, events, documents and a log of writes. Most tests begin with an HourRun, which
 * back-fills two hours and clears the write log, then force scenarios, move time on with
 * advance_to() and compare the outputs with each other. The helpers select a panel's events, build
 * scenario requests and match roll events with the counter drops in the minute rows. Others build
 * a Simulator directly to set a shift timetable, back-fill a whole day or start again part-way
 * through a course. Fixed seeds make the runs repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "common/civil_time.hpp"
#include "history/fault_bits.hpp"
#include "history/memory_sink.hpp"
#include "sim/simulator.hpp"

using namespace lc;
using namespace lc::factory;
using namespace lc::history;
using namespace lc::sim;
using nlohmann::json;

namespace {

constexpr std::int64_t kOrigin = 1797292800000; // 2026-12-15T00:00:00Z

// Three gateways of eight panels each. Panel ids join the gateway and machine numbers, as in N13,
// so a node id is unique across the factory and the tests can look panels up by node alone.
FactorySpec small_factory() {
  json doc = {
      {"factory", {{"id", "demo-factory"}, {"timezone", "Asia/Kolkata"}}},
      {"workers",
       {{{"id", 1}, {"name", "Asha"}},
        {{"id", 2}, {"name", "Ravi"}},
        {{"id", 3}, {"name", "Meena"}}}}};
  doc["gateways"] = json::array();
  for (int g = 0; g < 3; ++g) {
    json machines = json::array();
    // Machines 0, 3 and 6 of each gateway are DSPC panels, which decides where the wiring scenario
    // is accepted. Speeds run from 24 to 31, below the ceiling of 40 counts a minute that the
    // tests allow.
    for (int m = 0; m < 8; ++m)
      machines.push_back(
          {{"node_id", "N" + std::to_string(g) + std::to_string(m)},
           {"panel_type", m % 3 == 0 ? "dspc_display" : "ch_panel"},
           {"set_value", 1000},
           {"rpm", 24 + m}});
    // Only the third gateway is a burst one; the first test counts on that when it compares the
    // number of records with the number of boards.
    doc["gateways"].push_back({{"id", "ZUVO-GTWY-T" + std::to_string(g)},
                               {"burst", g == 2},
                               {"machines", machines}});
  }
  return parse_factory_spec(doc);
}

// The member order matters: sim is built from spec and sink, and C++ initialises members in the
// order they are declared.
struct HourRun {
  MemorySink sink;
  FactorySpec spec = small_factory();
  Simulator sim{spec, sink,
                SimOptions{.seed = 77,
                           .ingest_period_ms = 5000,
                           .random_outages = false}};
  HourRun() {
    sim.start(kOrigin);
    sim.backfill(kOrigin + 2 * kHourMs);
    // Only the log of writes is emptied. Rows, events and documents of the back-fill stay, so
    // rolls and fault onsets from before the live part can still be found.
    sink.log.clear();
  }
};

// The pointers lead into s.events and go stale when that vector grows. Callers must fetch the list
// again after advancing the simulator or applying a scenario that adds an event.
std::vector<const EventRecord *> events_of(const MemorySink &s,
                                           const std::string &node,
                                           const std::string &coll) {
  std::vector<const EventRecord *> out;
  for (const EventRecord &e : s.events)
    if (e.node == node && e.collection() == coll)
      out.push_back(&e);
  return out;
}

// Fills the positional fields of a request. An empty n addresses the whole gateway, and via names
// the gateway that carries another one's panels in a relay.
ScenarioRequest req(std::string g, std::string n, Scenario s, std::int64_t ms,
                    int bit, std::string via = "") {
  return {std::move(g), std::move(n), s, ms, bit, std::move(via), 0};
}

// A recorded roll is the cloud's reading of the counter drop: it carries the
// time of the first minute row taken after the doff, the row where the counter
// series shows the drop, so a front end that reads rolls from the rows finds
// the same moment. It runs from the minute that showed the previous roll.
// Answers how many rolls were checked.
int expect_rolls_on_their_drop_rows(const MemorySink &sink) {
  std::map<std::string, std::vector<const MinuteRow *>> rows;
  for (const MinuteRow &r : sink.rows)
    rows[r.gateway + "/" + r.node].push_back(&r);
  // Rows held back by a silent gateway are appended late, so each panel's list is put in time
  // order before neighbours are compared.
  for (auto &[key, list] : rows)
    std::sort(
        list.begin(), list.end(),
        [](const MinuteRow *a, const MinuteRow *b) { return a->ts < b->ts; });
  std::map<std::string, std::int64_t> previous_roll;
  int checked = 0;
  for (const EventRecord &e : sink.events) {
    if (e.kind != EventRecord::Kind::Roll)
      continue;
    const std::string key = e.gateway + "/" + e.node;
    const auto &list = rows[key];
    // end_ms is the moment of the doff and ts the moment of the reading; the search finds the
    // first row at or after the doff.
    auto at = std::find_if(list.begin(), list.end(), [&](const MinuteRow *r) {
      return r->ts >= e.end_ms;
    });
    const std::string where = key + " doff at " + lc::format_rfc3339(e.end_ms);
    // The checks below also read the row before, so a roll at either end of the list is reported
    // and skipped.
    if (at == list.end() || at == list.begin()) {
      ADD_FAILURE() << where << " has no rows around it";
      continue;
    }
    // A doff forced at the very millisecond of a row comes after that row was
    // taken.
    if ((*at)->ts == e.end_ms && (*at)->result1 >= (*(at - 1))->result1 &&
        at + 1 != list.end())
      ++at;
    // For a doff at exactly 02:02 whose 02:02 row shows no drop, the step above has moved on to
    // the row of 02:03, and the roll must carry 02:03.
    EXPECT_EQ(e.ts, (*at)->ts)
        << where << " is not dated by the first row after it";
    EXPECT_LT((*at)->result1, (*(at - 1))->result1)
        << where << ": its row shows no counter drop";
    // The stored document must agree with the event record; at() throws if no document was written
    // at the event's path.
    const json doc = sink.documents.at(e.path());
    EXPECT_EQ(doc["ts"], e.ts);
    EXPECT_EQ(doc["duration_ms"], doc["ts"].get<std::int64_t>() -
                                      doc["start_ms"].get<std::int64_t>());
    // A roll starts at the ts of the panel's previous roll, not at its end_ms. The first roll seen
    // of a panel has nothing to be compared with.
    if (previous_roll.count(key)) {
      EXPECT_EQ(doc["start_ms"], previous_roll[key]) << where;
    }
    previous_roll[key] = e.ts;
    ++checked;
  }
  // And each drop is one roll.
  for (auto &[key, list] : rows)
    for (std::size_t i = 1; i < list.size(); ++i) {
      if (list[i]->result1 >= list[i - 1]->result1)
        continue;
      // Exactly one is wanted, so a missing roll and a doubled one both fail. Key and list are
      // structured bindings, and naming them in the capture list also suits compilers that can't
      // capture them through a plain [&].
      const auto n =
          std::count_if(sink.events.begin(), sink.events.end(),
                        [&, &key = key, &list = list](const EventRecord &e) {
                          return e.kind == EventRecord::Kind::Roll &&
                                 e.gateway + "/" + e.node == key &&
                                 e.ts == list[i]->ts;
                        });
      EXPECT_EQ(n, 1) << key << " drop at " << lc::format_rfc3339(list[i]->ts);
    }
  return checked;
}

} // namespace

// Walks the log in write order and keeps the latest feed and board of each gateway, so that each
// write is compared with those before it in its own cycle.
TEST(Simulator,
     EachCycleWritesFeedBoardAndRecordForOneRevisionWithIdenticalValues) {
  HourRun run;
  run.sim.advance_to(kOrigin + 3 * kHourMs);
  std::map<std::string, std::int64_t> last_rev;
  std::map<std::string, json> feed_of;
  std::map<std::string, json> board_of;
  int records = 0, boards = 0;
  for (const MemorySink::Write &w : run.sink.log) {
    if (w.kind == MemorySink::Write::Kind::Realtime) {
      // Cuts off the five characters of "live/" and leaves the gateway id.
      const std::string g = w.path.substr(5);
      const std::int64_t rev = w.value["accepted_ingest_revision"];
      // last_rev starts at 0 for a gateway not seen before, so the first live cycle after the
      // back-fill must carry revision 1.
      EXPECT_EQ(rev, last_rev[g] + 1) << "revisions grow by one per cycle";
      last_rev[g] = rev;
      feed_of[g] = w.value;
      continue;
    }
    if (w.path.find("/live_board/current") != std::string::npos) {
      // The gateway id stands between "device_telemetry/", which is 17 characters long, and the
      // next slash.
      const std::string g = w.path.substr(17, w.path.find('/', 17) - 17);
      ++boards;
      const json &feed = feed_of[g];
      // Indexing the map for a gateway without a feed yields a null value, which is how a board
      // written before its feed is caught.
      ASSERT_FALSE(feed.is_null()) << "the feed comes first";
      EXPECT_EQ(w.value["accepted_ingest_revision"],
                feed["accepted_ingest_revision"]);
      EXPECT_EQ(w.value["gateway_ts"], feed["t"]);
      EXPECT_GT(w.value["gateway_ts"].get<std::int64_t>(), 1'000'000'000'000)
          << "milliseconds";
      EXPECT_EQ(w.value["board_complete"], true);
      EXPECT_EQ(w.value["board_schema"], 3);
      // The feed packs each panel into an array by position, and each position must match the
      // fuller board. The first is d0 in tenths, rounded, so 24.26 is sent as 243.
      for (auto &[node, entry] : feed["m"].items()) {
        const json &mach = w.value["machines"][node];
        const json &panel = w.value["slaves"][node]["machine"];
        EXPECT_EQ(entry[0], static_cast<std::int64_t>(
                                std::lround(mach["d0"].get<double>() * 10)));
        EXPECT_EQ(entry[1], mach["d1"]);
        EXPECT_EQ(entry[1], panel["result1"]);
        EXPECT_EQ(entry[2], mach["d8"]);
        EXPECT_EQ(entry[3], mach["fault_flags_now"]);
        EXPECT_EQ(entry[4] == 1,
                  w.value["slaves"][node]["pc0ae_online"].get<bool>());
        // The revision is repeated on each machine, in the board and in the feed's health part,
        // and must be the same there.
        EXPECT_EQ(mach["quality"]["accepted_ingest_revision"],
                  w.value["accepted_ingest_revision"]);
        EXPECT_EQ(feed["health"][node]["accepted_ingest_revision"],
                  feed["accepted_ingest_revision"]);
      }
      board_of[g] = w.value;
      continue;
    }
    // A path with no further slash after the gateway id is the record itself; the board and the
    // history documents lie deeper.
    if (w.path.rfind("device_telemetry/", 0) == 0 &&
        w.path.find('/', 17) == std::string::npos) {
      ++records;
      const std::string g = w.path.substr(17);
      // Works on a copy of the board without the two fields that only the board carries; what is
      // left must equal the record.
      json board = board_of[g];
      board.erase("board_complete");
      board.erase("board_schema");
      EXPECT_EQ(board, w.value)
          << "record and board of one revision are the same";
      // The feed written earlier in the cycle already names the revision of the record that
      // follows it.
      EXPECT_EQ(feed_of[g]["record_ingest_revision"],
                w.value["accepted_ingest_revision"]);
    }
  }
  // One hour at an ingest every 5 seconds makes 720 cycles for each of the three gateways, 2,160
  // boards in all.
  EXPECT_EQ(boards, 3 * 720);
  EXPECT_LT(records, boards)
      << "the burst gateway writes its record less often";
  // The two ordinary gateways account for 1,440 records, one per cycle, and the burst gateway must
  // add some of its own.
  EXPECT_GT(records, 2 * 720);
}

TEST(Simulator, AnHourOfHistoryKeepsCountersRollsAndFaultEdgesConsistent) {
  HourRun run;
  // Force a few things so that every rule is exercised in the hour.
  run.sim.apply_scenario(
      req("ZUVO-GTWY-T0", "N01", Scenario::Fault, 12 * kMinuteMs, 0));
  run.sim.apply_scenario(req("ZUVO-GTWY-T1", "N12", Scenario::Restart, 0, 0));
  run.sim.apply_scenario(
      req("ZUVO-GTWY-T1", "N13", Scenario::PanelSilent, 15 * kMinuteMs, 0));
  run.sim.apply_scenario(
      req("ZUVO-GTWY-T2", "N24", Scenario::IncompleteDoff, 0, 0));
  run.sim.advance_to(kOrigin + 3 * kHourMs);

  std::map<std::string, std::vector<const MinuteRow *>> rows;
  for (const MinuteRow &r : run.sink.rows)
    rows[r.gateway + "/" + r.node].push_back(&r);
  int rolls_checked = 0, restarts_seen = 0;
  for (auto &[key, list] : rows) {
    const std::string node = key.substr(key.find('/') + 1);
    // Every counter drop between two rows has a roll event (a doff) in that
    // span, and every roll event strictly between two rows shows as a drop
    // there (one at the very millisecond of a row may fall on either side of
    // it).
    std::vector<const EventRecord *> rolls =
        events_of(run.sink, node, "roll_events");
    // Counts the panel's rolls in a span that includes both ends. Callers shrink the span by a
    // millisecond at each end to ask for rolls strictly between two rows.
    auto roll_in = [&](std::int64_t from, std::int64_t to) {
      int n = 0;
      for (const EventRecord *e : rolls)
        n += e->ts >= from && e->ts <= to ? 1 : 0;
      return n;
    };
    for (std::size_t i = 1; i < list.size(); ++i) {
      const MinuteRow &a = *list[i - 1];
      const MinuteRow &b = *list[i];
      // The rows are used unsorted here: no gateway falls silent in this test, so each panel's
      // rows must already arrive in rising time.
      ASSERT_GT(b.ts, a.ts);
      const double minutes = static_cast<double>(b.ts - a.ts) / kMinuteMs;
      if (b.result1 < a.result1) {
        EXPECT_GE(roll_in(a.ts, b.ts), 1)
            << key << " counter drop without a roll at "
            << lc::format_rfc3339(b.ts);
      } else {
        // The ceiling follows the gap between the rows: 41 counts for one minute, 601 across the
        // quarter of an hour a panel is silent.
        EXPECT_LE(b.result1 - a.result1, 40 * minutes + 1)
            << key << " counter jumped at " << lc::format_rfc3339(b.ts);
        EXPECT_EQ(roll_in(a.ts + 1, b.ts - 1), 0)
            << key << " roll without a drop before "
            << lc::format_rfc3339(b.ts);
      }
      // A restart lowers only the lifetime total. If it lowered result1 as well, the check above
      // would ask for a roll event. After a one-minute gap the new total may be at most 20 + 40 =
      // 60.
      if (b.total < a.total) {
        ++restarts_seen;
        EXPECT_LE(b.total, 20 + 40 * minutes)
            << "a restart starts the total again from a small value";
      } else {
        EXPECT_LE(b.total - a.total, 40 * minutes + 1)
            << key << " total jumped";
      }
    }
    for (const EventRecord *e : rolls) {
      EXPECT_GT(e->data()["ts"].get<std::int64_t>(), 1'000'000'000'000)
          << "milliseconds";
      EXPECT_EQ(e->data()["duration_ms"],
                e->data()["ts"].get<std::int64_t>() -
                    e->data()["start_ms"].get<std::int64_t>());
      ++rolls_checked;
    }
  }
  EXPECT_GT(rolls_checked, 0);
  // The helper skips rolls it can't place between two rows, so equal counts show that it checked
  // every one of them.
  EXPECT_EQ(expect_rolls_on_their_drop_rows(run.sink), rolls_checked);
  EXPECT_GE(restarts_seen, 1);

  // Every active fault bit of a published record has an open onset edge of its
  // key.
  std::map<std::string, std::vector<const EventRecord *>> edges_of;
  // Edges of the back-fill are included, because a fault active in the live hour may have begun
  // before it.
  for (const EventRecord &e : run.sink.events)
    if (e.kind == EventRecord::Kind::Fault)
      edges_of[e.node + "|" + e.key].push_back(&e);
  for (const MemorySink::Write &w : run.sink.log) {
    if (w.kind != MemorySink::Write::Kind::Document ||
        w.path.find("/live_board/current") == std::string::npos)
      continue;
    const std::string g = w.path.substr(17, w.path.find('/', 17) - 17);
    const std::int64_t gts = w.value["gateway_ts"];
    for (auto &[node, slave] : w.value["slaves"].items()) {
      const std::uint32_t word = slave["machine"]["fault_flags_now"];
      // Both the set of active bits and the key of each bit depend on whether the panel is a DSPC
      // one, so both calls get the same flag.
      for (int bit : active_fault_bits(word, slave["is_dspc"].get<bool>())) {
        const std::string key =
            fault_key_for_bit(bit, slave["is_dspc"].get<bool>());
        // Takes the last edge not later than the record, which relies on the events being in time
        // order. If that edge is a clearing one, the record shows a fault its history says is
        // over.
        const EventRecord *latest = nullptr;
        for (const EventRecord *e : edges_of[node + "|" + key])
          if (e->ts <= gts)
            latest = e;
        ASSERT_NE(latest, nullptr)
            << g << "/" << node << " " << key << " has no onset";
        EXPECT_TRUE(latest->data()["onset"].get<bool>())
            << g << "/" << node << " " << key;
      }
    }
  }

  // The silent panel wrote no rows while silent and its feed said so.
  const std::int64_t silent_from = kOrigin + 2 * kHourMs;
  // Both comparisons are strict, so rows at the very start and end of the silence are allowed.
  for (const MinuteRow *r : rows["ZUVO-GTWY-T1/N13"])
    EXPECT_FALSE(r->ts > silent_from && r->ts < silent_from + 15 * kMinuteMs)
        << lc::format_rfc3339(r->ts);
}

// The machine page listens to a recorder panel's newest state event (its id,
// time, kind and panel_seq) and to the record's note mark "s", so each state
// change must reach both: one document with its kind and a panel_seq above
// every earlier one of the panel, and a mark that counts it.
TEST(Simulator, EachStateChangeIsADocumentCountedByTheNoteMark) {
  HourRun run;
  const std::string g = "ZUVO-GTWY-T0", node = "N01";
  auto state_events = [&] { return events_of(run.sink, node, "state_events"); };
  // Reads the panel's count of state changes from a board. A panel without a mark counts as 0;
  // where there is one, it must count from the origin of the course.
  auto mark_of = [&](const json &board) -> std::int64_t {
    const json &marks = board["note_marks"];
    if (!marks.contains(node) || !marks[node].contains("s"))
      return 0;
    EXPECT_EQ(marks[node]["s"]["from"], kOrigin);
    return marks[node]["s"]["n"];
  };
  // Returns a copy of the board as it stands now, so a later write does not change a value already
  // taken.
  auto board = [&] {
    return run.sink.documents.at("device_telemetry/" + g +
                                 "/live_board/current");
  };
  // Scenarios apply between two ingests, so each record is plainly before or
  // after their events.
  run.sim.advance_to(kOrigin + 2 * kHourMs + 10'500);
  const std::size_t before = state_events().size();
  ASSERT_EQ(mark_of(board()), static_cast<std::int64_t>(before));

  // A forced stop and a silence with its return are three changes.
  ASSERT_EQ(run.sim.apply_scenario(
                req(g, node, Scenario::IdleNoReason, kMinuteMs, 0)),
            "");
  // The stop is recorded as soon as the scenario is applied, before time moves; the mark on the
  // board follows with the next ingest.
  ASSERT_EQ(state_events().size(), before + 1);
  EXPECT_EQ(state_events().back()->key, "stop");
  run.sim.advance_to(run.sim.now() + 10 * kSecondMs);
  EXPECT_EQ(mark_of(board()), static_cast<std::int64_t>(before + 1));
  ASSERT_EQ(run.sim.apply_scenario(
                req(g, node, Scenario::PanelSilent, 20 * kSecondMs, 0)),
            "");
  run.sim.advance_to(run.sim.now() + kMinuteMs);
  std::vector<std::string> kinds;
  for (std::size_t i = before; i < state_events().size(); ++i)
    kinds.push_back(state_events()[i]->key);
  // The minute also covers the end of the forced stop, which may add another change after these,
  // so only the first three are compared.
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + 3),
            (std::vector<std::string>{"stop", "offline", "online"}));
  EXPECT_EQ(mark_of(board()), static_cast<std::int64_t>(state_events().size()));

  // Over the whole run: every published mark counts the panel's state events
  // so far, and each document carries its kind and a rising panel_seq.
  for (const MemorySink::Write &w : run.sink.log) {
    if (w.kind != MemorySink::Write::Kind::Document ||
        w.path != "device_telemetry/" + g + "/live_board/current")
      continue;
    const std::int64_t gts = w.value["gateway_ts"];
    // Counts afresh for each board the state events up to its own time, so a mark that ran ahead
    // or lagged in a single cycle would show.
    std::int64_t so_far = 0;
    for (const EventRecord *e : state_events())
      so_far += e->ts <= gts ? 1 : 0;
    EXPECT_EQ(mark_of(w.value), so_far) << lc::format_rfc3339(gts);
  }
  std::int64_t last_seq = 0;
  for (const EventRecord &e : run.sink.events) {
    if (e.node != node || e.gateway != g)
      continue;
    // The sequence is shared by all kinds of event of the panel, so it is checked before the other
    // kinds are skipped. It must rise, but it need not rise by one.
    EXPECT_GT(e.seq, last_seq);
    last_seq = e.seq;
    if (e.kind != EventRecord::Kind::State)
      continue;
    const json doc = run.sink.documents.at(e.path());
    EXPECT_EQ(doc["kind"], e.key);
    EXPECT_FALSE(e.key.empty());
    EXPECT_EQ(doc["panel_seq"], e.seq);
    EXPECT_EQ(doc["ts"], e.ts);
    EXPECT_EQ(doc["recorded_by"], "panel");
  }
}

TEST(Simulator, SilentGatewaysWriteNothingAndTheirHistoryArrivesLate) {
  HourRun run;
  run.sim.apply_scenario(
      req("ZUVO-GTWY-T0", "", Scenario::GatewaySilent, 10 * kMinuteMs, 0));
  run.sim.apply_scenario(req("ZUVO-GTWY-T1", "", Scenario::Relay,
                             10 * kMinuteMs, 0, "ZUVO-GTWY-T2"));
  // One minute before both ten-minute scenarios end, so neither gateway may have written to any
  // path since the log was cleared.
  run.sim.advance_to(kOrigin + 2 * kHourMs + 9 * kMinuteMs);
  for (const auto &w : run.sink.log) {
    EXPECT_EQ(w.path.find("ZUVO-GTWY-T0"), std::string::npos) << w.path;
    EXPECT_EQ(w.path.find("ZUVO-GTWY-T1"), std::string::npos) << w.path;
  }
  const json &carrier = run.sink.documents["device_telemetry/ZUVO-GTWY-T2"];
  // The carrying gateway lists all eight panels of the relayed one as guests, each with its home
  // gateway.
  ASSERT_EQ(carrier["guests"].size(), 8u);
  EXPECT_EQ(carrier["guests"][0]["home"], "ZUVO-GTWY-T1");
  EXPECT_EQ(carrier["guests"][0]["carry"], true);
  // Counted just before the silence ends; the 72 rows asked for below are nine held minutes of
  // eight panels.
  const std::size_t rows_before = run.sink.rows.size();
  run.sim.advance_to(kOrigin + 2 * kHourMs + 12 * kMinuteMs);
  EXPECT_GE(run.sink.rows.size() - rows_before, 8u * 9)
      << "held-back minutes of the silent gateway arrive";
  const json &back = run.sink.documents["device_telemetry/ZUVO-GTWY-T0"];
  // The gateway's record notes when late data came in, which must be after the silence began.
  EXPECT_GT(back["late_data_at_ms"].get<std::int64_t>(), kOrigin + 2 * kHourMs);
}

// Also shows how apply_scenario() answers: an empty text when the scenario was applied, a message
// when it was refused.
TEST(Simulator, HeldPanelsAreListedInTheRecord) {
  HourRun run;
  EXPECT_EQ(
      run.sim.apply_scenario(req("ZUVO-GTWY-T0", "N02", Scenario::Held, 0, 0)),
      "");
  run.sim.advance_to(kOrigin + 2 * kHourMs + 10 * kSecondMs);
  EXPECT_EQ(
      run.sink.documents["device_telemetry/ZUVO-GTWY-T0"]["slave_wipe_locks"],
      json({{"N02", true}}));
  // Refused because the factory has no such gateway.
  EXPECT_NE(
      run.sim.apply_scenario(req("ZUVO-GTWY-T9", "N02", Scenario::Held, 0, 0)),
      "");
  // The wiring fault exists only on DSPC panels: N01 is a ch_panel and is refused, while N00 is a
  // DSPC one and is accepted.
  EXPECT_NE(run.sim.apply_scenario(
                req("ZUVO-GTWY-T0", "N01", Scenario::DspcWiring, 0, 0)),
            "");
  EXPECT_EQ(run.sim.apply_scenario(
                req("ZUVO-GTWY-T0", "N00", Scenario::DspcWiring, 0, 0)),
            "");
}

// The panels keep their shift counters on the factory's timetable in the
// factory zone: each shift's counter holds the lifetime counter's rise over
// that shift, and nothing counts between shifts.
TEST(Simulator, PanelsSendTheirShiftCountersInTheRecord) {
  MemorySink sink;
  Simulator sim(small_factory(), sink,
                SimOptions{.seed = 77, .random_outages = false});
  // The origin is 05:30 in Kolkata; the first minute row comes at 05:31.
  sim.set_shift_timetable(parse_shift_timetable(
      {{"shifts",
        {{{"start_time", "05:31"}, {"end_time", "06:00"}},
         {{"start_time", "06:00"}, {"end_time", "06:30"}},
         {{"start_time", "07:00"}, {"end_time", "08:00"}}}}}));
  // The timetable is set before the course starts, so the shift counters follow it from the first
  // simulated minute.
  sim.start(kOrigin);
  sim.backfill(kOrigin + 75 * kMinuteMs);
  // The 10 seconds of live time after the back-fill let each gateway publish records that carry
  // the shift counters.
  sim.advance_to(kOrigin + 75 * kMinuteMs + 10 * kSecondMs);
  std::map<std::string, std::map<std::int64_t, std::int64_t>> totals;
  for (const MinuteRow &r : sink.rows)
    totals[r.node][r.ts] = r.total;
  // A restart sets the lifetime total back, so its rise over a shift can no longer be read from
  // the rows; such panels are skipped.
  std::set<std::string> restarted;
  for (const EventRecord &e : sink.events)
    if (e.key == "device_restart")
      restarted.insert(e.node);
  // Gives the total in the row of a minute counted from the origin, or nothing if the panel has no
  // row for that minute.
  const auto total_at = [&](const std::string &node, int minute) {
    const auto &t = totals[node];
    const auto at = t.find(kOrigin + minute * kMinuteMs);
    return at == t.end() ? std::optional<std::int64_t>() : at->second;
  };
  int checked = 0;
  std::int64_t between_shifts = 0;
  for (const auto &[path, doc] : sink.documents) {
    if (path.rfind("device_telemetry/", 0) != 0 ||
        path.find('/', 17) != std::string::npos)
      continue;
    for (auto &[node, slave] : doc["slaves"].items()) {
      const json &panel = slave["machine"];
      // Shift C begins at 07:00, 90 minutes after the origin, and the run stops after 75. This
      // holds for skipped panels too, so it is checked first.
      EXPECT_EQ(panel["shift_c"], 0) << node << ": shift C has not begun";
      const auto t1 = total_at(node, 1), t30 = total_at(node, 30),
                 t60 = total_at(node, 60), t75 = total_at(node, 75);
      if (restarted.count(node) || !t1 || !t30 || !t60 || !t75)
        continue;
      // In minutes from the origin, shift A runs from 1 to 30 and shift B from 30 to 60. If the
      // totals there were 20, 800 and 1,600, the counters would have to read 780 and 800.
      EXPECT_EQ(panel["shift_a"], *t30 - *t1) << node;
      EXPECT_EQ(panel["shift_b"], *t60 - *t30) << node;
      between_shifts += *t75 - *t60;
      ++checked;
    }
  }
  // The factory has 24 panels; at least 20 must have been compared, or the skips above could leave
  // the test with nothing to check.
  EXPECT_GE(checked, 20);
  EXPECT_GT(between_shifts, 0) << "the machines knitted on between shifts";
}

TEST(Simulator, BackfillWritesHourlyRollupsOnLocalHours) {
  MemorySink sink(false);
  Simulator sim(small_factory(), sink, SimOptions{.seed = 3});
  sim.start(kOrigin);
  sim.backfill(kOrigin + kDayMs);
  int hours = 0;
  std::int64_t production = 0;
  for (const auto &[path, doc] : sink.documents) {
    if (path.find("ZUVO-GTWY-T0/history_hourly/") == std::string::npos)
      continue;
    ++hours;
    EXPECT_EQ(path.substr(path.size() - 3), "30Z")
        << "Kolkata hours start at half past the UTC hour";
    // The document id is a UTC stamp to the minute, such as 2026-12-15T0830Z, which is 16
    // characters long.
    EXPECT_EQ(path.size() - path.rfind('/') - 1, 16u);
    EXPECT_LE(doc["active_slaves"].get<int>(), 8);
    EXPECT_GE(doc["fleet_efficiency"].get<double>(), 0);
    EXPECT_LE(doc["fleet_efficiency"].get<double>(), 100);
    production += doc["fleet_production"].get<std::int64_t>();
  }
  // The day runs from 05:30 to 05:30 local time, so the whole hours are those from 06:00 to 05:00
  // the next morning, 23 of them.
  EXPECT_EQ(hours, 23) << "the first partial local hour is not summed";
  // The lower bound stands for eight machines making 20 counts a minute for 12 hours, 115,200 in
  // all.
  EXPECT_GT(production, 8 * 20 * 60 * 12);
  // 08:30 UTC is 14:00 in Kolkata, so the document's hour field holds the local hour.
  EXPECT_EQ(
      sink.documents
          ["device_telemetry/ZUVO-GTWY-T0/history_hourly/2026-12-15T0830Z"]
          ["hour"],
      14);
}

TEST(Simulator, ARunAfterARestartContinuesWithoutRewritingTheSameHistory) {
  MemorySink first, second;
  Simulator a(small_factory(), first, SimOptions{.seed = 11});
  a.start(kOrigin);
  a.backfill(kOrigin + 6 * kHourMs);
  Simulator b(small_factory(), second, SimOptions{.seed = 11});
  // The second argument is the last minute already stored. The run replays the course up to it
  // without writing rows, so its state at three hours matches that of the first run.
  b.start(kOrigin, kOrigin + 3 * kHourMs);
  b.backfill(kOrigin + 6 * kHourMs);
  ASSERT_FALSE(second.rows.empty());
  EXPECT_GT(second.rows.front().ts, kOrigin + 3 * kHourMs);
  std::size_t later = 0;
  for (const MinuteRow &r : first.rows)
    if (r.ts > kOrigin + 3 * kHourMs) {
      // Pairs the first run's rows after the third hour with the second run's rows, one by one in
      // write order; the assertion keeps the index within the list.
      ASSERT_LT(later, second.rows.size());
      EXPECT_EQ(r.total, second.rows[later].total);
      ++later;
    }
  // All rows of the second run must have been matched, so it has written none beyond those of the
  // first.
  EXPECT_EQ(later, second.rows.size());
}

// The doffs a reading can miss by a minute or more: just after a row was taken,
// while the panel was silent, while the gateway held its uploads back.
TEST(Simulator, ADoffIsDatedByTheFirstRowThatShowsItsDrop) {
  struct Case {
    const char *what;
    std::vector<ScenarioRequest>
        steps; // one a minute, the last (the doff) just after the row of 02:02
    std::int64_t
        row_after_doff_ms; // when the first row after the doff is taken
  };
  const std::string g = "ZUVO-GTWY-T0";
  const Case cases[] = {
      {"doffed just after a row",
       {req(g, "N01", Scenario::Doff, 0, 0)},
       kMinuteMs},
      {"doffed as the panel fell silent",
       {req(g, "N01", Scenario::PanelSilent, 10 * kMinuteMs, 0)},
       10 * kMinuteMs},
      {"doffed while the gateway held its uploads",
       {req(g, "", Scenario::GatewaySilent, 8 * kMinuteMs, 0),
        req(g, "N01", Scenario::Doff, 0, 0)},
       kMinuteMs},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own run, so the roll forced in one does not shift the counters of the
    // next.
    HourRun run;
    ASSERT_EQ(run.sim.apply_scenario(
                  req(g, "N01", Scenario::RollComplete, 5 * kMinuteMs, 0)),
              "");
    // Steps are a minute apart and the last falls at 02:02 from the origin. A single step
    // therefore starts at 02:02 and a pair at 02:01.
    std::int64_t t = kOrigin + 2 * kHourMs +
                     static_cast<std::int64_t>(3 - c.steps.size()) * kMinuteMs;
    for (const ScenarioRequest &s : c.steps) {
      // Time moves to the full minute first, so the row of that minute is already taken when the
      // scenario is applied.
      run.sim.advance_to(t);
      ASSERT_EQ(run.sim.apply_scenario(s), "");
      t += kMinuteMs;
    }
    // Half an hour is past the end of the longest silence, so late rows and the rolls dated by
    // them have arrived.
    run.sim.advance_to(kOrigin + 2 * kHourMs + 30 * kMinuteMs);
    const std::int64_t doff = kOrigin + 2 * kHourMs + 2 * kMinuteMs;
    const auto rolls = events_of(run.sink, "N01", "roll_events");
    const auto forced =
        std::find_if(rolls.begin(), rolls.end(),
                     [&](const EventRecord *e) { return e->end_ms == doff; });
    ASSERT_NE(forced, rolls.end())
        << "the doff keeps its own time beside the reading";
    // After a silence of 10 minutes the first row that can show the drop is the one of 02:12. A
    // silent gateway still takes its rows and only uploads them late, so there the drop shows at
    // 02:03.
    EXPECT_EQ((*forced)->ts - doff, c.row_after_doff_ms);
    EXPECT_GT(expect_rolls_on_their_drop_rows(run.sink), 0);
  }
}

TEST(Simulator,
     AnIncidentOpensAfterAMinuteOfUnmeasuredRunningAndClosesAfterFive) {
  HourRun run;
  const std::int64_t from = kOrigin + 2 * kHourMs;
  const std::string path =
      "factory_configs/demo-factory/sensor_incidents/si-ZUVO-GTWY-T0-N01-";
  // Finds the panel's incidents by the start of their path, since the rest of the id is not known
  // beforehand, and returns copies.
  auto incidents = [&] {
    std::vector<json> out;
    for (const auto &[p, doc] : run.sink.documents)
      if (p.rfind(path, 0) == 0)
        out.push_back(doc);
    return out;
  };
  ASSERT_EQ(run.sim.apply_scenario(
                req("ZUVO-GTWY-T0", "N01", Scenario::Running, 0, 0)),
            "");
  run.sim.advance_to(from + 30 * kSecondMs);
  ASSERT_EQ(
      run.sim.apply_scenario(
          req("ZUVO-GTWY-T0", "N01", Scenario::SpeedUnknown, 2 * kMinuteMs, 0)),
      "");
  // The speed is unknown from 30 seconds on. At 80 seconds that has lasted 50, less than the
  // minute needed; at 100 it has lasted 70, and the incident is there.
  run.sim.advance_to(from + 80 * kSecondMs);
  EXPECT_TRUE(incidents().empty());
  run.sim.advance_to(from + 100 * kSecondMs);
  ASSERT_EQ(incidents().size(), 1u);
  const json opened = incidents()[0];
  EXPECT_EQ(opened["lifecycle"], "open");
  EXPECT_EQ(opened["factory_id"], "demo-factory");
  EXPECT_EQ(opened["machine_key"], "ZUVO-GTWY-T0_N01");
  EXPECT_EQ(opened["operational_rule_version"], 2);
  const std::int64_t first = opened["first_affected_at_ms"];
  const std::int64_t detected = opened["detected_at_ms"];
  EXPECT_GE(first, from + 30 * kSecondMs);
  // The first affected moment is that of an ingest, so it may come up to one 5-second period after
  // the speed was lost; the bound leaves a second more.
  EXPECT_LE(first, from + 36 * kSecondMs);
  EXPECT_GE(detected - first, kIncidentOpenAfterMs);
  EXPECT_LT(detected - first, kIncidentOpenAfterMs + 6 * kSecondMs);
  // Measured again from 2.5 minutes on: still open four minutes later.
  run.sim.advance_to(from + 6 * kMinuteMs);
  EXPECT_EQ(incidents()[0]["lifecycle"], "open");
  // The speed is back from 2.5 minutes on, so at 8 minutes it has been measured for 5.5, past the
  // five needed to close.
  run.sim.advance_to(from + 8 * kMinuteMs);
  EXPECT_EQ(incidents()[0]["lifecycle"], "closed");
  // The incident is closed in its own document; no second one is written.
  EXPECT_EQ(incidents().size(), 1u);
}

TEST(Simulator, ARestartTakesUpTheIncidentsTheLastRunLeftOpen) {
  HourRun run;
  const std::int64_t from = kOrigin + 2 * kHourMs;
  const std::string collection =
      "factory_configs/demo-factory/sensor_incidents";
  // Counts the stored incidents by lifecycle, so one comparison shows both how many there are and
  // their states.
  auto lifecycles = [&] {
    std::map<std::string, int> out;
    for (const auto &[id, doc] : run.sink.list_documents(collection))
      ++out[doc["lifecycle"].get<std::string>()];
    return out;
  };
  // Forces the panel to run and then hides its speed; both are needed, since an incident stands
  // for running that can't be measured.
  const auto unmeasured = [](Simulator &sim, std::int64_t for_ms) {
    ASSERT_EQ(
        sim.apply_scenario(req("ZUVO-GTWY-T0", "N01", Scenario::Running, 0, 0)),
        "");
    ASSERT_EQ(sim.apply_scenario(req("ZUVO-GTWY-T0", "N01",
                                     Scenario::SpeedUnknown, for_ms, 0)),
              "");
  };
  unmeasured(run.sim, 0);
  run.sim.advance_to(from + 3 * kMinuteMs);
  ASSERT_EQ(lifecycles(), (std::map<std::string, int>{{"open", 1}}));
  // A copy an earlier run opened twice.
  json copy = run.sink.list_documents(collection).begin()->second;
  // The copy keeps its open lifecycle but was detected an hour before the live part, which makes
  // it the older of two open incidents of one machine.
  copy["detected_at_ms"] = from - kHourMs;
  run.sink.write_document(collection + "/si-ZUVO-GTWY-T0-N01-older", copy);

  // The local cloud starts again over the same store and replays the course
  // up to the last minute it wrote.
  Simulator again{run.spec, run.sink,
                  SimOptions{.seed = 77,
                             .ingest_period_ms = 5000,
                             .random_outages = false}};
  // Starts with the minute the first run had reached as the last one stored, over the same sink,
  // where both open incidents are found.
  again.start(kOrigin, from + 3 * kMinuteMs);
  again.backfill(from + 3 * kMinuteMs);
  // The speed is hidden again for two minutes, until minute 5, so at minute 6 the newer incident
  // must still be open.
  unmeasured(again, 2 * kMinuteMs);
  again.advance_to(from + 6 * kMinuteMs);
  EXPECT_EQ(lifecycles(),
            (std::map<std::string, int>{{"closed", 1}, {"open", 1}}))
      << "still the one incident, the older copy closed";
  EXPECT_EQ(run.sink.read_document(collection + "/si-ZUVO-GTWY-T0-N01-older")
                .value()["lifecycle"],
            "closed");
  // By minute 12 the speed has been measured again for seven minutes, past the five needed. Two
  // closed and no third show that the old incident was continued.
  again.advance_to(from + 12 * kMinuteMs);
  EXPECT_EQ(lifecycles(), (std::map<std::string, int>{{"closed", 2}}))
      << "measured again, the incident of the last run closes";
}

TEST(Simulator, ANewPanelWaitsInTheRegistryQueueAndRaisesItsRevisionOnce) {
  HourRun run;
  const std::string path = "factory_configs/demo-factory/registry_meta/state";
  ASSERT_EQ(run.sim.apply_scenario(
                req("ZUVO-GTWY-T1", "P9", Scenario::NewPanel, 0, 0)),
            "");
  const json state = run.sink.documents[path];
  // The first change to the registry gives revision 1, and since_ms is the simulated time, still
  // two hours after the origin as nothing has moved on.
  EXPECT_EQ(state["rev"], 1);
  EXPECT_EQ(state["unassigned"]["P9"],
            json({{"gateway_uid", "ZUVO-GTWY-T1"},
                  {"since_ms", kOrigin + 2 * kHourMs}}));
  // With no node id given, the simulator makes one up, so the queue grows to two entries.
  ASSERT_EQ(
      run.sim.apply_scenario(req("ZUVO-GTWY-T1", "", Scenario::NewPanel, 0, 0)),
      "");
  EXPECT_EQ(run.sink.documents[path]["rev"], 2);
  EXPECT_EQ(run.sink.documents[path]["unassigned"].size(), 2u);
  EXPECT_NE(
      run.sim.apply_scenario(req("ZUVO-GTWY-T9", "", Scenario::NewPanel, 0, 0)),
      "");
}

TEST(Simulator, AWaitingPanelReportsLiveOnItsGateway) {
  HourRun run;
  const std::string live = "live/ZUVO-GTWY-T1";
  ASSERT_EQ(run.sim.apply_scenario(
                req("ZUVO-GTWY-T1", "P9", Scenario::NewPanel, 0, 0)),
            "");
  // A panel that already reports is queued, not simulated twice.
  ASSERT_EQ(run.sim.apply_scenario(
                req("ZUVO-GTWY-T1", "N11", Scenario::NewPanel, 0, 0)),
            "");
  // A panel added by a scenario appears in the feed only with a later ingest, so time has to move
  // on first.
  run.sim.advance_to(run.sim.now() + kMinuteMs);
  const json &m = run.sink.realtime[live]["m"];
  ASSERT_TRUE(m.contains("P9"));
  EXPECT_EQ(m["P9"][4], 1) << "online";
  // The gateway's eight panels and P9. N11 was already simulated, so queueing it must not add
  // another entry.
  EXPECT_EQ(m.size(), 9u);
  // machine() is checked for null before the next line uses its result.
  ASSERT_NE(run.sim.machine("ZUVO-GTWY-T1", "P9"), nullptr);
  EXPECT_FALSE(run.sim.machine("ZUVO-GTWY-T1", "P9")->silent());
}

TEST(Simulator, ReplacingAPanelSilencesItForGoodAndQueuesANewOneInItsPlace) {
  HourRun run;
  // A replacement needs an existing panel: neither a whole gateway nor an unknown node id is
  // accepted.
  EXPECT_NE(run.sim.apply_scenario(
                req("ZUVO-GTWY-T1", "", Scenario::ReplacePanel, 0, 0)),
            "");
  EXPECT_NE(run.sim.apply_scenario(
                req("ZUVO-GTWY-T1", "N99", Scenario::ReplacePanel, 0, 0)),
            "");
  ASSERT_EQ(run.sim.apply_scenario(
                req("ZUVO-GTWY-T1", "N13", Scenario::ReplacePanel, 0, 0)),
            "");
  const json state =
      run.sink.documents["factory_configs/demo-factory/registry_meta/state"];
  ASSERT_EQ(state["unassigned"].size(), 1u);
  // The new panel's id is chosen by the simulator, so it is read back from the only entry in the
  // queue.
  const std::string fresh = state["unassigned"].begin().key();
  EXPECT_EQ(state["unassigned"][fresh]["gateway_uid"], "ZUVO-GTWY-T1");
  // Ten minutes on, the old panel must still be silent, although the request gave a duration of 0.
  run.sim.advance_to(run.sim.now() + 10 * kMinuteMs);
  EXPECT_TRUE(run.sim.machine("ZUVO-GTWY-T1", "N13")->silent());
  const json &m = run.sink.realtime["live/ZUVO-GTWY-T1"]["m"];
  // The old panel keeps its entry in the feed with the online flag at 0, beside the new one at 1.
  EXPECT_EQ(m["N13"][4], 0) << "the old panel is offline";
  EXPECT_EQ(m[fresh][4], 1) << "the new panel reports";
}
