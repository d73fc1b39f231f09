/*
 * Runs the demo factory through the simulator into a memory sink and checks the sign-in documents
 * left there. Most tests share a set-up of one back-filled day plus twenty live minutes; two
 * others back-fill weeks to judge the work plan and the volume. Documents are grouped by machine
 * and sorted by start, then compared with the live operator, the shifts or the figures stored in
 * them. Each grouping is a copy, so a test reads the sink again after a scenario has changed
 * something.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "history/memory_sink.hpp"
#include "history/sign_in_figures.hpp"
#include "sim/simulator.hpp"

using namespace lc;
using namespace lc::factory;
using namespace lc::history;
using namespace lc::sim;
using nlohmann::json;

namespace {

constexpr std::int64_t kOrigin = 1797292800000; // 2026-12-15T00:00:00Z
// Holds the demo factory's id as text. If the id in the factory file changes, no document path
// matches and the tests find no sign-ins.
const std::string kPrefix = "factory_configs/demo-factory/operator_shifts/";

FactorySpec demo_factory() {
  std::ifstream file(LC_DEMO_FACTORY_JSON);
  return parse_factory_spec(json::parse(file));
}

// Every sign-in document, by machine, oldest first.
std::map<std::string, std::vector<json>> sign_ins(const MemorySink &sink,
                                                  bool worked_only = true) {
  std::map<std::string, std::vector<json>> out;
  for (const auto &[path, doc] : sink.documents) {
    // rfind with position 0 tests whether the path starts with the prefix, without searching the
    // rest of it.
    if (path.rfind(kPrefix, 0) != 0)
      continue;
    // By default just the sign-ins that took place are kept; documents with another status are
    // dropped unless worked_only is false.
    const std::string status = doc["status"];
    if (worked_only && status != "active" && status != "completed")
      continue;
    out[doc["gateway_uid"].get<std::string>() + "/" +
        doc["slave_uid"].get<std::string>()]
        .push_back(doc);
  }
  // Sorting by start time is what lets the tests take back() as the latest sign-in and compare
  // neighbours for overlap.
  for (auto &[machine, list] : out)
    std::sort(list.begin(), list.end(), [](const json &a, const json &b) {
      return a["start_time"].get<std::int64_t>() <
             b["start_time"].get<std::int64_t>();
    });
  return out;
}

// Counts documents of every status, unlike sign_ins with its default.
std::size_t count_all(const MemorySink &sink) {
  std::size_t n = 0;
  for (const auto &[path, doc] : sink.documents)
    n += path.rfind(kPrefix, 0) == 0 ? 1 : 0;
  return n;
}

// Worker 0 means that none was given, which a sign-in scenario refuses.
ScenarioRequest on_panel(const MachineIdentity &m, Scenario s, int worker = 0) {
  ScenarioRequest r;
  r.gateway = m.gateway;
  r.node = m.node;
  r.scenario = s;
  r.worker_id = worker;
  return r;
}

// Members are built in the order they are declared, so the sink and the spec must stay above the
// simulator that is made from them.
struct DayRun {
  MemorySink sink{false};
  FactorySpec spec = demo_factory();
  Simulator sim{spec, sink, SimOptions{.seed = 5, .random_outages = false}};
  DayRun() {
    sink.keep_rows = false;
    sim.start(kOrigin);
    // The first day is back-filled, then twenty minutes are advanced live, so the checks cover
    // sign-ins from both ways of running.
    sim.backfill(kOrigin + kDayMs);
    sim.advance_to(kOrigin + kDayMs + 20 * kMinuteMs);
  }
  // Picks the first machine with someone signed in, on request one that also has a recorder. The
  // result refers into this object's spec and must not outlive the run.
  const MachineIdentity &first_manned(bool recorder = false) const {
    for (const GatewaySpec &g : spec.gateways)
      for (const MachineIdentity &m : g.machines)
        if (sim.machine(m.gateway, m.node)->operator_id() > 0 &&
            (!recorder || m.recorder))
          return m;
    throw std::runtime_error("nobody on the floor");
  }
};

TEST(SignIns, NeverOverlapOnAMachineAndTheOpenOneIsTheLiveOperator) {
  DayRun run;
  const auto by_machine = sign_ins(run.sink);
  ASSERT_GT(by_machine.size(), 30u);
  for (const GatewaySpec &g : run.spec.gateways)
    for (const MachineIdentity &m : g.machines) {
      SCOPED_TRACE(m.gateway + "/" + m.node);
      const auto found = by_machine.find(m.gateway + "/" + m.node);
      // A named const list gives both branches below the same type, so the reference binds to an
      // existing list and nothing is copied.
      const std::vector<json> none;
      const std::vector<json> &list =
          found == by_machine.end() ? none : found->second;
      int open = 0;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const json &s = list[i];
        EXPECT_EQ(s["source"], "panel_code");
        EXPECT_GT(s["worker_id"].get<int>(), 0);
        if (s["status"] == "active") {
          ++open;
          EXPECT_TRUE(s["end_time"].is_null());
          // Since an open sign-in must be the last in the list, there can be no more than one on a
          // machine.
          EXPECT_EQ(i, list.size() - 1) << "only the latest may be open";
          EXPECT_EQ(s["worker_id"].get<int>(),
                    run.sim.machine(m.gateway, m.node)->operator_id());
          continue;
        }
        const std::int64_t end = s["end_time"];
        EXPECT_EQ(s["duration_ms"].get<std::int64_t>(),
                  end - s["start_time"].get<std::int64_t>());
        // An end equal to the next start is allowed: one worker may hand over to the next in the
        // same millisecond.
        if (i + 1 < list.size()) {
          EXPECT_LE(end, list[i + 1]["start_time"].get<std::int64_t>());
        }
      }
      // The reverse check: with no open document, the live panel must show nobody signed in.
      if (open == 0) {
        EXPECT_EQ(run.sim.machine(m.gateway, m.node)->operator_id(), 0);
      }
    }
}

TEST(SignIns, FollowTheShiftsWithNamesAndAFewBookings) {
  DayRun run;
  std::size_t worked = 0, named = 0, in_shift = 0;
  for (const auto &[machine, list] : sign_ins(run.sink))
    for (const json &s : list) {
      ++worked;
      named += s["worker_name"].get<std::string>().empty() ? 0 : 1;
      in_shift += s["shift_name"].get<std::string>().empty() ? 0 : 1;
    }
  // Two day shifts on every machine and a night on a quarter of them, a few
  // changes on top.
  const std::size_t machines = 40;
  // For 40 machines the plan gives 80 day sign-ins and 10 at night, 90 in all; the bounds of 80
  // and 140 leave room for changes.
  EXPECT_GE(worked, machines * 2);
  EXPECT_LE(worked, machines * 3 + 20);
  EXPECT_EQ(named, worked);
  EXPECT_EQ(in_shift, worked);
  EXPECT_GE(count_all(run.sink), worked);
}

TEST(SignIns, ScenariosSignInAndOut) {
  DayRun run;
  const MachineIdentity &m = run.first_manned();
  // Scenarios do not move the clock, so the sign-out and the later sign-in both carry this time.
  const std::int64_t at = run.sim.now();
  // This has to be a copy, because the map it comes from is a temporary that is gone after this
  // line.
  const auto open_before = sign_ins(run.sink)[m.gateway + "/" + m.node].back();
  ASSERT_EQ(open_before["status"], "active");

  // An empty answer means that the scenario was accepted; otherwise the text says why not.
  EXPECT_EQ(run.sim.apply_scenario(on_panel(m, Scenario::SignOut)), "");
  EXPECT_EQ(run.sim.machine(m.gateway, m.node)->operator_id(), 0);
  const auto closed = sign_ins(run.sink)[m.gateway + "/" + m.node].back();
  EXPECT_EQ(closed["status"], "completed");
  EXPECT_EQ(closed["end_time"], at);
  EXPECT_EQ(closed["start_time"], open_before["start_time"]);

  EXPECT_EQ(run.sim.apply_scenario(on_panel(m, Scenario::SignIn)),
            "A sign-in needs a worker id from 1 to 999.");
  EXPECT_EQ(run.sim.apply_scenario(
                on_panel(m, Scenario::SignIn, run.spec.workers[1].id)),
            "");
  const auto opened = sign_ins(run.sink)[m.gateway + "/" + m.node].back();
  EXPECT_EQ(opened["status"], "active");
  EXPECT_EQ(opened["worker_id"], run.spec.workers[1].id);
  EXPECT_EQ(opened["worker_name"], run.spec.workers[1].name);
  EXPECT_EQ(opened["start_time"], at);

  // The plan does not undo a forced sign-in before its next change.
  run.sim.advance_to(at + 5 * kMinuteMs);
  EXPECT_EQ(run.sim.machine(m.gateway, m.node)->operator_id(),
            run.spec.workers[1].id);
}

// The acceptance rules the dashboard applies to stored figures.
void expect_accepted(const json &doc, const json &m) {
  EXPECT_EQ(m["version"], 1);
  EXPECT_EQ(m["worker_id"], doc["worker_id"]);
  EXPECT_EQ(m["gateway_uid"], doc["gateway_uid"]);
  EXPECT_EQ(m["slave_uid"], doc["slave_uid"]);
  EXPECT_EQ(m["start_ms"], doc["start_time"]);
  EXPECT_EQ(m["end_ms"], doc["end_time"]);
  // The figures may reach less far than the sign-out, but never outside the sign-in itself.
  const std::int64_t through = m["through_ms"];
  EXPECT_GE(through, doc["start_time"].get<std::int64_t>());
  EXPECT_LE(through, doc["end_time"].get<std::int64_t>());
  EXPECT_GE(m["computed_at_ms"].get<std::int64_t>(), 0);
  EXPECT_TRUE(m["has_records"].is_boolean());
  EXPECT_TRUE(m["partial"].is_boolean());
  EXPECT_TRUE(m["source_revision"].is_string());
  for (const char *kind : {"fault", "roll_cut"}) {
    EXPECT_GE(m[kind]["count"].get<int>(), 0) << kind;
    EXPECT_GE(m[kind]["excluded_count"].get<int>(), 0) << kind;
    EXPECT_GE(m[kind]["total_ms"].get<std::int64_t>(), 0) << kind;
    // With no counted stops there can be no counted time.
    if (m[kind]["count"] == 0) {
      EXPECT_EQ(m[kind]["total_ms"], 0) << kind;
    }
  }
  EXPECT_GE(m["no_reason_ms"].get<std::int64_t>(), 0);
  EXPECT_LE(m["no_reason_ms"].get<std::int64_t>(),
            doc["duration_ms"].get<std::int64_t>());
}

TEST(SignIns, CompletedSignInsOfRecordingPanelsCarryTheirFigures) {
  DayRun run;
  std::map<std::string, bool> recorder;
  for (const GatewaySpec &g : run.spec.gateways)
    for (const MachineIdentity &m : g.machines)
      recorder[m.gateway + "/" + m.node] = m.recorder;
  int with_figures = 0, faults = 0, rolls = 0;
  for (const auto &[machine, list] : sign_ins(run.sink))
    for (const json &s : list) {
      SCOPED_TRACE(machine + " " + s["start_time"].dump());
      // An open sign-in has no figures yet, and a panel without a recorder gets none. A machine
      // that is not in the factory list reads as false here and is treated like one without a
      // recorder.
      if (s["status"] == "active" || !recorder[machine]) {
        EXPECT_FALSE(s.contains("service_metrics"));
        continue;
      }
      ASSERT_TRUE(s.contains("service_metrics"));
      const json &m = s["service_metrics"];
      expect_accepted(s, m);
      // The figures are stamped with the moment of sign-out, not with a later one.
      EXPECT_EQ(m["computed_at_ms"], s["end_time"]);
      EXPECT_TRUE(m["has_records"].get<bool>());
      EXPECT_FALSE(m["partial"].get<bool>());
      EXPECT_TRUE(m["unavailable_reason"].is_null());
      ++with_figures;
      faults += m["fault"]["count"].get<int>();
      rolls += m["roll_cut"]["count"].get<int>();
    }
  // These totals keep the test from passing on a run where no figures, faults or roll cuts turned
  // up.
  EXPECT_GT(with_figures, 10);
  EXPECT_GT(faults, 0);
  EXPECT_GT(rolls, 0);
}

TEST(SignIns, ARecorderGapMarksTheFiguresPartial) {
  DayRun run;
  const MachineIdentity &m = run.first_manned(true);
  ScenarioRequest gap = on_panel(m, Scenario::RecorderGap);
  // The gap lasts five minutes and the sign-out comes after two, so the sign-in ends while the
  // recorder is still silent.
  gap.duration_ms = 5 * kMinuteMs;
  EXPECT_EQ(run.sim.apply_scenario(gap), "");
  run.sim.advance_to(run.sim.now() + 2 * kMinuteMs);
  EXPECT_EQ(run.sim.apply_scenario(on_panel(m, Scenario::SignOut)), "");
  const json closed = sign_ins(run.sink)[m.gateway + "/" + m.node].back();
  ASSERT_TRUE(closed.contains("service_metrics"));
  expect_accepted(closed, closed["service_metrics"]);
  EXPECT_TRUE(closed["service_metrics"]["partial"].get<bool>());
  EXPECT_EQ(closed["service_metrics"]["unavailable_reason"], "recorder_gap");
}

// A worker's signed-in stretches by production day: the day of the shift that
// starts at the day's 06:00 (the default timetable's first shift).
struct WorkedDay {
  std::int64_t first_ms = 0, last_ms = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  // Adds up the time covered at least once, as a worker can be signed in on several machines
  // together. `reach` is the furthest end so far, and just the part of a span beyond it counts.
  // Spans 10-50, 30-70 and 90-100 give 40 + 20 + 10 = 70. The spans must be sorted by start for
  // this to hold.
  std::int64_t union_ms() {
    std::sort(spans.begin(), spans.end());
    std::int64_t total = 0, reach = 0;
    for (const auto &[from, to] : spans) {
      const std::int64_t begin = std::max(from, reach);
      if (to > begin)
        total += to - begin;
      reach = std::max(reach, to);
    }
    return total;
  }
};

TEST(SignIns, EachWorkerWorksOneShiftADayAndTakesDaysOff) {
  MemorySink sink{false};
  sink.keep_rows = false;
  const FactorySpec spec = demo_factory();
  Simulator sim{spec, sink, SimOptions{.random_outages = false}};
  constexpr int kDays = 14;
  sim.start(kOrigin);
  sim.backfill(kOrigin + kDays * kDayMs);
  const TimeZone zone = *TimeZone::load(spec.timezone);
  const auto production_day = [&](std::int64_t t) {
    // Moving local time back six hours makes the day change at 06:00: 05:59 still belongs to the
    // day before, 06:00 to the new one.
    return floor_to(zone.local_ms(t) - 6 * kHourMs, kDayMs) / kDayMs;
  };
  std::map<int, std::map<std::int64_t, WorkedDay>> worked;
  for (const auto &[machine, list] : sign_ins(sink))
    for (const json &s : list) {
      const int worker = s["worker_id"];
      if (worker == kDemoWorkerId)
        continue; // the demo code is anyone's
      const std::int64_t from = s["start_time"];
      const std::int64_t to = s["end_time"].is_null()
                                  ? sim.now()
                                  : s["end_time"].get<std::int64_t>();
      WorkedDay &day = worked[worker][production_day(from)];
      // One millisecond is taken off because a sign-in that ends at exactly 06:00 belongs to the
      // day it closes.
      EXPECT_EQ(production_day(to - 1), production_day(from))
          << worker << " stays past the day of " << from;
      // Must run before the span is added: an empty list marks the first span, whose start
      // replaces the initial 0 that min would otherwise keep.
      day.first_ms = day.spans.empty() ? from : std::min(day.first_ms, from);
      day.last_ms = std::max(day.last_ms, to);
      day.spans.emplace_back(from, to);
    }
  constexpr std::int64_t kShiftAndMargin = 8 * kHourMs + 15 * kMinuteMs;
  EXPECT_EQ(worked.size(), spec.workers.size()) << "every worker works";
  // Starts with the day after the one the run begins in, as that one may be cut short.
  const std::int64_t first_day = production_day(kOrigin) + 1;
  for (auto &[worker, days] : worked) {
    SCOPED_TRACE("worker " + std::to_string(worker));
    for (auto &[day, w] : days) {
      EXPECT_LE(w.union_ms(), kShiftAndMargin) << "day " << day;
      // Covered time alone would miss two short stints far apart. Two hours in the morning and two
      // at night cover only four hours, but spread over far more than 8 h 15 min.
      EXPECT_LE(w.last_ms - w.first_ms, kShiftAndMargin)
          << "day " << day << ": one shift only";
    }
    // Whole days off in each full week, and on shift most other days.
    for (std::int64_t week = first_day; week + 7 <= first_day + kDays;
         week += 7) {
      int on = 0;
      for (std::int64_t d = week; d < week + 7; ++d)
        on += days.count(d) ? 1 : 0;
      EXPECT_LT(on, 7) << "week from day " << week;
      EXPECT_GE(on, 4) << "week from day " << week;
    }
  }
}

TEST(SignIns, ThirtySixBackFilledDaysStayWellUnderTheSignInPause) {
  MemorySink sink{false};
  sink.keep_rows = false;
  Simulator sim{demo_factory(), sink, SimOptions{.random_outages = false}};
  sim.start(kOrigin);
  sim.backfill(kOrigin + 36 * kDayMs);
  std::size_t worked = 0;
  for (const auto &[machine, list] : sign_ins(sink))
    worked += list.size();
  // At about 90 sign-ins a day, 36 days bring some 3,240. The bounds allow roughly 70 to 100 a
  // day.
  EXPECT_GE(worked, 2500u);
  EXPECT_LT(worked, 3600u);
}

} // namespace
