#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "common/clock.hpp"
#include "livedb/tree.hpp"
#include "reports/report_figures.hpp"
#include "sim/civil_time.hpp"
#include "sim/history_db.hpp"
#include "sim/simulator.hpp"
#include "sim/store_sink.hpp"
#include "store/store.hpp"

using namespace lc::reports;
using lc::sim::kHourMs;
using lc::sim::kMinuteMs;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kOrigin = 1797292800000; // 2026-12-15T00:00:00Z

json factory_file() {
  json doc = {{"factory",
               {{"id", "demo-factory"},
                {"name", "Small Knits"},
                {"timezone", "Asia/Kolkata"}}},
              {"workers",
               {{{"id", 1}, {"name", "Asha"}},
                {{"id", 2}, {"name", "Ravi"}},
                {{"id", 3}, {"name", "Meena"}}}}};
  doc["gateways"] = json::array();
  for (int g = 0; g < 2; ++g) {
    json machines = json::array();
    for (int m = 0; m < 3; ++m)
      machines.push_back(
          {{"node_id", "N" + std::to_string(g) + std::to_string(m)},
           {"name", "Knitter " + std::to_string(g * 3 + m + 1)},
           {"panel_type", m == 2 ? "dspc_display" : "ch_panel"},
           {"set_value", 1000},
           {"rpm", 24 + m}});
    doc["gateways"].push_back(
        {{"id", "ZUVO-GTWY-T" + std::to_string(g)}, {"machines", machines}});
  }
  return doc;
}

// A small factory run through the real simulator into the history tables,
// the store and the realtime tree: three hours back-filled, then an hour live
// with a forced fault stop, a doff and a stop with nobody signed in.
class SmallFactory : public ::testing::Test {
protected:
  static void SetUpTestSuite() { shared_ = new Shared(); }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }

  struct Shared {
    fs::path dir = fs::temp_directory_path() /
                   ("report_figures_" + std::to_string(::getpid()));
    lc::Clock clock;
    json file = factory_file();
    std::unique_ptr<lc::store::Store> store;
    std::unique_ptr<lc::livedb::Tree> live;
    lc::sim::HistoryDb history{":memory:"};
    Shared() {
      fs::create_directories(dir);
      store = std::make_unique<lc::store::Store>(dir / "s.sqlite", clock);
      live = std::make_unique<lc::livedb::Tree>(*store, clock);
      lc::sim::StoreSink sink(*store, *live, history);
      lc::sim::Simulator sim(
          lc::sim::parseFactorySpec(file), sink,
          {.seed = 44, .ingestPeriodMs = 5000, .randomOutages = false});
      sim.start(kOrigin);
      sim.backfill(kOrigin + 3 * kHourMs);
      using lc::sim::Scenario;
      auto force = [&](const std::string &g, const std::string &n, Scenario s,
                       std::int64_t ms) {
        EXPECT_EQ(sim.applyScenario({g, n, s, ms, 5, ""}), "");
      };
      force("ZUVO-GTWY-T0", "N00", Scenario::Fault, 20 * kMinuteMs);
      force("ZUVO-GTWY-T0", "N01", Scenario::Doff, 0);
      force("ZUVO-GTWY-T1", "N10", Scenario::IdleNoWorker, 15 * kMinuteMs);
      sim.advanceTo(kOrigin + 4 * kHourMs);
    }
    ~Shared() {
      live.reset();
      store.reset();
      fs::remove_all(dir);
    }
  };
  static Shared *shared_;

  ReportScope scope(const std::string &type, std::int64_t start,
                    std::int64_t end) const {
    ReportScope s;
    s.report_type = type;
    s.factory_id = "demo-factory";
    s.factory_name = "Small Knits";
    s.zone = *lc::sim::TimeZone::load("Asia/Kolkata");
    s.now_ms = kOrigin + 4 * kHourMs;
    s.windows = {{start, end, "2026-12-15", -1, ""}};
    s.scope_line = "2026-12-15 · 3 hours";
    for (const auto &g : shared_->file["gateways"])
      for (const auto &m : g["machines"])
        s.machines.push_back({g["id"], m["node_id"], "", m["name"], {}, {}});
    return s;
  }
  ReportDocument build(const ReportScope &s) const {
    return build_report(
        s, {shared_->history, *shared_->store, *shared_->live, shared_->file});
  }
  int roll_events(const ReportMachine &m, std::int64_t from,
                  std::int64_t to) const {
    return static_cast<int>(shared_->history
                                .events(m.gateway, m.node,
                                        lc::sim::EventRecord::Kind::Roll, from,
                                        to, 100000)
                                .size());
  }
};
SmallFactory::Shared *SmallFactory::shared_ = nullptr;

const Table &table_named(const ReportDocument &doc, const std::string &title) {
  for (const Section &s : doc.sections)
    for (const Table &t : s.tables)
      if (t.title == title)
        return t;
  throw std::runtime_error("no table " + title);
}

const Cell &cell(const Table &t, const std::vector<Cell> &row,
                 const std::string &column) {
  for (std::size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i] == column)
      return row.at(i);
  throw std::runtime_error("no column " + column);
}

const std::vector<Cell> &row_of(const Table &t, const std::string &machine) {
  for (const auto &row : t.rows)
    if (row.at(0).text == machine)
      return row;
  throw std::runtime_error("no row " + machine);
}

