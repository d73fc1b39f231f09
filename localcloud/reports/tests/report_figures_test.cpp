/*
 * Checks the figures of the built reports against their source data. Most tests share one
 * simulated factory, run once for the whole suite; others write minute rows, rolls, sign-ins or
 * live entries by hand, where the expected figure can be worked out on paper. Cells are looked up
 * by table title, row name and column heading, so a renamed heading fails a test and a moved
 * column does not. Tests that add to the shared store or live tree use factory or gateway names of
 * their own, which keeps the simulated data as the other tests expect it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "common/civil_time.hpp"
#include "common/clock.hpp"
#include "docstore/values.hpp"
#include "history/history_db.hpp"
#include "history/store_sink.hpp"
#include "livedb/tree.hpp"
#include "reports/report_figures.hpp"
#include "sim/simulator.hpp"
#include "store/store.hpp"

using namespace lc::reports;
using lc::kHourMs;
using lc::kMinuteMs;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kOrigin = 1797292800000; // 2026-12-15T00:00:00Z

// Two gateways of three machines, named by position: gateway 1, machine 1 is node N11 and "Knitter
// 5". The third machine on each gateway has the DSPC panel and the others a CH panel, so both
// fault tables are in play.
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
// with a forced fault stop, a doff, a stop with nobody signed in and a speed
// that could not be measured.
class SmallFactory : public ::testing::Test {
protected:
  // Four simulated hours are run once and shared by all tests of the suite, rather than once for
  // each test.
  static void SetUpTestSuite() { g_shared = new Shared(); }
  static void TearDownTestSuite() {
    delete g_shared;
    g_shared = nullptr;
  }

  // The clock is declared before the store and the live tree because both are built with it, and
  // members are destroyed in reverse order.
  struct Shared {
    fs::path dir = fs::temp_directory_path() /
                   ("report_figures_" + std::to_string(::getpid()));
    lc::Clock clock;
    json file = factory_file();
    std::unique_ptr<lc::store::Store> store;
    std::unique_ptr<lc::livedb::Tree> live;
    lc::history::HistoryDb history{":memory:"};
    Shared() {
      // The directory has to exist before a database file can be opened in it.
      fs::create_directories(dir);
      store = std::make_unique<lc::store::Store>(dir / "s.sqlite", clock);
      live = std::make_unique<lc::livedb::Tree>(*store, clock);
      lc::history::StoreSink sink(*store, *live, history);
      // A fixed seed and no random outages give the same history on every run, so the stops the
      // tests look for are the forced ones plus what the seed brings.
      lc::sim::Simulator sim(
          lc::factory::parse_factory_spec(file), sink,
          {.seed = 44, .ingest_period_ms = 5000, .random_outages = false});
      sim.start(kOrigin);
      // The scenarios are forced after the back-fill, so their effects fall in the fourth hour.
      // Windows that end at hour 4 include them.
      sim.backfill(kOrigin + 3 * kHourMs);
      using lc::sim::Scenario;
      auto force = [&](const std::string &g, const std::string &n, Scenario s,
                       std::int64_t ms) {
        // An empty answer means the scenario was accepted; a refused one would otherwise show up
        // later as a puzzling missing stop.
        EXPECT_EQ(sim.apply_scenario({g, n, s, ms, 5, ""}), "");
      };
      force("ZUVO-GTWY-T0", "N00", Scenario::Fault, 20 * kMinuteMs);
      force("ZUVO-GTWY-T0", "N01", Scenario::Doff, 0);
      force("ZUVO-GTWY-T1", "N10", Scenario::IdleNoWorker, 15 * kMinuteMs);
      force("ZUVO-GTWY-T1", "N11", Scenario::SpeedUnknown, 10 * kMinuteMs);
      sim.advance_to(kOrigin + 4 * kHourMs);
    }
    // The tree works on the store, so it goes first, and the directory is removed once the
    // database in it is closed.
    ~Shared() {
      live.reset();
      store.reset();
      fs::remove_all(dir);
    }
  };
  static Shared *g_shared;

  // A request for all six machines with one window, asked at the moment the simulation ends. Tests
  // alter the returned copy for anything else, such as a second window or fewer machines.
  ReportScope scope(const std::string &type, std::int64_t start,
                    std::int64_t end) const {
    ReportScope s;
    s.report_type = type;
    s.factory_id = "demo-factory";
    s.factory_name = "Small Knits";
    s.zone = *lc::TimeZone::load("Asia/Kolkata");
    s.now_ms = kOrigin + 4 * kHourMs;
    s.windows = {{start, end, "2026-12-15", -1, ""}};
    s.scope_line = "2026-12-15 · 3 hours";
    for (const auto &g : g_shared->file["gateways"])
      for (const auto &m : g["machines"])
        s.machines.push_back({g["id"], m["node_id"], "", m["name"], {}, {}});
    return s;
  }
  ReportDocument build(const ReportScope &s) const {
    return build_report(s, {g_shared->history, *g_shared->store,
                            *g_shared->live, g_shared->file});
  }
  // Counts rolls straight from the history, as a figure to hold against the report's own. The
  // limit is far above what four hours of six machines can give.
  int roll_events(const ReportMachine &m, std::int64_t from,
                  std::int64_t to) const {
    return static_cast<int>(g_shared->history
                                .events(m.gateway, m.node,
                                        lc::history::EventRecord::Kind::Roll,
                                        from, to, 100000)
                                .size());
  }
};
SmallFactory::Shared *SmallFactory::g_shared = nullptr;

// The reference points into the document, which has to outlive it. A missing table throws, which
// ends the test with the title in the message.
const Table &table_named(const ReportDocument &doc, const std::string &title) {
  for (const Section &s : doc.sections)
    for (const Table &t : s.tables)
      if (t.title == title)
        return t;
  throw std::runtime_error("no table " + title);
}

// The heading's position picks the cell, so a row shorter than its headings throws instead of
// reading past the end.
const Cell &cell(const Table &t, const std::vector<Cell> &row,
                 const std::string &column) {
  for (std::size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i] == column)
      return row.at(i);
  throw std::runtime_error("no column " + column);
}

// Matches the first cell, so this works for tables that begin with the machine's name.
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
      {"live", "Live Report"},
      {"rolls_production", "Rolls Production"},
      {"overall", "Overall Report"},
      {"shift_comparison", "Shift Comparison"},
      {"production_efficiency", "Production Efficiency"},
      {"stop_time_analysis", "Stop Time Analysis"},
      {"rpm_changes", "RPM Changes"},
      {"set_counter_changes", "Set Counter Changes"},
      {"machine_analysis", "Machine Analysis"},
      {"worker_timings", "Worker Timings"},
      {"order_summary", "Order Summary"}};
  for (const auto &[type, title] : titles) {
    EXPECT_TRUE(is_report_type(type)) << type;
    EXPECT_EQ(report_title(type), title);
  }
  EXPECT_FALSE(is_report_type(""));
  ReportScope s;
  s.machines.resize(4);
  s.windows = {{0, 8 * kHourMs, "", -1, ""},
               {kHourMs, 3 * kHourMs, "", -1, ""}};
  // Four machines times 8 + 2 hours. The second window lies inside the first and still counts in
  // full.
  EXPECT_DOUBLE_EQ(machine_hours(s), 40.0);
}

TEST_F(SmallFactory, TheDocumentCarriesItsHeader) {
  ReportScope s = scope("overall", kOrigin + kHourMs, kOrigin + 4 * kHourMs);
  const ReportDocument doc = build(s);
  EXPECT_EQ(doc.title, "Overall Report");
  EXPECT_EQ(doc.factory_name, "Small Knits");
  EXPECT_EQ(doc.scope_line, s.scope_line);
  EXPECT_EQ(doc.zone_label, "Asia/Kolkata");
  // 330 minutes is India's offset of 5:30, so a report made at 04:00 UTC is stamped 09:30.
  EXPECT_EQ(doc.generated_local_ms, s.now_ms + 330 * kMinuteMs);
}

TEST_F(SmallFactory, OverallTimesFillTheWindowAndRollsAreTheRollEvents) {
  const std::int64_t start = kOrigin + kHourMs, end = kOrigin + 4 * kHourMs;
  const ReportScope s = scope("overall", start, end);
  const ReportDocument doc = build(s);
  const Table &t = table_named(doc, "Machines");
  // One row for each machine and the total.
  ASSERT_EQ(t.rows.size(), s.machines.size() + 1);
  double run = 0, stop = 0, offline = 0;
  std::int64_t rolls = 0;
  for (const ReportMachine &m : s.machines) {
    const auto &row = row_of(t, m.name);
    const double r = cell(t, row, "Run").value, st = cell(t, row, "Stop").value,
                 o = cell(t, row, "Offline").value,
                 u = cell(t, row, "Unmeasured").value;
    // The four times split the window without gap or overlap: together they make 10800 seconds for
    // three hours.
    EXPECT_NEAR(r + st + o + u, (end - start) / 1000.0, 1e-6) << m.name;
    EXPECT_EQ(cell(t, row, "Rolls").value, roll_events(m, start, end))
        << m.name;
    ASSERT_EQ(cell(t, row, "Efficiency").kind, Cell::Kind::Percent);
    // Offline and unmeasured time stay out of the divisor, so a machine that was unreachable for
    // an hour is not marked down for it.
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
  // The fleet's efficiency comes from the summed times and is no mean of percentages. A machine
  // running 1 of 1 hour and one running 1 of 3 hours make 50 %, where the mean would say 67 %.
  EXPECT_NEAR(fact(doc, "Efficiency").value, 100 * run / (run + stop), 1e-9);
  // The forced fault stop is counted on its machine; the unmeasured speed is
  // neither run nor stop.
  EXPECT_GE(cell(t, row_of(t, "Knitter 1"), "Fault stops").value, 1);
  const auto &unmeasured = row_of(t, "Knitter 5");
  // The scenario lasted ten minutes; the margin of one minute is the spacing of the history rows.
  EXPECT_NEAR(cell(t, unmeasured, "Unmeasured").value, 10 * 60, 60);
}

// The live report is left out here because it reads live entries instead of minutes, and has its
// own test below.
TEST_F(SmallFactory, AWindowWithoutMinutesHasNoData) {
  for (const char *type :
       {"rolls_production", "overall", "shift_comparison",
        "production_efficiency", "stop_time_analysis", "rpm_changes",
        "set_counter_changes", "machine_analysis", "worker_timings"}) {
    ReportScope s = scope(type, kOrigin - 5 * kHourMs, kOrigin - 4 * kHourMs);
    // This report compares two windows, so it gets a second one; the exception then has to come
    // from the missing minutes.
    if (s.report_type == "shift_comparison")
      s.windows.push_back(s.windows[0]);
    EXPECT_THROW(build(s), NoReportData) << type;
  }
}

TEST_F(SmallFactory, LiveShowsEveryMachineWithItsStatusAndFaults) {
  // Start and end are the same moment, since this report shows the present state and not a period.
  const ReportDocument doc =
      build(scope("live", kOrigin + 4 * kHourMs, kOrigin + 4 * kHourMs));
  const Table &t = table_named(doc, "Machines now");
  ASSERT_EQ(t.rows.size(), 6u);
  // Each machine has one status, so the seven counts have to add up to the six machines.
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
  // No live entry exists under this gateway name, so the machines are still listed in the scope
  // but have nothing to show.
  for (ReportMachine &m : s.machines)
    m.gateway = "ZUVO-GTWY-T9";
  EXPECT_THROW(build(s), NoReportData);
}

TEST_F(SmallFactory, StopReasonsAddUpToTheStopsListed) {
  const std::int64_t start = kOrigin + kHourMs, end = kOrigin + 4 * kHourMs;
  const ReportDocument doc = build(scope("stop_time_analysis", start, end));
  const Table &reasons = table_named(doc, "Stop reasons");
  const Table &stops = table_named(doc, "Stops by machine");
  EXPECT_TRUE(stops.detail);
  // The detail table is summed again by reason, as an independent figure for the summary table.
  std::map<std::string, std::pair<double, double>> listed; // count, seconds
  for (const auto &row : stops.rows) {
    auto &l = listed[cell(stops, row, "Reason").text];
    l.first += 1;
    l.second += cell(stops, row, "Duration").value;
    EXPECT_GT(cell(stops, row, "To").local_ms,
              cell(stops, row, "From").local_ms);
  }
  double share = 0;
  for (const auto &row : reasons.rows) {
    // A reason in the summary without a listed stop throws here; the size check after the loop
    // catches the reverse, a listed reason missing from the summary.
    const auto &l = listed.at(cell(reasons, row, "Reason").text);
    EXPECT_EQ(cell(reasons, row, "Stops").value, l.first);
    EXPECT_NEAR(cell(reasons, row, "Total").value, l.second, 1e-6);
    // The two are equal when a reason has a single stop.
    EXPECT_LE(cell(reasons, row, "Longest").value,
              cell(reasons, row, "Total").value);
    share += cell(reasons, row, "Share").value;
  }
  EXPECT_EQ(reasons.rows.size(), listed.size());
  EXPECT_NEAR(share, 100, 1e-6);
  // The forced fault is bit 5 on a CH panel, and one machine stood with
  // nobody signed in.
  EXPECT_TRUE(listed.count("Break"));
  EXPECT_TRUE(listed.count("No Worker"));
}

TEST_F(SmallFactory, RollsProductionCountsEveryRollEvent) {
  const std::int64_t start = kOrigin + kHourMs, end = kOrigin + 4 * kHourMs;
  const ReportScope s = scope("rolls_production", start, end);
  const ReportDocument doc = build(s);
  const Table &machines = table_named(doc, "Rolls by machine");
  const Table &rolls = table_named(doc, "Rolls");
  int total = 0;
  for (const ReportMachine &m : s.machines) {
    const auto &row = row_of(machines, m.name);
    const int events = roll_events(m, start, end);
    // Every roll is either completed or cut short, so the two columns together have to match the
    // events in the history.
    EXPECT_EQ(cell(machines, row, "Completed").value +
                  cell(machines, row, "Cut short").value,
              events)
        << m.name;
    // Nothing was simulated on the days before.
    EXPECT_EQ(cell(machines, row, "30-day average").kind, Cell::Kind::Missing);
    total += events;
  }
  EXPECT_EQ(rolls.rows.size(), static_cast<std::size_t>(total));
  for (const auto &row : rolls.rows) {
    // A roll counts as completed from 95 % of its set value: with 1000 set, 950 is completed and
    // 949 is cut short.
    const bool complete = cell(rolls, row, "Counter at doff").value >=
                          0.95 * cell(rolls, row, "Set value").value;
    EXPECT_EQ(cell(rolls, row, "Status").text,
              complete ? "Completed" : "Cut short");
  }
}

TEST_F(SmallFactory, ShiftComparisonNamesEachSideByDayAndSubtractsAFromB) {
  // The usual comparison: one shift on two days.
  ReportScope s =
      scope("shift_comparison", kOrigin + kHourMs, kOrigin + 2 * kHourMs);
  // Both sides carry the same shift name, so the day is what keeps their column headings apart.
  s.windows[0].date = "2026-12-14";
  s.windows[0].label = "C Shift";
  s.windows.push_back({kOrigin + 3 * kHourMs, kOrigin + 4 * kHourMs,
                       "2026-12-15", 2, "C Shift"});
  const std::string a = "2026-12-14 C Shift", b = "2026-12-15 C Shift";
  const ReportDocument doc = build(s);
  const Table &t = table_named(doc, "Shifts side by side");
  // Six machines and the total row.
  ASSERT_EQ(t.rows.size(), 7u);
  EXPECT_EQ(std::set<std::string>(t.columns.begin(), t.columns.end()).size(),
            t.columns.size())
      << "no two columns alike";
  // The heading joins the two names with a true minus sign, not a hyphen, and the figure is the
  // later side less the earlier one.
  for (const auto &row : t.rows)
    for (const std::string figure : {"Run", "Stop", "Offline", "Efficiency",
                                     "Counts", "Rolls", "Fault stops"})
      EXPECT_NEAR(cell(t, row, figure + " " + b + " − " + a).value,
                  cell(t, row, figure + " " + b).value -
                      cell(t, row, figure + " " + a).value,
                  1e-6)
          << figure;
  // The summary facts repeat the total row, which is the last one.
  EXPECT_EQ(fact(doc, "Counts " + a).value,
            cell(t, t.rows.back(), "Counts " + a).value);
  EXPECT_EQ(fact(doc, "Counts " + b).value,
            cell(t, t.rows.back(), "Counts " + b).value);
}

TEST_F(SmallFactory, ProductionEfficiencyAgreesWithTheOverallCounts) {
  const std::int64_t start = kOrigin + kHourMs, end = kOrigin + 4 * kHourMs;
  ReportScope s = scope("production_efficiency", start, end);
  // A desired speed set for the first machine takes the place of the speed the report would work
  // out itself, as the last check of this test confirms.
  s.machines[0].desired_rpm = 40;
  const ReportDocument doc = build(s);
  const ReportDocument overall = build(scope("overall", start, end));
  const Table &t = table_named(doc, "Production by machine");
  const Table &o = table_named(overall, "Machines");
  for (const ReportMachine &m : s.machines) {
    const auto &row = row_of(t, m.name);
    EXPECT_EQ(cell(t, row, "Counts made").value,
              cell(o, row_of(o, m.name), "Counts").value);
    // Powered time is in seconds and speed in turns per minute, with one count to a turn. At 40
    // RPM, three powered hours make 40 x 10800 / 60 = 7200 possible counts.
    const double possible = cell(t, row, "Speed used (RPM)").value *
                            cell(t, row, "Powered").value / 60;
    EXPECT_NEAR(cell(t, row, "Counts possible").value, possible, 1e-6);
    // A machine that made more than its speed allows has lost nothing, so the figure stops at
    // zero.
    EXPECT_NEAR(cell(t, row, "Counts lost").value,
                std::max(0.0, possible - cell(t, row, "Counts made").value),
                1e-6);
  }
  EXPECT_EQ(cell(t, row_of(t, "Knitter 1"), "Speed used (RPM)").value, 40);
}

TEST_F(SmallFactory, MachineAnalysisRanksByEfficiencyAndMarksBothEnds) {
  const ReportDocument doc = build(
      scope("machine_analysis", kOrigin + kHourMs, kOrigin + 4 * kHourMs));
  const Table &t = table_named(doc, "Machines by efficiency");
  ASSERT_EQ(t.rows.size(), 6u);
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    EXPECT_EQ(cell(t, t.rows[i], "Rank").value, i + 1);
    // With six machines the best five and the worst five would overlap. The first five rows are
    // marked best, and just the sixth is left to be marked worst.
    EXPECT_EQ(cell(t, t.rows[i], "Mark").text, i < 5 ? "Best 5" : "Worst 5");
    if (i > 0) {
      // Equal efficiencies are allowed next to each other.
      EXPECT_LE(cell(t, t.rows[i], "Efficiency").value,
                cell(t, t.rows[i - 1], "Efficiency").value);
    }
  }
}

namespace {

// Minute rows written by hand, where a rule is clearer than in a simulation.
struct HandHistory {
  lc::history::HistoryDb db{":memory:"};
  // Writes one row for each minute from from_min up to but not including to_min, counted from
  // kOrigin; negative minutes reach back to earlier days. The counter grows by rpm with each row.
  // A run that follows another has to pass the counter it starts from, or the count would fall
  // back to zero.
  void run(const std::string &node, std::int64_t from_min, std::int64_t to_min,
           double rpm, int worker, std::int64_t preset,
           std::int64_t total_from = 0) {
    for (std::int64_t i = from_min; i < to_min; ++i) {
      lc::history::MinuteRow r;
      r.gateway = "ZUVO-GTWY-T0";
      r.node = node;
      r.ts = kOrigin + i * kMinuteMs;
      // Speed is stored in tenths, so 30 RPM is kept as 300.
      r.rpm10 = static_cast<int>(rpm * 10);
      r.quality = "measured";
      r.running = rpm > 0;
      r.total = total_from + static_cast<std::int64_t>(rpm) * (i - from_min);
      r.preset1 = preset;
      r.operator_id = worker;
      db.add_minute(r);
    }
  }
  // Unlike run(), this takes a time in milliseconds and not a minute number.
  void roll(const std::string &node, std::int64_t at, std::int64_t counter) {
    lc::history::EventRecord e;
    e.gateway = "ZUVO-GTWY-T0";
    e.node = node;
    e.kind = lc::history::EventRecord::Kind::Roll;
    e.ts = at;
    // Derived from the time in whole seconds, so rolls of one machine need to be at least a second
    // apart to differ here.
    e.seq = at / 1000;
    // The key is the same for a roll cut short at 500; the report tells them apart by counter and
    // set value.
    e.key = "completed";
    e.counter_before = counter;
    e.set_value = 1000;
    // With 1000 set, a counter of 990 is 99.0 %.
    e.pct = counter / 10.0;
    db.add_event(e);
  }
};

} // namespace

TEST_F(SmallFactory, HandWrittenMinutesShowGapsSpeedsSetValuesAndWorkers) {
  HandHistory h;
  // An hour at 30 then 35 RPM with worker 1, 11 minutes unheard, then 50
  // minutes stopped with worker 2 and a new set value.
  h.run("N00", 0, 30, 30, 1, 1000);
  // The run before ended on 29 x 30 = 870, so one more minute at 30 RPM brings the counter to 900.
  h.run("N00", 30, 60, 35, 1, 1000, 900);
  // This run's first row, at minute 71, is 12 minutes after the last one at minute 59. The counter
  // moves on from 900 + 29 x 35 = 1915 to 1950.
  h.run("N00", 71, 121, 0, 2, 1200, 1950);
  ReportScope s = scope("overall", kOrigin, kOrigin + 120 * kMinuteMs);
  s.now_ms = kOrigin + 200 * kMinuteMs;
  s.machines.resize(1);
  // The workers come from the rows alone: the simulated factory's sign-ins
  // belong to its own course.
  s.factory_id = "hand-written";
  const ReportSources src{h.db, *g_shared->store, *g_shared->live,
                          g_shared->file};
  // The table is returned as a copy, because the document it belongs to is gone when the lambda
  // ends. Each call also changes the report type of the shared scope.
  auto table = [&](const std::string &type, const std::string &title) {
    s.report_type = type;
    ReportDocument doc = build_report(s, src);
    return table_named(doc, title);
  };
  const Table overall = table("overall", "Machines");
  const auto &row = overall.rows.at(0);
  // A row's state holds until the next row: running from minute 0 to 59, offline from 59 to 71,
  // and stopped from 71 to 120. That makes 59 + 12 + 49 = 120 minutes, and an efficiency of 59 /
  // 108.
  EXPECT_EQ(cell(overall, row, "Run").value, 59 * 60);
  EXPECT_EQ(cell(overall, row, "Offline").value, 12 * 60);
  EXPECT_EQ(cell(overall, row, "Stop").value, 49 * 60);
  EXPECT_NEAR(cell(overall, row, "Efficiency").value, 100.0 * 59 / 108, 1e-9);

  const Table changes = table("set_counter_changes", "Set value changes");
  ASSERT_EQ(changes.rows.size(), 1u);
  EXPECT_EQ(cell(changes, changes.rows[0], "From").value, 1000);
  EXPECT_EQ(cell(changes, changes.rows[0], "To").value, 1200);
  // The change is dated by the first row that carries the new value, as the time within the gap is
  // not known.
  EXPECT_EQ(cell(changes, changes.rows[0], "Time").local_ms,
            s.zone.local_ms(kOrigin + 71 * kMinuteMs));

  const Table speeds = table("rpm_changes", "Speed changes");
  // Dropping from 35 to 0 is a stop and not a speed change, so the single row is the step from 30
  // to 35.
  ASSERT_EQ(speeds.rows.size(), 1u);
  EXPECT_EQ(cell(speeds, speeds.rows[0], "From (RPM)").value, 30);
  EXPECT_EQ(cell(speeds, speeds.rows[0], "To (RPM)").value, 35);

  const Table handovers = table("worker_timings", "Handovers");
  ASSERT_EQ(handovers.rows.size(), 1u);
  EXPECT_EQ(cell(handovers, handovers.rows[0], "From").text, "Asha");
  EXPECT_EQ(cell(handovers, handovers.rows[0], "To").text, "Ravi");
  const Table sign_ins = table("worker_timings", "Sign-ins");
  ASSERT_EQ(sign_ins.rows.size(), 2u);
  // Worker 1 is credited with everything up to the next worker's first row: 870 up to minute 29,
  // 30 more to minute 30, 1015 to minute 59 and 35 across the gap, 1950 in all.
  EXPECT_EQ(cell(sign_ins, sign_ins.rows[0], "Counts").value,
            29 * 30 + 900 + 29 * 35 - 870 + 1950 - 1915);
}

TEST_F(SmallFactory, TheThirtyDayAverageCountsOnlyDaysWithData) {
  HandHistory h;
  // A day in minutes, 1440, as run() places its rows by minute number.
  const std::int64_t day = lc::kDayMs / kMinuteMs;
  // The shift is minutes 0..60 of the day; the days before: day 1 with two
  // completed rolls, day 2 with data and none, day 3 with four, one of them
  // cut short and so not counted; other days have no data.
  h.run("N00", 0, 60, 30, 1, 1000);
  // The same hour on each of the three earlier days, so that these count as days with data.
  for (int d : {1, 2, 3})
    h.run("N00", -d * day, -d * day + 60, 30, 1, 1000);
  for (int i = 0; i < 2; ++i)
    h.roll("N00", kOrigin - day * kMinuteMs + (10 + i) * kMinuteMs, 990);
  for (int i = 0; i < 4; ++i)
    h.roll("N00", kOrigin - 3 * day * kMinuteMs + (10 + i) * kMinuteMs,
           i == 3 ? 500 : 990);
  // The roll of the reported shift itself: 980 of 1000 is completed, and it must not enter the
  // average.
  h.roll("N00", kOrigin + 20 * kMinuteMs, 980);
  ReportScope s = scope("rolls_production", kOrigin, kOrigin + 60 * kMinuteMs);
  s.machines.resize(1);
  const ReportDocument doc = build_report(
      s, {h.db, *g_shared->store, *g_shared->live, g_shared->file});
  const Table &t = table_named(doc, "Rolls by machine");
  const auto &row = row_of(t, "Knitter 1");
  EXPECT_EQ(cell(t, row, "Completed").value, 1);
  // Two, none and three completed rolls over three days. Dividing by all thirty days would give
  // 0.17 instead of 1.67.
  EXPECT_NEAR(cell(t, row, "30-day average").value, 5.0 / 3, 1e-9);
  EXPECT_NEAR(cell(t, row, "Difference").value, 1 - 5.0 / 3, 1e-9);
  EXPECT_NEAR(cell(t, row, "Difference %").value,
              100 * (1 - 5.0 / 3) / (5.0 / 3), 1e-9);
}

TEST_F(SmallFactory, SignInDocumentsGiveTheWorkerTimings) {
  HandHistory h;
  // The rows name worker 1 throughout, yet the report is expected to show workers 3 and 2, so the
  // sign-in documents have to win over the rows.
  h.run("N00", 0, 120, 30, 1, 1000);
  // A factory name of its own keeps these documents out of the tests that report on the simulated
  // factory.
  g_shared->store->write_documents([](lc::store::DocumentBatch &b) {
    const std::string base = "factory_configs/docs-factory/operator_shifts/";
    // Names in lower case have to match the machine all the same. The start is in seconds and the
    // end in milliseconds, and the start lies an hour before the window, so clipping leaves
    // minutes 0 to 40.
    b.set(base + "a", lc::docstore::fields_from_plain(
                          {{"gateway_uid", "zuvo-gtwy-t0"},
                           {"slave_uid", "n00"},
                           {"worker_id", 3},
                           {"worker_name", "Meena K"},
                           {"start_time", (kOrigin - kHourMs) / 1000},
                           {"end_time", kOrigin + 40 * kMinuteMs},
                           {"status", "completed"}}));
    // No name is recorded here, so the report has to find it by the worker's number in the factory
    // file, where 2 is Ravi.
    b.set(base + "b", lc::docstore::fields_from_plain(
                          {{"gateway_uid", "ZUVO-GTWY-T0"},
                           {"slave_uid", "N00"},
                           {"worker_id", 2},
                           {"start_time", kOrigin + 41 * kMinuteMs},
                           {"end_time", kOrigin + 100 * kMinuteMs},
                           {"status", "completed"}}));
    // Booked and called-off sign-ins are no time worked.
    for (const char *status : {"scheduled", "cancelled"})
      b.set(base + status, lc::docstore::fields_from_plain(
                               {{"gateway_uid", "ZUVO-GTWY-T0"},
                                {"slave_uid", "N00"},
                                {"worker_id", 1},
                                {"start_time", kOrigin + 101 * kMinuteMs},
                                {"end_time", nullptr},
                                {"status", status}}));
  });
  ReportScope s = scope("worker_timings", kOrigin, kOrigin + 120 * kMinuteMs);
  s.factory_id = "docs-factory";
  s.machines.resize(1);
  const ReportDocument doc = build_report(
      s, {h.db, *g_shared->store, *g_shared->live, g_shared->file});
  const Table &sign_ins = table_named(doc, "Sign-ins");
  ASSERT_EQ(sign_ins.rows.size(), 2u);
  EXPECT_EQ(cell(sign_ins, sign_ins.rows[0], "Worker").text, "Meena K");
  // Clipped to the window: 40 minutes, not the 100 from the recorded start. The counts follow the
  // clipped span as well, at 30 a minute.
  EXPECT_EQ(cell(sign_ins, sign_ins.rows[0], "Duration").value, 40 * 60);
  EXPECT_EQ(cell(sign_ins, sign_ins.rows[0], "Counts").value, 40 * 30);
  EXPECT_EQ(cell(sign_ins, sign_ins.rows[1], "Worker").text, "Ravi");
  const Table &handovers = table_named(doc, "Handovers");
  // The minute with nobody between the two sign-ins does not stop it from being a handover.
  ASSERT_EQ(handovers.rows.size(), 1u);
  EXPECT_EQ(cell(handovers, handovers.rows[0], "To").text, "Ravi");
  // 40..41 and 100..120 had nobody.
  EXPECT_EQ(fact(doc, "Time without a worker").value, 21 * 60);
}

TEST_F(SmallFactory, LiveStatusFollowsTheDashboardsRule) {
  // One gateway of hand-made live entries: [rpm x 10, counter, state, faults,
  // online, misses, rolls this shift, worker], each heard `age_s` ago.
  struct Case {
    const char *node;
    json entry;
    bool eligible, running, dspc;
    int age_s;
    const char *status;
  };
  const std::vector<Case> cases = {
      {"A", {250, 400, 1, 0, 1, 0, 3, 1}, true, true, false, 10, "Running"},
      {"B",
       {0, 400, 0, 1 << 5, 1, 0, 0, 2},
       true,
       false,
       false,
       10,
       "Stopped · Break"},
      {"C",
       {0, 400, 0, 1 << 5, 1, 0, 0, 2},
       true,
       false,
       true,
       10,
       "Stopped · Winder Fault"},
      {"D",
       {0, 1000, 0, 1 << 10, 1, 0, 0, 0},
       true,
       false,
       false,
       10,
       "Roll Complete"},
      {"E", {0, 10, 0, 503, 1, 0, 0, 0}, true, false, true, 10, "Fault"},
      {"F",
       {250, 10, 1, 0, 1, 0, 0, 0},
       false,
       false,
       false,
       10,
       "Status unavailable"},
      {"G", {250, 10, 1, 0, 1, 0, 0, 0}, true, true, false, 200, "Offline"},
      {"H",
       {250, 10, 1, 0, 1, 0, 0, 0},
       true,
       true,
       false,
       400,
       "Disconnected"},
      {"I", {250, 10, 1, 0, 0, 0, 0, 0}, true, true, false, 10, "Offline"},
  };
  // Six hours after the simulation's end. All ages below are taken from this time, so the clock of
  // the machine running the test does not matter.
  const std::int64_t now = kOrigin + 10 * kHourMs;
  ReportScope s = scope("live", now, now);
  s.now_ms = now;
  s.machines.clear();
  for (const Case &c : cases) {
    // Each case has its own gateway because the time last heard is kept once per gateway entry,
    // and the ages differ.
    const std::string gateway = std::string("ZUVO-GTWY-L") + c.node;
    g_shared->live->set("live/" + gateway,
                        {{"t", now - c.age_s * 1000},
                         {"m", {{c.node, c.entry}}},
                         {"health",
                          {{c.node,
                            {{"operational_state_eligible", c.eligible},
                             {"operational_running", c.running}}}}}});
    g_shared->store->write_documents([&](lc::store::DocumentBatch &b) {
      b.set("device_telemetry/" + gateway,
            lc::docstore::fields_from_plain(
                {{"machines", {{c.node, {{"d2", 1000}, {"d5", 123456}}}}},
                 {"slaves", {{c.node, {{"is_dspc", c.dspc}}}}}}));
    });
    s.machines.push_back({gateway, c.node, "", c.node, {}, {}});
  }
  // A gateway that still reports a panel it has not heard for minutes.
  g_shared->live->set(
      "live/ZUVO-GTWY-LJ",
      {{"t", now - 5000}, {"m", {{"J", {250, 10, 1, 0, 1, 0, 0, 0}}}}});
  g_shared->store->write_documents([&](lc::store::DocumentBatch &b) {
    b.set(
        "device_telemetry/ZUVO-GTWY-LJ",
        lc::docstore::fields_from_plain(
            {{"machines", {{"J", {{"d5", 123456}, {"ts", now - 400'000}}}}}}));
  });
  s.machines.push_back({"ZUVO-GTWY-LJ", "J", "", "J", {}, {}});
  const ReportDocument doc = build(s);
  const Table &t = table_named(doc, "Machines now");
  EXPECT_EQ(cell(t, row_of(t, "J"), "Status").text, "Disconnected");
  for (const Case &c : cases) {
    const auto &row = row_of(t, c.node);
    EXPECT_EQ(cell(t, row, "Status").text, c.status) << c.node;
    // The lifetime count stays on show whatever the status, since it remains true of a machine
    // that is out of reach.
    EXPECT_EQ(cell(t, row, "Lifetime count").value, 123456);
  }
  const auto &a = row_of(t, "A");
  // The entry's 250 is in tenths, and its counter of 400 against 1000 makes 40 % of a roll.
  EXPECT_EQ(cell(t, a, "Speed (RPM)").value, 25);
  EXPECT_EQ(cell(t, a, "Roll %").value, 40);
  EXPECT_EQ(cell(t, a, "Rolls this shift").value, 3);
  EXPECT_EQ(cell(t, a, "Worker").text, "Asha");
  // The last entry still says 250, but a speed from a disconnected machine is not a present speed
  // and is left out.
  EXPECT_EQ(cell(t, row_of(t, "H"), "Speed (RPM)").kind, Cell::Kind::Missing);
  EXPECT_EQ(fact(doc, "Offline").value, 2);
  EXPECT_EQ(fact(doc, "Disconnected").value, 2);
  EXPECT_EQ(fact(doc, "Stopped").value, 2);
}

TEST_F(SmallFactory, AGapCountsAsOfflineOnlyBeyondThreeMinutes) {
  HandHistory h;
  // Rows 0..9, then 3 minutes to row 12 (heard), then 4 minutes to row 16
  // (offline), then rows to 29.
  h.run("N00", 0, 10, 30, 1, 1000);
  h.run("N00", 12, 13, 30, 1, 1000, 300);
  h.run("N00", 16, 30, 30, 1, 1000, 400);
  ReportScope s = scope("overall", kOrigin, kOrigin + 30 * kMinuteMs);
  s.machines.resize(1);
  const ReportDocument doc = build_report(
      s, {h.db, *g_shared->store, *g_shared->live, g_shared->file});
  const Table &t = table_named(doc, "Machines");
  const auto &row = t.rows.at(0);
  // Once a gap is too long, all of it is offline, not just the part beyond three minutes.
  EXPECT_EQ(cell(t, row, "Offline").value, 4 * 60);
  // 30 minutes less the 4 offline. The gap from row 9 to row 12 counts as running, and so does the
  // last minute, which row 29 carries to the window's end.
  EXPECT_EQ(cell(t, row, "Run").value, 26 * 60);
}
