// The demo factory over a simulated shift gives the Insights halls and the
// Shift Board's crews something to show: machines on more than one gateway,
// most signed in.
#include <gtest/gtest.h>

#include <fstream>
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
