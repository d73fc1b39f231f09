#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "sim/memory_sink.hpp"
#include "sim/simulator.hpp"

using namespace lc::sim;
using nlohmann::json;

namespace {

constexpr std::int64_t kOrigin = 1797292800000; // 2026-12-15T00:00:00Z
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
    if (path.rfind(kPrefix, 0) != 0)
      continue;
    const std::string status = doc["status"];
    if (worked_only && status != "active" && status != "completed")
      continue;
    out[doc["gateway_uid"].get<std::string>() + "/" +
        doc["slave_uid"].get<std::string>()]
        .push_back(doc);
  }
  for (auto &[machine, list] : out)
    std::sort(list.begin(), list.end(), [](const json &a, const json &b) {
      return a["start_time"].get<std::int64_t>() <
             b["start_time"].get<std::int64_t>();
    });
  return out;
}

std::size_t count_all(const MemorySink &sink) {
  std::size_t n = 0;
  for (const auto &[path, doc] : sink.documents)
    n += path.rfind(kPrefix, 0) == 0 ? 1 : 0;
  return n;
}

ScenarioRequest on_panel(const MachineIdentity &m, Scenario s, int worker = 0) {
  ScenarioRequest r;
  r.gateway = m.gateway;
  r.node = m.node;
  r.scenario = s;
  r.worker_id = worker;
  return r;
}

struct DayRun {
  MemorySink sink{false};
  FactorySpec spec = demo_factory();
  Simulator sim{spec, sink, SimOptions{.seed = 5, .random_outages = false}};
  DayRun() {
    sink.keep_rows = false;
    sim.start(kOrigin);
    sim.backfill(kOrigin + kDayMs);
    sim.advance_to(kOrigin + kDayMs + 20 * kMinuteMs);
  }
  const MachineIdentity &first_manned() const {
    for (const GatewaySpec &g : spec.gateways)
      for (const MachineIdentity &m : g.machines)
        if (sim.machine(m.gateway, m.node)->operator_id() > 0)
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
          EXPECT_EQ(i, list.size() - 1) << "only the latest may be open";
          EXPECT_EQ(s["worker_id"].get<int>(),
                    run.sim.machine(m.gateway, m.node)->operator_id());
          continue;
        }
        const std::int64_t end = s["end_time"];
        EXPECT_EQ(s["duration_ms"].get<std::int64_t>(),
                  end - s["start_time"].get<std::int64_t>());
        if (i + 1 < list.size()) {
          EXPECT_LE(end, list[i + 1]["start_time"].get<std::int64_t>());
        }
      }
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
  EXPECT_GE(worked, machines * 2);
  EXPECT_LE(worked, machines * 3 + 20);
  EXPECT_EQ(named, worked);
  EXPECT_EQ(in_shift, worked);
  EXPECT_GE(count_all(run.sink), worked);
}

TEST(SignIns, ScenariosSignInAndOut) {
  DayRun run;
  const MachineIdentity &m = run.first_manned();
  const std::int64_t at = run.sim.now();
  const auto open_before = sign_ins(run.sink)[m.gateway + "/" + m.node].back();
  ASSERT_EQ(open_before["status"], "active");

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

TEST(SignIns, ThirtySixBackFilledDaysStayWellUnderTheSignInPause) {
  MemorySink sink{false};
  sink.keep_rows = false;
  Simulator sim{demo_factory(), sink, SimOptions{.random_outages = false}};
  sim.start(kOrigin);
  sim.backfill(kOrigin + 36 * kDayMs);
  std::size_t worked = 0;
  for (const auto &[machine, list] : sign_ins(sink))
    worked += list.size();
  EXPECT_GE(worked, 2500u);
  EXPECT_LT(worked, 3600u);
}

} // namespace
