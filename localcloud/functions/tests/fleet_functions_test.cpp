// The fleet functions through the functions router, on a factory the simulator
// filled with six hours of history.
#include <gtest/gtest.h>
#include <optional>

#include "common/civil_time.hpp"
#include "docstore/values.hpp"
#include "functions/fleet_seed.hpp"
#include "functions/staff_visit.hpp"
#include "functions/tests/simulated_factory_fixture.hpp"
#include "history/store_sink.hpp"
#include "sim/simulator.hpp"

namespace {
using nlohmann::json;
namespace http = lc::server::http;
using lc::kHourMs;

// Binds the simulated factory to the calls these tests make. The factory has four machines and six
// hours of history. now_ is the test's reference time, while clock_ is the clock the server reads,
// so a check against the server's time has to allow for the difference.
class FleetFunctions
    : public lc::functions::test_support::SimulatedFactoryFixture {
protected:
  FleetFunctions()
      : SimulatedFactoryFixture(
            "lc-fleet-", lc::functions::test_support::four_machine_factory(), 6,
            5) {}

  // Signs the request with a token for the given user and sends the body only with POST, which
  // lets get pass a null body. The expected status goes to the base fixture's call together with
  // the request.
  json call(http::verb method, const std::string &target,
            const lc::auth::UserRecord &who, const json &body,
            int expected_status) {
    return FunctionFixture::call(method, target, token(who),
                                 method == http::verb::post ? body.dump() : "",
                                 expected_status);
  }
  json get(const std::string &target, const lc::auth::UserRecord &who,
           int status = 200) {
    return call(http::verb::get, target, who, nullptr, status);
  }
  // Takes the bare function name, so a test reads as function, caller, body and, where it is not
  // 200, the status.
  json post(const std::string &fn, const lc::auth::UserRecord &who,
            const json &body, int status = 200) {
    return call(http::verb::post, "/functions/" + fn, who, body, status);
  }
  std::string iso(std::int64_t ms) { return lc::format_rfc3339(ms); }
  // The fault and breakdown functions take their window in milliseconds, unlike getHistory, which
  // these tests give the text form from iso.
  std::string ms_window(std::int64_t from, std::int64_t to) {
    return "start_ms=" + std::to_string(from) + "&end_ms=" + std::to_string(to);
  }
};

// Reads the same two hours in three forms and holds them against each other: minute rows, hourly
// rows and rows grouped by panel. The minute answer is the yardstick for the other two.
TEST_F(FleetFunctions,
       GetHistoryAnswersMinuteRowsHourlyRowsAndThePerGatewayForm) {
  const std::string w =
      "start_time=" + iso(now_ - 2 * kHourMs) + "&end_time=" + iso(now_);
  const json one =
      get("/functions/getHistory?gateway_uid=G1&slave_uid=A1&" + w, owner_);
  EXPECT_EQ(one["truncated"], false);
  // Two hours hold about 120 minutes; the lower bound leaves room for minutes without a row.
  ASSERT_GE(one["data"].size(), 100u);
  const json &row = one["data"][0];
  for (const char *f :
       {"timestamp", "rpm", "speed_measurement", "result1", "total_count",
        "machine_state", "fault_flags", "preset1"})
    EXPECT_TRUE(row.contains(f)) << f;
  EXPECT_EQ(row["speed_measurement"]["operational_rule_version"], 2);
  // Strictly ascending, so a minute that came twice would fail as well as one out of order. The
  // timestamps compare as text in time order because they share one format.
  for (std::size_t i = 1; i < one["data"].size(); ++i)
    ASSERT_LT(one["data"][i - 1]["timestamp"].get<std::string>(),
              one["data"][i]["timestamp"].get<std::string>());

  const json hours =
      get("/functions/getHistory?gateway_uid=G1&slave_uid=A1&tier=hourly&" + w,
          owner_);
  ASSERT_GE(hours["data"].size(), 2u);
  int samples = 0;
  // Every sample of an hour is counted as up, down or unknown, and as exactly one of them, so the
  // three add up to the samples.
  for (const json &h : hours["data"]) {
    samples += h["samples"].get<int>();
    EXPECT_EQ(h["samples"].get<int>(), h["uptime_minutes"].get<int>() +
                                           h["downtime_minutes"].get<int>() +
                                           h["unknown_minutes"].get<int>());
  }
  // Summed over the hours, the samples give back the minute rows, so no minute is lost or counted
  // twice where two hours meet.
  EXPECT_EQ(static_cast<std::size_t>(samples), one["data"].size());

  const json all = get(
      "/functions/getHistory?gateway_uid=G1&per_slave=1&slave_uids=A1,A3&" + w,
      owner_);
  EXPECT_EQ(all["slave_uids"], json({"A1", "A3"}));
  ASSERT_FALSE(all["data"].empty());
  EXPECT_TRUE(all["data"][0]["per_slave"].contains("A1"));
  EXPECT_TRUE(all["data"][0]["per_slave"].contains("A3"));
  // Each panel's rows as its own answer has them, one entry a minute.
  std::size_t a1_rows = 0;
  // a1_rows walks A1's own answer in step with the grouped one. A minute in which only A3 has a
  // row is skipped without moving it, so the comparison stays aligned.
  for (std::size_t i = 0; i < all["data"].size(); ++i) {
    const json &entry = all["data"][i];
    if (i > 0) {
      ASSERT_LT(all["data"][i - 1]["timestamp"].get<std::string>(),
                entry["timestamp"].get<std::string>());
    }
    if (!entry["per_slave"].contains("A1"))
      continue;
    EXPECT_EQ(entry["per_slave"]["A1"], one["data"][a1_rows]);
    EXPECT_EQ(entry["timestamp"], one["data"][a1_rows]["timestamp"]);
    ++a1_rows;
  }
  // The loop checks only the rows it meets; this shows that none of A1's rows is left over at the
  // end.
  EXPECT_EQ(a1_rows, one["data"].size());
  // A panel named twice is answered once: A1,A1,A3 becomes A1,A3 in the order first given, and the
  // data does not change.
  const json twice = get("/functions/getHistory?gateway_uid=G1&per_slave=1&"
                         "slave_uids=A1,A1,A3&" +
                             w,
                         owner_);
  EXPECT_EQ(twice["slave_uids"], json({"A1", "A3"}));
  EXPECT_EQ(twice["data"], all["data"]);

  // Through the registry the machine follows its panel.
  const json via_machine = get(
      "/functions/getHistory?gateway_uid=G1&slave_uid=A1&machine_id=m1&" + w,
      owner_);
  EXPECT_EQ(via_machine["data"].size(), one["data"].size());
}

TEST_F(FleetFunctions, APerPanelHistoryPastItsRowCapIsRefusedWithASentence) {
  // Seven more panels on the gateway with 15,000 minutes each: 105,000 rows.
  history_->begin();
  // Minutes count back from one minute before now, and 15,000 of them are about ten and a half
  // days, so every row lies inside the two-week window asked for below.
  for (int panel = 1; panel <= 7; ++panel)
    for (std::int64_t minute = 1; minute <= 15'000; ++minute) {
      lc::history::MinuteRow row;
      row.gateway = "G1";
      row.node = "X" + std::to_string(panel);
      row.ts = now_ - minute * 60'000;
      history_->add_minute(row);
    }
  history_->commit();
  const std::string two_weeks =
      "start_time=" + iso(now_ - 14 * 24 * kHourMs) + "&end_time=" + iso(now_);
  const json refused = get("/functions/getHistory?gateway_uid=G1&per_slave=1&"
                           "slave_uids=X1,X2,X3,X4,X5,X6,X7&" +
                               two_weeks,
                           owner_, 400);
  EXPECT_EQ(refused["error"],
            "The history of these 7 machines over this window has more than "
            "100000 rows; ask for a shorter window or fewer machines.");
  // Six panels make 90,000 rows, which is under the cap, so the same window passes with one panel
  // less. This pins the refusal to the number of rows and not to the length of the window.
  const json six = get("/functions/getHistory?gateway_uid=G1&per_slave=1&"
                       "slave_uids=X1,X2,X3,X4,X5,X6&" +
                           two_weeks,
                       owner_);
  // The six panels have rows at the same minutes, so their 90,000 rows fold into 15,000 entries
  // with six panels in each.
  EXPECT_EQ(six["data"].size(), 15'000u);
  EXPECT_EQ(six["data"][0]["per_slave"].size(), 6u);
}

// Each request differs from a good one in a single point, so each status has one cause: a user
// without access, a panel that does not exist, times that cannot be read, and a machine the
// registry does not have.
TEST_F(FleetFunctions, GetHistoryRefusesStrangersAndBadWindows) {
  const std::string w =
      "start_time=" + iso(now_ - kHourMs) + "&end_time=" + iso(now_);
  EXPECT_EQ(get("/functions/getHistory?gateway_uid=G1&slave_uid=A1&" + w,
                stranger_, 403)["code"],
            "permission-denied");
  EXPECT_EQ(get("/functions/getHistory?gateway_uid=G1&slave_uid=ZZ&" + w,
                owner_, 404)["ok"],
            false);
  EXPECT_EQ(get("/functions/"
                "getHistory?gateway_uid=G1&slave_uid=A1&start_time=yesterday&"
                "end_time=now",
                owner_, 400)["error"],
            "Give start_time and end_time as ISO 8601 times.");
  // The panel is a good one here; the unknown machine id alone turns the answer into a 404 and is
  // not quietly ignored.
  EXPECT_EQ(
      get("/functions/getHistory?gateway_uid=G1&slave_uid=A1&machine_id=m99&" +
              w,
          owner_, 404)["ok"],
      false);
}

// Reads all events in one large page, then again three at a time, and expects the same events and
// the same counts per fault. An event skipped or repeated where two pages meet would break the
// totals.
TEST_F(FleetFunctions, GetFaultHistoryPagesUntilComplete) {
  const std::string base =
      "/functions/getFaultHistory?gateway_uid=G1&slave_uid=A1&" +
      ms_window(now_ - 6 * kHourMs, now_);
  const json whole = get(base + "&limit=2000", owner_);
  // The comparison below holds only if this page is the whole answer, so the test stops here when
  // it is not.
  ASSERT_EQ(whole["complete"], true);
  ASSERT_GE(whole["events"].size(), 4u) << "six hours bring some fault edges";
  EXPECT_TRUE(whole["next_cursor"].is_null());
  std::size_t seen = 0;
  std::map<std::string, int> counts;
  std::string cursor;
  // The limit of 100 pages keeps a cursor that never finishes from hanging the test; at three
  // events a page it leaves room for 300.
  for (int page = 0; page < 100; ++page) {
    const json p =
        get(base + "&limit=3" + (cursor.empty() ? "" : "&cursor=" + cursor),
            owner_);
    seen += p["events"].size();
    // The groups of a page count only that page's events, so they have to be added up over the
    // pages before they can match the whole.
    for (auto &[k, g] : p["grouped"].items())
      counts[k] += g["count"].get<int>();
    if (p["complete"] == true)
      break;
    ASSERT_TRUE(p["next_cursor"].is_string());
    // A cursor equal to the one just sent would bring the same page again, so each page has to
    // move it on.
    ASSERT_NE(p["next_cursor"].get<std::string>(), cursor);
    cursor = p["next_cursor"];
  }
  EXPECT_EQ(seen, whole["events"].size());
  for (auto &[k, g] : whole["grouped"].items())
    EXPECT_EQ(counts[k], g["count"].get<int>()) << k;
  const json &e = whole["events"][0];
  for (const char *f :
       {"id", "fault", "ts", "timestamp", "onset", "recorded_by", "panel_seq"})
    EXPECT_TRUE(e.contains(f)) << f;
  // A cursor that cannot be read is refused with 400 instead of starting again from the first
  // page, which would give a reader the same events twice.
  EXPECT_EQ(get(base + "&cursor=x", owner_, 400)["ok"], false);
  EXPECT_EQ(get(base, stranger_, 403)["ok"], false);
}

// Checks that the totals agree with the buckets they are made of, then makes a gap in the
// recorder's history and expects the very same request to be refused, not answered with figures
// that are too low.
TEST_F(FleetFunctions,
       StopBreakdownAccountsForStopsAndRefusesWindowsWithARecorderGap) {
  const std::string target =
      "/functions/getMachineStopBreakdown?gateway_uid=G1&slave_uid=A2&" +
      ms_window(now_ - 6 * kHourMs, now_);
  const json b = get(target, owner_);
  // Both sums are worked out from the buckets alone. Stops carried into the window add time but no
  // count, so the two are compared separately.
  std::int64_t sum = 0, stops = 0;
  for (const json &bucket : b["buckets"]) {
    sum += bucket["total_ms"].get<std::int64_t>();
    stops += bucket["count"].get<std::int64_t>();
    for (const json &r : bucket["ranges"])
      EXPECT_GE(r["end_ms"].get<std::int64_t>(),
                r["start_ms"].get<std::int64_t>());
  }
  EXPECT_EQ(sum, b["stop_ms"].get<std::int64_t>());
  EXPECT_EQ(stops, b["total_stops"].get<std::int64_t>());
  // Without this, a breakdown with no stops at all would pass the sums above as 0 equal to 0.
  EXPECT_GT(stops, 0);
  EXPECT_EQ(b["worker_absence"]["version"], 1);
  EXPECT_TRUE(b["panel_offline"]["windows"].is_array());
  EXPECT_TRUE(b["evidence"]["window"].contains("effective_end_ms"));
  // A time in milliseconds since 1970 has been above 1,000,000,000,000 since 2001, so a completion
  // left at zero or written in seconds fails here.
  for (const json &r : b["rolls"])
    EXPECT_GT(r["completed_ms"].get<std::int64_t>(), 1'000'000'000'000);

  // 20 * 60'000 is twenty minutes of missing records. apply_scenario answers with an empty text
  // when it succeeds, so any other text stops the test with its reason.
  ASSERT_EQ(sim_->apply_scenario({"G1", "A2", lc::sim::Scenario::RecorderGap,
                                  20 * 60'000, 0, ""}),
            "");
  const json refused = get(target, owner_, 409);
  EXPECT_EQ(refused["code"], "RECORDER_HISTORY_INCOMPLETE");
  EXPECT_EQ(refused["error"],
            "Detailed machine records are missing for this period.");
  // The gap is still there, yet the stranger gets 403 and not 409: someone without access is not
  // told about the state of the records.
  EXPECT_EQ(get(target, stranger_, 403)["ok"], false);
}

// The machine page refuses a breakdown whose echoed window differs from the one
// it asked for, so the echo is exact: off the minute, running on past now,
// empty, and for a registry machine's chapters alike.
TEST_F(FleetFunctions, StopBreakdownEchoesTheWindowExactlyAsAsked) {
  struct Case {
    const char *what;
    std::int64_t from, to;
    std::string extra;
  };
  // The odd milliseconds, such as 1'234 and 17, would be lost if the server rounded the window to
  // minutes. The empty window has the same start and end, and the last case goes through the
  // registry's lookup of the machine.
  const std::vector<Case> cases = {
      {"finished, off the minute", now_ - 3 * kHourMs + 1'234, now_ - 17, ""},
      {"live, ending after now", now_ - 2 * kHourMs, now_ + 4 * kHourMs + 999,
       ""},
      {"empty", now_ - kHourMs, now_ - kHourMs, ""},
      {"by machine id", now_ - 5 * kHourMs - 1, now_ + 1, "&machine_id=m1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const json b = get("/functions/getMachineStopBreakdown?gateway_uid=G1&"
                       "slave_uid=A1&" +
                           ms_window(c.from, c.to) + c.extra,
                       owner_);
    const json &window = b["evidence"]["window"];
    EXPECT_EQ(window["requested_start_ms"], c.from);
    EXPECT_EQ(window["requested_end_ms"], c.to);
    // The server's own clock runs on from the test's now.
    const std::int64_t effective = window["effective_end_ms"];
    // A window that is over ends where it was asked to. One that runs past now ends at the
    // server's now, which lies between the test's now and the requested end; for the last case
    // that leaves only 1 ms of room.
    if (c.to <= now_) {
      EXPECT_EQ(effective, c.to);
    } else {
      EXPECT_GE(effective, now_);
      EXPECT_LE(effective, c.to);
    }
  }
}

// A finished window cut inside an absence: its one row starts at the window's
// start as carried in and reaches the window's end still absent, and the answer
// is as of now, well after the end. The dashboard's "No Worker" rows read that
// as "Shift changed" and "SHIFT ENDED".
TEST_F(FleetFunctions, AbsencesCarriedInAndOutAtAFinishedWindowsEdges) {
  const std::vector<std::pair<std::string, std::string>> machines = {
      {"G1", "A1"}, {"G1", "A2"}, {"G1", "A3"}, {"G2", "B1"}};
  // Returns only the worker_absence part of the answer, since the test compares nothing else.
  const auto breakdown = [&](const std::pair<std::string, std::string> &m,
                             std::int64_t from, std::int64_t to) {
    return get("/functions/getMachineStopBreakdown?gateway_uid=" + m.first +
                   "&slave_uid=" + m.second + "&" + ms_window(from, to),
               owner_)["worker_absence"];
  };
  // Workers keep their machines through ordinary stops, so every machine is
  // stopped with nobody signed in for eight minutes, then run, signed in and
  // stopped again; twenty minutes pass on the floor and on the server's clock.
  constexpr std::int64_t kAway = 8 * 60'000, kAfter = 20 * 60'000;
  const auto apply = [&](const std::pair<std::string, std::string> &m,
                         lc::sim::Scenario scenario) {
    return sim_->apply_scenario({m.first, m.second, scenario, 0, 5, "", 1});
  };
  // Every machine is put through the same steps, because the test later takes the first one whose
  // absence fits and does not depend on which machine that is.
  for (const auto &m : machines)
    ASSERT_EQ(apply(m, lc::sim::Scenario::IdleNoWorker), "");
  sim_->advance_to(now_ + kAway);
  for (const auto &m : machines) {
    ASSERT_EQ(apply(m, lc::sim::Scenario::Running), "");
    ASSERT_EQ(apply(m, lc::sim::Scenario::SignIn), "");
  }
  // The panel tells who is signed in with its next change of state.
  sim_->advance_to(now_ + kAway + 60'000);
  for (const auto &m : machines)
    ASSERT_EQ(apply(m, lc::sim::Scenario::IdleNoReason), "");
  // The rest of the twenty minutes puts the forced absence well into the past: one that ends about
  // nine minutes after now is then some eleven minutes old, more than the ten the search asks for.
  sim_->advance_to(now_ + kAfter);
  // The simulator's time and the server's clock are separate. Without the same step here, the
  // server would still be at the old now and would cut the new events off the window.
  clock_.set_skew_ms(clock_.skew_ms() + kAfter);
  const std::int64_t server_now = now_ + kAfter;

  std::optional<std::pair<std::string, std::string>> machine;
  std::int64_t signed_out = 0, signed_in = 0;
  for (const auto &m : machines) {
    const json six_hours = breakdown(m, now_ - 6 * kHourMs, server_now);
    for (const json &r : six_hours["ranges"]) {
      const std::int64_t from = r["start_ms"].get<std::int64_t>(),
                         to = r["end_ms"].get<std::int64_t>();
      // Takes an absence seen from end to end: closed, and begun inside the six hours. More than
      // four minutes long, it still leaves over two after a minute is cut from each side, and its
      // end must lie over ten minutes back so that the shorter window counts as finished.
      if (!r["open"].get<bool>() && !r["carried_in"].get<bool>() &&
          to - from > 4 * 60'000 && to < server_now - 10 * 60'000) {
        machine = m;
        signed_out = from;
        signed_in = to;
        break;
      }
    }
    if (machine)
      break;
  }
  ASSERT_TRUE(machine) << "a machine was left for a few minutes";

  // Both edges lie inside the absence, so the worker's leaving is before the window and the return
  // is after it; neither edge event falls within the window.
  const std::int64_t start = signed_out + 60'000, end = signed_in - 60'000;
  const json absence = breakdown(*machine, start, end);
  ASSERT_EQ(absence["ranges"].size(), 1u) << absence.dump();
  const json &r = absence["ranges"][0];
  EXPECT_EQ(r["start_boundary_kind"], "window_boundary");
  EXPECT_EQ(r["carried_in"], true);
  // The cut range starts at the window, while original_start_ms keeps the moment the worker really
  // left, one minute earlier.
  EXPECT_EQ(r["start_ms"], start);
  EXPECT_EQ(r["original_start_ms"], signed_out);
  EXPECT_EQ(r["end_ms"], end);
  // Two answers are right here. If the sign-in after the window is not read, the absence is open;
  // if it is, its original end must lie beyond the window.
  EXPECT_TRUE(r["open"] == true ||
              r["original_end_ms"].get<std::int64_t>() > end)
      << r.dump();
  EXPECT_EQ(absence["state"], "absent");
  EXPECT_EQ(absence["window_end_ms"], end);
  // The dashboard takes a window as over five minutes after its end.
  EXPECT_GE(absence["as_of_ms"].get<std::int64_t>(), end + 5 * 60'000);
  EXPECT_EQ(absence["carried_in_count"], 1);
}

// One doff is one roll wherever it is read: the recorded roll documents carry
// the minute whose row first shows the counter drop, and the breakdown lists
// each doff once, also for a machine whose panel left it and came back (two
// chapters on one panel).
TEST_F(FleetFunctions, EachDoffIsOneRollAtTheMinuteThatShowsItsDrop) {
  const std::string window =
      "start_time=" + iso(now_ - 6 * kHourMs) + "&end_time=" + iso(now_);
  const json rows =
      get("/functions/getHistory?gateway_uid=G1&slave_uid=A1&" + window,
          owner_)["data"];
  std::vector<std::int64_t> drops;
  // A drop belongs to the later of the two rows, the first one with the lower counter. The loop
  // starts at 1 because the first row has nothing before it to compare with.
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i]["result1"].get<std::int64_t>() <
        rows[i - 1]["result1"].get<std::int64_t>())
      drops.push_back(
          *lc::parse_rfc3339(rows[i]["timestamp"].get<std::string>()));
  ASSERT_GE(drops.size(), 2u) << "six hours bring a few rolls";

  std::vector<std::int64_t> recorded;
  for (const auto &doc : store_->list_collection(
           "device_telemetry/G1/slave_analytics/A1/roll_events")) {
    const json roll = lc::docstore::plain_from_fields(doc.fields());
    EXPECT_EQ(roll["source"], "counter_reset");
    // Rolls from before the window are left out, because the rows read above could not show their
    // drop.
    if (roll["ts"].get<std::int64_t>() > now_ - 6 * kHourMs)
      recorded.push_back(roll["ts"]);
  }
  // The list of drops is in time order while the documents come in the order of the collection, so
  // they are sorted before the two are compared.
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, drops);

  // Taking the machine off its panel and putting it back is what splits the panel's history into
  // two chapters, so a roll listed once per chapter would show up below as one too many.
  ASSERT_EQ(post("machineRegistry", owner_,
                 {{"action", "unassign"},
                  {"factory_id", "f1"},
                  {"machine_id", "m1"}})["slave_uid"],
            "A1");
  post("machineRegistry", owner_,
       {{"action", "assign"},
        {"factory_id", "f1"},
        {"slave_uid", "A1"},
        {"machine_id", "m1"}});
  // The window reaches past now, so the panel's second chapter is part of it.
  const std::string base =
      "/functions/getMachineStopBreakdown?gateway_uid=G1&slave_uid=A1&" +
      ms_window(now_ - 6 * kHourMs, now_ + 10 * 60'000);
  // Asked by panel and by machine, the answer must list the same doffs, although only the second
  // goes through the registry.
  for (const std::string &target : {base, base + "&machine_id=m1"}) {
    const json rolls = get(target, owner_)["rolls"];
    ASSERT_EQ(rolls.size(), drops.size()) << target;
    for (std::size_t i = 0; i < rolls.size(); ++i) {
      // The doff has its exact time while the row has only its minute: a drop shown by the row at
      // minute M comes from a doff after M - 60,000 and no later than M.
      const std::int64_t doff = rolls[i]["cleared_ms"];
      EXPECT_GT(doff, drops[i] - 60'000)
          << target << ": the doff comes within the minute before its row";
      EXPECT_LE(doff, drops[i]) << target;
      // A roll is full before it is taken off, or at the latest at that moment when no roll bit
      // was seen.
      EXPECT_LE(rolls[i]["completed_ms"].get<std::int64_t>(), doff);
    }
  }
}

// Follows the registry through a run of changes that build on each other: A1 has to be free before
// the bulk call can take it, and the revision counts from the first list. The second half sets
// desired speeds for single panels and for sets.
TEST_F(FleetFunctions, MachineRegistryListsChangesAndBumpsTheRevision) {
  const json list = post("machineRegistry", owner_,
                         {{"action", "list"}, {"factory_id", "f1"}});
  ASSERT_EQ(list["machines"].size(), 4u);
  EXPECT_TRUE(list["next_cursor"].is_null());
  const int rev = list["rev"];
  const json taken = post(
      "machineRegistry", owner_,
      {{"action", "unassign"}, {"factory_id", "f1"}, {"machine_id", "m1"}});
  EXPECT_EQ(taken["slave_uid"], "A1");
  // Each item is judged on its own and in order. The first takes the free panel A1, which makes
  // the second, for the same panel, too late; A2 has kept its machine all along. The call as a
  // whole still answers 200.
  const json bulk = post("machineRegistry", owner_,
                         {{"action", "bulk_create_and_assign"},
                          {"factory_id", "f1"},
                          {"items",
                           {{{"slave_uid", "A1"}, {"name", "New A"}},
                            {{"slave_uid", "A1"}, {"name", "Again"}},
                            {{"slave_uid", "A2"}, {"name", "Taken"}}}}});
  ASSERT_EQ(bulk["results"].size(), 3u);
  EXPECT_EQ(bulk["results"][0]["ok"], true);
  EXPECT_EQ(bulk["results"][1]["error"],
            "This panel is already assigned to a machine.");
  EXPECT_EQ(bulk["results"][2]["error"],
            "This panel is already assigned to a machine.");
  const json after = post("machineRegistry", owner_,
                          {{"action", "list"}, {"factory_id", "f1"}});
  // The unassign and the bulk call raise the revision by one each; the bulk call counts once, and
  // its two refused items add nothing.
  EXPECT_EQ(after["rev"].get<int>(), rev + 2);
  // The machine m1 is free again, so the refusal comes from the panel ZZ, which is not waiting for
  // a machine.
  EXPECT_EQ(post("machineRegistry", owner_,
                 {{"action", "assign"},
                  {"factory_id", "f1"},
                  {"slave_uid", "ZZ"},
                  {"machine_id", "m1"}},
                 409)["error"],
            "This panel is no longer waiting for a machine.");
  // Staff may not change the registry even in their own factory, while the stranger below is
  // refused the mere list.
  EXPECT_EQ(
      post("machineRegistry", staff_,
           {{"action", "unassign"}, {"factory_id", "f1"}, {"machine_id", "m2"}},
           403)["code"],
      "permission-denied");
  EXPECT_EQ(post("machineRegistry", stranger_,
                 {{"action", "list"}, {"factory_id", "f1"}}, 403)["ok"],
            false);

  // 28.46 is stored as 28.5, since speeds keep one decimal. The new speed applies from the moment
  // of the call and not back over the history, with one second allowed for the clock.
  const json peak = post("machineRegistry", owner_,
                         {{"action", "set_peak_rpm"},
                          {"factory_id", "f1"},
                          {"slave_uid", "A2"},
                          {"rpm", 28.46}});
  EXPECT_GE(peak["effective_from_ms"].get<std::int64_t>(),
            clock_.now_ms() - 1000);
  const json f = lc::docstore::plain_from_fields(
      store_->get_document("factory_configs/f1")->fields());
  EXPECT_EQ(f["machine_peak_rpm"]["A2"]["rpm"], 28.5);
  // 120 is outside the range of speeds the function takes, so the set is refused.
  EXPECT_EQ(post("machineRegistry", owner_,
                 {{"action", "set_peak_rpm_bulk"},
                  {"factory_id", "f1"},
                  {"peaks", {{"A2", 120}}}},
                 400)["ok"],
            false);
  // A null takes A2's speed away and a number sets A3's, and the answer counts the two kinds
  // apart.
  const json bulk_peak = post("machineRegistry", owner_,
                              {{"action", "set_peak_rpm_bulk"},
                               {"factory_id", "f1"},
                               {"peaks", {{"A2", nullptr}, {"A3", 25}}}});
  EXPECT_EQ(bulk_peak["applied"], 1);
  EXPECT_EQ(bulk_peak["cleared"], 1);
  // One bad speed refuses the whole set; a good one holds one decimal.
  EXPECT_EQ(post("machineRegistry", owner_,
                 {{"action", "set_peak_rpm_bulk"},
                  {"factory_id", "f1"},
                  {"peaks", {{"A3", 30}, {"A4", 0.5}}}},
                 400)["ok"],
            false);
  post("machineRegistry", owner_,
       {{"action", "set_peak_rpm_bulk"},
        {"factory_id", "f1"},
        {"peaks", {{"A4", 26.04}, {"A5", 28.46}}}});
  // Read back from the stored document, A3 must still have the 25 from the earlier set and not the
  // 30 that came with the bad speed. 26.04 becomes 26 and 28.46 becomes 28.5.
  const json speeds = lc::docstore::plain_from_fields(
      store_->get_document("factory_configs/f1")->fields())["machine_peak_rpm"];
  EXPECT_EQ(speeds["A3"]["rpm"], 25) << "the refused set left A3 alone";
  EXPECT_EQ(speeds["A4"]["rpm"], 26);
  EXPECT_EQ(speeds["A5"]["rpm"], 28.5);
}

// Compares the speeds in the factory document with the specification the simulator was built from,
// so that figures measured against the desired speed fit what the machines really did.
TEST_F(FleetFunctions,
       TheSeededDesiredSpeedsAreTheSimulatedOnesAndCoverTheWholeHistory) {
  const json speeds = lc::docstore::plain_from_fields(
      store_->get_document("factory_configs/f1")->fields())["machine_peak_rpm"];
  std::size_t machines = 0;
  for (const auto &g : lc::factory::parse_factory_spec(
                           lc::functions::test_support::four_machine_factory())
                           .gateways)
    for (const auto &m : g.machines) {
      ++machines;
      ASSERT_TRUE(speeds.contains(m.node)) << m.node;
      const json &speed = speeds[m.node];
      // The stored speed has one decimal, so it may differ from the specification by up to half of
      // the last digit, 0.05.
      EXPECT_NEAR(speed["rpm"].get<double>(), m.desired_rpm, 0.05) << m.node;
      const std::int64_t from = speed["effective_from_ms"];
      // The speed must apply from before the first simulated minute; with a later start, the
      // oldest rows would have no desired speed to be measured against.
      EXPECT_LT(from, now_ - 6 * kHourMs) << "the whole history has one";
      // One entry without to_ms is a speed that has held since its start and still does.
      ASSERT_EQ(speed["history"].size(), 1u);
      EXPECT_EQ(speed["history"][0]["from_ms"], from);
      EXPECT_FALSE(speed["history"][0].contains("to_ms"));
    }
  // The loop shows that every machine has a speed; the equal count shows that no other panel has
  // one.
  EXPECT_EQ(speeds.size(), machines);
}

TEST_F(FleetFunctions, TheNamingActionsNameThePanelOnTheFloor) {
  // Reads the document anew at each call, so a comparison sees the stored names as they are at
  // that moment. A factory without renamed panels gives an empty object.
  const auto renamed = [&] {
    return lc::docstore::plain_from_fields(
               store_->get_document("factory_configs/f1")->fields())
        .value("renamed_nodes", json::object());
  };
  const json before = renamed();
  const auto call = [&](json body, int code = 200) {
    body["factory_id"] = "f1";
    return post("machineRegistry", owner_, body, code);
  };
  // A panel has to be waiting for a machine before it can be given one, so all four are freed
  // before the naming starts.
  for (const char *id : {"m1", "m2", "m3", "m4"})
    call({{"action", "unassign"}, {"machine_id", id}});

  // The blanks at both ends go and the run inside becomes one, so the name is kept as Circular 18.
  call({{"action", "create_and_assign"},
        {"slave_uid", "A1"},
        {"name", "  Circular   18 "}});
  call({{"action", "assign"},
        {"slave_uid", "A2"},
        {"machine_id", "m2"},
        {"name", "Knit Two"}});
  // The panel ZZ does not exist, so its item fails while A3 gets its name; the call itself still
  // answers 200.
  call({{"action", "bulk_create_and_assign"},
        {"items",
         {{{"slave_uid", "A3"}, {"name", "Bulk Three"}},
          {{"slave_uid", "ZZ"}, {"name", "Nobody"}}}}});
  // A refused naming leaves the floor's names as they were.
  call({{"action", "assign"},
        {"slave_uid", "B1"},
        {"machine_id", "m4"},
        {"name", "circular 18"}},
       409);

  // The whole object is compared, not just the three names, so a name left behind by the refused
  // item or the refused assign would show. The assign was refused because circular 18 and Circular
  // 18 count as the same name, whatever their letter case.
  json want = before;
  want["A1"] = "Circular 18";
  want["A2"] = "Knit Two";
  want["A3"] = "Bulk Three";
  EXPECT_EQ(renamed(), want);

  // Attaching without a typed name shows the machine's own name.
  call({{"action", "assign"},
        {"slave_uid", "B1"},
        {"machine_id", "m2"},
        {"replace", true}});
  EXPECT_EQ(renamed()["B1"], "Knit Two");
}

// Tries the limit from both sides in each action that takes a name: 49 characters are refused and
// 48 are stored. Length is counted in characters, after the blanks have been tidied.
TEST_F(FleetFunctions, AMachineNameHasAtMost48Characters) {
  const auto call = [&](json body, int code = 200) {
    body["factory_id"] = "f1";
    return post("machineRegistry", owner_, body, code);
  };
  for (const char *id : {"m1", "m2"})
    call({{"action", "unassign"}, {"machine_id", id}});
  const std::string limit = "A machine name can have at most 48 characters.";
  EXPECT_EQ(call({{"action", "create_and_assign"},
                  {"slave_uid", "A1"},
                  {"name", std::string(500, 'x')}},
                 400)["error"],
            limit);
  EXPECT_EQ(call({{"action", "assign"},
                  {"slave_uid", "A1"},
                  {"machine_id", "m1"},
                  {"name", std::string(49, 'y')}},
                 400)["error"],
            limit);
  // The bulk call answers 200 and puts the refusal with the item, unlike the two single actions
  // above, which answer 400. A1 stays free, as the naming further down needs.
  const json bulk = call(
      {{"action", "bulk_create_and_assign"},
       {"items", {{{"slave_uid", "A1"}, {"name", std::string(49, 'z')}}}}});
  EXPECT_EQ(bulk["results"][0]["error"], limit);
  // Forty-eight characters of two bytes each, and blanks that collapse, still
  // fit.
  std::string wide;
  // Each letter is one character in two bytes, so the name has 48 characters in 96 bytes and would
  // fail if bytes were counted.
  for (int i = 0; i < 48; ++i)
    wide += "\xC3\xA9";
  call({{"action", "create_and_assign"}, {"slave_uid", "A1"}, {"name", wide}});
  // As typed, the name has 40 + 10 + 7 = 57 characters; with the ten blanks collapsed to one it
  // has exactly 48.
  call({{"action", "assign"},
        {"slave_uid", "A2"},
        {"machine_id", "m2"},
        {"name", std::string(40, 'k') + "          " + std::string(7, 'k')}});
  const json names = lc::docstore::plain_from_fields(
      store_->get_document("factory_configs/f1")->fields())["renamed_nodes"];
  EXPECT_EQ(names["A1"], wide);
  EXPECT_EQ(names["A2"], std::string(40, 'k') + " " + std::string(7, 'k'));
}

// Staff can read the plan but not save it, and what the owner saves is what staff then read. The
// stranger cannot even read.
TEST_F(FleetFunctions, ShiftConfigIsReadByAllAndSavedByTheOwner) {
  const json got =
      post("shiftConfig", staff_, {{"action", "get"}, {"factory_id", "f1"}});
  EXPECT_EQ(got["config"]["shifts"].size(), 3u);
  // The second shift runs from 20:00 over midnight to 08:00, so the two together cover the day
  // once.
  const json plan = {{"action", "save"},
                     {"factory_id", "f1"},
                     {"timezone", "Asia/Kolkata"},
                     {"shift_count", 2},
                     {"shifts",
                      {{{"start_time", "08:00"}, {"end_time", "20:00"}},
                       {{"start_time", "20:00"}, {"end_time", "08:00"}}}},
                     {"no_shift_periods", json::array()}};
  EXPECT_EQ(post("shiftConfig", staff_, plan, 403)["code"],
            "permission-denied");
  const json saved = post("shiftConfig", owner_, plan);
  EXPECT_EQ(saved["config"]["shift_count"], 2);
  // This request names no factory and still gets the plan just saved for f1.
  EXPECT_EQ(post("shiftConfig", staff_,
                 {{"action", "get"}})["config"]["shifts"][1]["start_time"],
            "20:00");
  // Only the timezone differs from the plan that was just accepted, so it alone is the cause of
  // the refusal.
  json bad_zone = plan;
  bad_zone["timezone"] = "Mars/Olympus";
  EXPECT_EQ(post("shiftConfig", owner_, bad_zone, 400)["error"],
            "Please choose your factory timezone before continuing.");
  EXPECT_EQ(post("shiftConfig", stranger_,
                 {{"action", "get"}, {"factory_id", "f1"}}, 403)["ok"],
            false);
}

// A plan must cover 24 hours with shifts and no-shift blocks, with no time left over and none
// covered twice. Each case is a whole plan with the sentence it should bring, or an empty one when
// it is saved.
TEST_F(FleetFunctions, ShiftConfigRefusesPlansThatDoNotCoverTheDayOnce) {
  const json day = {{"start_time", "08:00"}, {"end_time", "20:00"}};
  // shift_count is taken from the list, so no case is refused for a count that does not match its
  // shifts.
  auto plan = [](json shifts, json blocks) {
    return json{{"action", "save"},  {"factory_id", "f1"},
                {"timezone", "UTC"}, {"shift_count", shifts.size()},
                {"shifts", shifts},  {"no_shift_periods", blocks}};
  };
  const std::string gap_tail =
      " belongs to no shift. Stretch a shift, or add a No-Shift block for "
      "hours the factory does not run.";
  const std::string overlap = "Shift times are overlapping each other. Fix "
                              "the times before continuing.";
  const json night = {{"start_time", "20:00"}, {"end_time", "08:00"}};
  const json late_night = {{"start_time", "20:30"}, {"end_time", "08:00"}};
  const json block = {{"start_time", "22:00"}, {"end_time", "06:00"}};
  struct Case {
    const char *name;
    json body;
    std::string error; // empty: saved
  };
  // The day shift ends at 20:00 and the block runs from 22:00 to 06:00, which leaves 06:00 to
  // 08:00 and 20:00 to 22:00, named in the order of the clock. A gap over midnight stays one gap,
  // 8:00 PM to 8:00 AM. The four blocks and their shift fill the day exactly, so only the number
  // of blocks can refuse that plan.
  const std::vector<Case> cases = {
      {"two halves", plan({day, night}, json::array()), ""},
      {"a half-hour gap", plan({day, late_night}, json::array()),
       "Your shifts do not cover the full 24 hours — 8:00 PM to 8:30 PM" +
           gap_tail},
      {"one shift alone", plan({day}, json::array()),
       "Your shifts do not cover the full 24 hours — 8:00 PM to 8:00 AM" +
           gap_tail},
      {"two gaps around a block", plan({day}, {block}),
       "Your shifts do not cover the full 24 hours — 6:00 AM to 8:00 AM and "
       "8:00 PM to 10:00 PM" +
           gap_tail},
      {"an early C shift",
       plan({{{"start_time", "06:00"}, {"end_time", "14:00"}},
             {{"start_time", "14:00"}, {"end_time", "22:00"}},
             {{"start_time", "21:00"}, {"end_time", "06:00"}}},
            json::array()),
       overlap},
      {"a block over a shift", plan({day, night}, {block}), overlap},
      {"a long shift and a night block",
       plan({{{"start_time", "06:00"}, {"end_time", "22:00"}}}, {block}), ""},
      {"four blocks",
       plan({{{"start_time", "00:00"}, {"end_time", "06:00"}}},
            {{{"start_time", "06:00"}, {"end_time", "12:00"}},
             {{"start_time", "12:00"}, {"end_time", "18:00"}},
             {{"start_time", "18:00"}, {"end_time", "23:00"}},
             {{"start_time", "23:00"}, {"end_time", "00:00"}}}),
       "A shift plan has at most three no-shift blocks."},
  };
  // The cases run on one factory, one after the other, so a saved plan stays for the next case.
  // The plan is therefore read before each case and not assumed.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const json before =
        post("shiftConfig", owner_, {{"action", "get"}})["config"];
    if (c.error.empty()) {
      const json saved = post("shiftConfig", owner_, c.body)["config"];
      // Reading the plan back shows that it was stored and not only echoed by the save.
      EXPECT_EQ(
          post("shiftConfig", owner_, {{"action", "get"}})["config"]["shifts"],
          saved["shifts"]);
      continue;
    }
    const json refused = post("shiftConfig", owner_, c.body, 400);
    EXPECT_EQ(refused["error"], c.error);
    EXPECT_EQ(refused["code"], "invalid-argument");
    // The whole configuration is compared, so a refused plan may not leave even its timezone or
    // its count behind.
    EXPECT_EQ(post("shiftConfig", owner_, {{"action", "get"}})["config"],
              before)
        << "a refused plan leaves the stored one";
  }
}

// The visit's token is issued for the owner's own account, so the owner's rights alone would let
// it save. Only the staff claims in it tell the two apart, and this test pins that they do.
TEST_F(FleetFunctions, ShiftConfigIsSavedByTheOwnerAndAdminsButNotAStaffVisit) {
  // One shift from 07:00 to 07:00 means the full 24 hours and not an empty shift, so the plan is
  // valid and any refusal below is about the caller.
  const json plan = {
      {"action", "save"},
      {"factory_id", "f1"},
      {"timezone", "Asia/Kolkata"},
      {"shift_count", 1},
      {"shifts", {{{"start_time", "07:00"}, {"end_time", "07:00"}}}},
      {"no_shift_periods", json::array()}};
  const auto admin = member("admin-1", "admin", "f1", {"G1", "G2"});
  EXPECT_EQ(post("shiftConfig", admin, plan)["config"]["shift_count"], 1);
  // The visit has to be on record before the token is made, because the token carries its id. The
  // token's issue time is in seconds while the clock gives milliseconds, hence the division by
  // 1000.
  const auto visit = lc::functions::open_staff_visit(
      *services_, owner_.uid, "st-9", "helper@zuvo.test", clock_.now_ms());
  const std::string visit_token =
      identity_->issue_id_token(owner_, "custom", clock_.now_ms() / 1000,
                                {{"zuvo_staff_uid", "st-9"},
                                 {"zuvo_staff_email", "helper@zuvo.test"},
                                 {"zuvo_staff_visit", visit.id}});
  // The post helper makes a plain token from a user record, so the visit's own token goes through
  // the base fixture's call.
  const json refused =
      FunctionFixture::call(http::verb::post, "/functions/shiftConfig",
                            visit_token, plan.dump(), 403);
  EXPECT_EQ(refused["error"],
            "Only the factory owner can change the shift plan.");
  EXPECT_EQ(FunctionFixture::call(http::verb::post, "/functions/shiftConfig",
                                  visit_token, json{{"action", "get"}}.dump(),
                                  200)["config"]["shift_count"],
            1)
      << "the visit still reads the plan";
  EXPECT_EQ(post("shiftConfig", staff_, plan, 403)["error"],
            "Only the factory owner can change the shift plan.");
}

// An option is offered only once its shift is over. Yesterday gives finished shifts at any time of
// day, while today's list depends on the hour, so only its upper limit is checked.
TEST_F(FleetFunctions, ReportShiftOptionsListsOnlyEndedShifts) {
  const auto zone = *lc::TimeZone::load("Asia/Kolkata");
  // The date is taken in the factory's zone, because near midnight the day in UTC can be a
  // different one.
  const auto today = lc::factory::zoned_date(zone, clock_.now_ms());
  // Going through a count of days makes the step back right on the first of a month or a year as
  // well.
  const std::string yesterday =
      lc::day_key(lc::civil_from_days(lc::days_from_civil(today) - 1));
  const json past =
      post("reportShiftOptions", owner_,
           {{"gateway_uid", "G1"}, {"factory_id", "f1"}, {"date", yesterday}});
  ASSERT_GE(past["occurrences"].size(), 2u);
  for (const json &o : past["occurrences"])
    EXPECT_LE(o["end_ms"].get<std::int64_t>(), clock_.now_ms());
  // The page labels an option by its `timing_label`, else its `shift_name`.
  EXPECT_FALSE(past["occurrences"][0].contains("timing_label"));
  EXPECT_EQ(past["occurrences"][0]["shift_name"], "A Shift");
  const json now = post("reportShiftOptions", owner_,
                        {{"gateway_uid", "G1"}, {"date", lc::day_key(today)}});
  // Three shifts make a day, and the last one cannot be over while the day itself is still
  // running.
  EXPECT_LT(now["occurrences"].size(), 3u)
      << "today's last shift has not ended";
  // The date has to be in the form day_key writes; day, month and year with slashes are refused
  // with their own code.
  EXPECT_EQ(post("reportShiftOptions", owner_,
                 {{"gateway_uid", "G1"}, {"date", "15/12/2026"}}, 400)["code"],
            "BAD_DATE");
  EXPECT_EQ(post("reportShiftOptions", stranger_,
                 {{"gateway_uid", "G1"}, {"date", yesterday}}, 403)["ok"],
            false);
}

// A worker's ID is the key of the roster: it is used once, it names the stored document, and 999
// is reserved. The steps build on each other, with worker 7 made first and then used for the
// clashes.
TEST_F(FleetFunctions, OperatorCrudKeepsTheRosterAndGuardsTheDemoWorker) {
  const json list =
      post("operatorCRUD", owner_, {{"action", "list"}, {"factory_id", "f1"}});
  EXPECT_EQ(list["operators"].size(), 4u); // three and the demo worker
  EXPECT_EQ(post("operatorCRUD", staff_,
                 {{"action", "create"},
                  {"worker_id", 7},
                  {"name", "Meena"},
                  {"phone", ""}})["worker_id"],
            7);
  EXPECT_EQ(post("operatorCRUD", owner_,
                 {{"action", "create"}, {"worker_id", 7}, {"name", "Other"}},
                 409)["error"],
            "Worker ID 7 is already in use.");
  EXPECT_EQ(post("operatorCRUD", owner_,
                 {{"action", "create"}, {"worker_id", 999}, {"name", "X"}},
                 400)["error"],
            "999 is the built-in Demo Worker and cannot be reused.");
  // The bulk call keeps the good entries and reports the others: 8 is new, 7 is taken since the
  // create above, and 12.5 is not a whole number.
  const json bulk = post("operatorCRUD", owner_,
                         {{"action", "bulkCreate"},
                          {"operators",
                           {{{"worker_id", 8}, {"name", "A"}},
                            {{"worker_id", 7}, {"name", "B"}},
                            {{"worker_id", 12.5}, {"name", "C"}}}}});
  EXPECT_EQ(bulk["created"], json({8}));
  ASSERT_EQ(bulk["conflicts"].size(), 2u);
  EXPECT_EQ(bulk["conflicts"][0]["error"], "Worker ID 7 is already in use.");
  EXPECT_EQ(post("operatorCRUD", owner_,
                 {{"action", "update"}, {"worker_id", 999}, {"name", "X"}},
                 400)["error"],
            "The Demo Worker card is built in and cannot be edited.");
  // The name is stored without the blanks around it, which is read from the worker's document,
  // since the answer gives only the ID.
  EXPECT_EQ(post("operatorCRUD", owner_,
                 {{"action", "update"},
                  {"worker_id", 8},
                  {"name", " Anand "},
                  {"phone", "1"}})["worker_id"],
            8);
  EXPECT_EQ(lc::docstore::plain_from_fields(
                store_->get_document("factory_configs/f1/operators/8")
                    ->fields())["name"],
            "Anand");
  EXPECT_EQ(post("operatorCRUD", stranger_,
                 {{"action", "list"}, {"factory_id", "f1"}}, 403)["ok"],
            false);
}

// Goes through all stored sign-ins and asks for the metrics of each, then looks closely at one
// finished and one running sign-in. Staff and owner may ask; a stranger may not.
TEST_F(FleetFunctions, WorkerShiftMetricsAnswerEachSignInOfTheFactory) {
  // The simulator signs workers in and out over the six hours, but six hours
  // can lie inside one shift: one worker signs out on the panel, so a
  // completed sign-in is there at any time of day. One ingest writes the
  // gateway records that say which panels keep records.
  ASSERT_EQ(sim_->apply_scenario(
                {"G1", "A1", lc::sim::Scenario::SignOut, 0, 5, "", 0}),
            "");
  sim_->advance_to(now_ + 10'000);
  json completed, active;
  int stored = 0;
  for (const auto &d :
       store_->list_collection("factory_configs/f1/operator_shifts")) {
    json doc = lc::docstore::plain_from_fields(d.fields());
    // The sign-in's id is the last part of its document path and is not relied on as a field
    // inside the document.
    doc["id"] = d.path.substr(d.path.rfind('/') + 1);
    if (doc["status"] == "completed" && completed.is_null())
      completed = doc;
    if (doc["status"] == "active" && active.is_null())
      active = doc;
    // The figures stored at the close are the ones the function works out
    // from the history later.
    json asked = post("getWorkerShiftMetrics", staff_,
                      {{"factory_id", "f1"}, {"session_id", doc["id"]}});
    // A finished sign-in without stored figures must be answered with null metrics and not with
    // zeros. A running one has nothing stored to compare with and is passed over.
    if (!doc.contains("service_metrics")) {
      if (doc["status"] == "completed") {
        EXPECT_TRUE(asked["metrics"].is_null()) << doc["id"];
      }
      continue;
    }
    ++stored;
    json kept = doc["service_metrics"];
    // The time of the calculation differs between the two by nature, so it is taken out of both
    // before they are compared.
    kept.erase("computed_at_ms");
    asked["metrics"].erase("computed_at_ms");
    EXPECT_EQ(kept, asked["metrics"]) << doc["id"];
  }
  // Without these checks, a factory with no stored figures would pass the loop without comparing
  // anything, and the parts below would have no sign-in to ask for.
  EXPECT_GT(stored, 0);
  ASSERT_FALSE(completed.is_null());
  ASSERT_FALSE(active.is_null());

  const json done =
      post("getWorkerShiftMetrics", staff_,
           {{"factory_id", "f1"}, {"session_id", completed["id"]}});
  const json &m = done["metrics"];
  EXPECT_EQ(m["version"], 1);
  for (const char *field : {"worker_id", "gateway_uid", "slave_uid"})
    EXPECT_EQ(m[field], completed[field]) << field;
  EXPECT_EQ(m["session_id"], completed["id"]);
  EXPECT_EQ(m["start_ms"], completed["start_time"]);
  EXPECT_EQ(m["end_ms"], completed["end_time"]);
  // through_ms is how far the figures reach, so it must lie within the sign-in.
  EXPECT_GE(m["through_ms"].get<std::int64_t>(),
            completed["start_time"].get<std::int64_t>());
  EXPECT_LE(m["through_ms"].get<std::int64_t>(),
            completed["end_time"].get<std::int64_t>());
  EXPECT_TRUE(m["has_records"].get<bool>());
  EXPECT_FALSE(m["partial"].get<bool>());
  EXPECT_TRUE(m["unavailable_reason"].is_null());
  for (const char *kind : {"fault", "roll_cut"}) {
    EXPECT_GE(m[kind]["count"].get<int>(), 0);
    // With nothing counted there can be no time either; when something was counted, the time is
    // left open, since it depends on the simulated run.
    if (m[kind]["count"] == 0) {
      EXPECT_EQ(m[kind]["total_ms"], 0) << kind;
    }
  }

  // A running sign-in has no end yet, so its figures are marked as partial. The request names no
  // factory, and the owner is still answered.
  const json open = post("getWorkerShiftMetrics", owner_,
                         {{"session_id", active["id"]}})["metrics"];
  EXPECT_TRUE(open["end_ms"].is_null());
  EXPECT_TRUE(open["partial"].get<bool>());

  EXPECT_EQ(post("getWorkerShiftMetrics", owner_,
                 {{"factory_id", "f1"}, {"session_id", "nobody"}},
                 404)["error"],
            "That sign-in does not exist in this factory.");
  EXPECT_EQ(
      post("getWorkerShiftMetrics", owner_, {{"factory_id", "f1"}}, 400)["ok"],
      false);
  EXPECT_EQ(post("getWorkerShiftMetrics", stranger_,
                 {{"factory_id", "f1"}, {"session_id", completed["id"]}},
                 403)["ok"],
            false);
  // With the factory named, the stranger is refused with 403. Without it, the answer is 404, the
  // same as for a sign-in that does not exist.
  EXPECT_EQ(post("getWorkerShiftMetrics", stranger_,
                 {{"session_id", completed["id"]}}, 404)["ok"],
            false);
}

} // namespace