const Cell &fact(const ReportDocument &doc, const std::string &label) {
  for (const Section &s : doc.sections)
    for (const Fact &f : s.facts)
      if (f.label == label)
        return f.value;
  throw std::runtime_error("no fact " + label);
}

} // namespace

TEST(ReportTypes, CatalogueTitlesAndMachineHours) {
  const std::map<std::string, std::string> titles = {
      {"live", "Live Report"}, {"overall", "Overall Report"}};
  for (const auto &[type, title] : titles) {
    EXPECT_TRUE(is_report_type(type)) << type;
    EXPECT_EQ(report_title(type), title);
  }
  EXPECT_FALSE(is_report_type("order_summary"));
  EXPECT_FALSE(is_report_type(""));
  ReportScope s;
  s.machines.resize(4);
  s.windows = {{0, 8 * kHourMs, "", -1, ""},
               {kHourMs, 3 * kHourMs, "", -1, ""}};
  EXPECT_DOUBLE_EQ(machine_hours(s), 40.0);
}

TEST_F(SmallFactory, TheDocumentCarriesItsHeader) {
  ReportScope s = scope("overall", kOrigin + kHourMs, kOrigin + 4 * kHourMs);
  const ReportDocument doc = build(s);
  EXPECT_EQ(doc.title, "Overall Report");
  EXPECT_EQ(doc.factory_name, "Small Knits");
  EXPECT_EQ(doc.scope_line, s.scope_line);
  EXPECT_EQ(doc.zone_label, "Asia/Kolkata");
  EXPECT_EQ(doc.generated_local_ms, s.now_ms + 330 * kMinuteMs);
}

TEST_F(SmallFactory, OverallTimesFillTheWindowAndRollsAreTheRollEvents) {
  const std::int64_t start = kOrigin + kHourMs, end = kOrigin + 4 * kHourMs;
  const ReportScope s = scope("overall", start, end);
  const ReportDocument doc = build(s);
  const Table &t = table_named(doc, "Machines");
  ASSERT_EQ(t.rows.size(), s.machines.size() + 1);
  double run = 0, stop = 0, offline = 0;
  std::int64_t rolls = 0;
  for (const ReportMachine &m : s.machines) {
    const auto &row = row_of(t, m.name);
    const double r = cell(t, row, "Run").value, st = cell(t, row, "Stop").value,
                 o = cell(t, row, "Offline").value;
    EXPECT_NEAR(r + st + o, (end - start) / 1000.0, 1e-6) << m.name;
    EXPECT_EQ(cell(t, row, "Rolls").value, roll_events(m, start, end))
        << m.name;
    ASSERT_EQ(cell(t, row, "Efficiency").kind, Cell::Kind::Percent);
    EXPECT_NEAR(cell(t, row, "Efficiency").value, 100 * r / (r + st), 1e-9);
    run += r, stop += st, offline += o;
    rolls += static_cast<std::int64_t>(cell(t, row, "Rolls").value);
  }
  const auto &fleet = row_of(t, "All machines");
  EXPECT_NEAR(cell(t, fleet, "Run").value, run, 1e-6);
  EXPECT_NEAR(cell(t, fleet, "Stop").value, stop, 1e-6);
  EXPECT_NEAR(cell(t, fleet, "Offline").value, offline, 1e-6);
  EXPECT_EQ(cell(t, fleet, "Rolls").value, rolls);
  EXPECT_GE(rolls, 1) << "the forced doff is a roll";
  EXPECT_NEAR(fact(doc, "Efficiency").value, 100 * run / (run + stop), 1e-9);
  // The forced fault stop is counted on its machine.
  EXPECT_GE(cell(t, row_of(t, "Knitter 1"), "Fault stops").value, 1);
}

TEST_F(SmallFactory, AWindowWithoutMinutesHasNoData) {
  EXPECT_THROW(
      build(scope("overall", kOrigin - 5 * kHourMs, kOrigin - 4 * kHourMs)),
      NoReportData);
}

TEST_F(SmallFactory, LiveShowsEveryMachineWithItsStatusAndFaults) {
  const ReportDocument doc =
      build(scope("live", kOrigin + 4 * kHourMs, kOrigin + 4 * kHourMs));
  const Table &t = table_named(doc, "Machines now");
  ASSERT_EQ(t.rows.size(), 6u);
  std::int64_t counted = 0;
  for (const char *status : {"Running", "Stopped", "Fault", "Roll Complete",
                             "Status unavailable", "Offline", "Disconnected"})
    counted += static_cast<std::int64_t>(fact(doc, status).value);
  EXPECT_EQ(counted, 6);
  for (const auto &row : t.rows) {
    EXPECT_EQ(cell(t, row, "Set value").kind, Cell::Kind::Count);
    EXPECT_EQ(cell(t, row, "Worker").kind, Cell::Kind::Text);
  }
}

TEST_F(SmallFactory, LiveWithoutAnyLiveRecordHasNoData) {
  ReportScope s = scope("live", kOrigin, kOrigin);
  for (ReportMachine &m : s.machines)
    m.gateway = "ZUVO-GTWY-T9";
  EXPECT_THROW(build(s), NoReportData);
}
