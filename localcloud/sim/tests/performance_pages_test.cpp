// The demo factory over a simulated shift gives the performance pages real
// figures: slow runners against the desired speeds the demo seeds,
// roll-complete waits long enough to count as stops, machines on more than one
// gateway, most of them signed in.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "common/civil_time.hpp"
#include "history/memory_sink.hpp"
#include "sim/simulator.hpp"

using namespace lc;
using namespace lc::factory;
using namespace lc::history;
using namespace lc::sim;
using nlohmann::json;

namespace {

constexpr std::int64_t kOrigin = 1797292800000; // 2026-12-15T00:00:00Z
constexpr std::int64_t kShiftMs = 8 * kHourMs;

struct ShiftRun {
  MemorySink sink{false};
  FactorySpec spec;
  std::unique_ptr<Simulator> sim;
  ShiftRun() {
    std::ifstream file(LC_DEMO_FACTORY_JSON);
    spec = parse_factory_spec(json::parse(file));
    sim = std::make_unique<Simulator>(
        spec, sink, SimOptions{.seed = 11, .random_outages = false});
    sim->start(kOrigin);
    sim->advance_to(kOrigin + kShiftMs);
  }
  std::string key(const std::string &gateway, const std::string &node) const {
    return gateway + "/" + node;
  }
};

const ShiftRun &run() {
  static const ShiftRun shared;
  return shared;
}

// The floor's slow-runner rule: running below this share of the expected speed.
constexpr double kSlowShare = 0.88;

// The demo seeds each machine's desired speed from its factory entry, so that
// is the expected speed the pages compare the running speed with.
std::map<std::string, double> expected_speeds() {
  std::map<std::string, double> out;
  for (const GatewaySpec &g : run().spec.gateways)
    for (const auto &m : g.machines)
      out[run().key(g.id, m.node)] = m.desired_rpm;
  return out;
}

TEST(PerformancePages, AFewMachinesRunSteadilySlowAgainstTheirExpectedSpeed) {
  const auto expected = expected_speeds();
  std::map<std::string, std::pair<int, int>> slow_of_running;
  for (const MinuteRow &row : run().sink.rows) {
    // A panel that turned up unannounced has no desired speed saved.
    const auto speed = expected.find(run().key(row.gateway, row.node));
    if (speed == expected.end() || !row.running || !row.rpm10 ||
        *row.rpm10 <= 0)
      continue;
    auto &[slow, running] = slow_of_running[speed->first];
    ++running;
    slow += *row.rpm10 / 10.0 / speed->second < kSlowShare;
  }
  std::size_t steadily_slow = 0;
  for (const auto &[key, counts] : slow_of_running) {
    const auto [slow, running] = counts;
    ASSERT_GT(running, 0) << key;
    steadily_slow += slow * 10 >= running * 9;
  }
  EXPECT_GE(steadily_slow, 2u);
  EXPECT_LT(steadily_slow * 4, expected.size()) << "a few, not most";
}

TEST(PerformancePages, SomeRollCompleteWaitsLastOverTenMinutes) {
  std::map<std::string, std::int64_t> since;
  std::int64_t longest = 0;
  std::size_t waits = 0, over_ten = 0;
  for (const EventRecord &e : run().sink.events) {
    if (e.kind != EventRecord::Kind::Fault || e.key != "roll_complete")
      continue;
    const std::string key = run().key(e.gateway, e.node);
    if (e.onset) {
      since[key] = e.ts;
      continue;
    }
    const auto it = since.find(key);
    if (it == since.end())
      continue;
    const std::int64_t wait = e.ts - it->second;
    since.erase(it);
    ++waits;
    over_ten += wait > 10 * kMinuteMs;
    longest = std::max(longest, wait);
  }
  ASSERT_GT(waits, 20u);
  EXPECT_GE(over_ten, 1u);
  EXPECT_LT(over_ten * 4, waits) << "most full rolls come off within minutes";
  EXPECT_LE(longest, 15 * kMinuteMs);
}

TEST(PerformancePages, MachinesSitOnTwoGatewaysOrMore) {
  std::size_t with_machines = 0;
  for (const GatewaySpec &g : run().spec.gateways)
    with_machines += g.machines.empty() ? 0 : 1;
  EXPECT_GE(with_machines, 2u);
}

TEST(PerformancePages, MostMachinesHaveSignIns) {
  const std::string prefix =
      "factory_configs/" + run().spec.id + "/operator_shifts/";
  std::set<std::string> signed_in;
  for (const auto &[path, doc] : run().sink.documents) {
    if (path.rfind(prefix, 0) != 0)
      continue;
    const std::string status = doc["status"];
    if (status == "active" || status == "completed")
      signed_in.insert(run().key(doc["gateway_uid"], doc["slave_uid"]));
  }
  std::size_t machines = 0;
  for (const GatewaySpec &g : run().spec.gateways)
    machines += g.machines.size();
  EXPECT_GT(signed_in.size() * 2, machines);
}

} // namespace
