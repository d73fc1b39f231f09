#pragma once
// A function test on a factory the simulator filled with the last hours of
// history: its gateways and settings seeded, an owner and a staff member of
// it, and an owner of another factory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/civil_time.hpp"
#include "common/clock.hpp"
#include "docstore/values.hpp"
#include "functions/fleet_seed.hpp"
#include "functions/tests/function_test_fixture.hpp"
#include "history/store_sink.hpp"
#include "sim/simulator.hpp"

namespace lc::functions::test_support {

// Two halls with four machines, one of them a DSP-C display panel, and a
// worker for each of the three shifts.
inline const nlohmann::json &four_machine_factory() {
  static const nlohmann::json factory = nlohmann::json::parse(R"({
  "factory": {"id": "f1", "name": "Test Mills", "timezone": "Asia/Kolkata"},
  "gateways": [
    {"id": "G1", "name": "Hall 1", "machines": [
      {"node_id": "A1", "name": "A-1", "panel_type": "ch_panel"}, {"node_id": "A2", "name": "A-2", "panel_type": "ch_panel"},
      {"node_id": "A3", "name": "A-3", "panel_type": "dspc_display"}]},
    {"id": "G2", "name": "Hall 2", "machines": [{"node_id": "B1", "name": "B-1", "panel_type": "ch_panel"}]}],
  "workers": [{"id": 1, "name": "Asha"}, {"id": 2, "name": "Ravi"}, {"id": 3, "name": "Kiran"}]
})");
  return factory;
}

// The instant every such test starts at, so that it means the same at any
// hour: a Tuesday at 10:00 in the factory (2026-12-15T04:30:00Z), four hours
// into the morning shift, with the night shift's hand-over in the hours before.
inline constexpr std::int64_t kFixtureStartMs = 1'797'309'000'000;

class SimulatedFactoryFixture : public FunctionFixture {
protected:
  // `factory` has the form of localcloud/demo/factory.json; its id is "f1"
  // and the stranger's factory is "f2" with the gateway "G9".
  SimulatedFactoryFixture(std::string folder_prefix,
                          const nlohmann::json &factory, int hours,
                          std::uint64_t seed)
      : FunctionFixture(std::move(folder_prefix), factory), file_(factory),
        hours_(hours), seed_(seed) {}

  void SetUp() override {
    clock_.set_skew_ms(starts_at_ms_ - Clock().now_ms());
    FunctionFixture::SetUp();
    owner_ = member("owner-1", "owner", "f1", {"G1", "G2"});
    staff_ = member("staff-1", "staff", "f1", {"G1", "G2"});
    stranger_ = member("other-1", "owner", "f2", {"G9"});
    store_->write_documents([&](store::DocumentBatch &b) {
      for (const nlohmann::json &g : file_["gateways"])
        b.set("factory_configs/f1/gateways/" + g["id"].get<std::string>(),
              docstore::fields_from_plain(g));
      b.set("factory_configs/f1",
            docstore::fields_from_plain(
                {{"factory_id", "f1"},
                 {"name", file_["factory"].value("name", "")},
                 {"timezone", "Asia/Kolkata"}}));
    });
    seed_fleet(*store_, file_, clock_.now_ms());
    history_ = history::shared_history(data_.root().string());
    sink_ = std::make_unique<history::StoreSink>(*store_, *tree_, *history_);
    sim_ = std::make_unique<sim::Simulator>(
        factory::parse_factory_spec(file_), *sink_,
        sim::SimOptions{
            .seed = seed_, .ingest_period_ms = 5000, .random_outages = false});
    now_ = floor_to(clock_.now_ms(), 1000);
    sim_->start(now_ - hours_ * kHourMs);
    sim_->backfill(now_);
  }
  void TearDown() override {
    sim_.reset();
    sink_.reset();
    history_.reset();
    FunctionFixture::TearDown();
  }

  std::shared_ptr<history::HistoryDb> history_;
  std::unique_ptr<history::StoreSink> sink_;
  std::unique_ptr<sim::Simulator> sim_;
  auth::UserRecord owner_, staff_, stranger_;
  std::int64_t now_ = 0;
  // Where the clock stands as SetUp begins; a fixture may set it before.
  std::int64_t starts_at_ms_ = kFixtureStartMs;

private:
  const nlohmann::json &file_;
  int hours_;
  std::uint64_t seed_;
};

} // namespace lc::functions::test_support
