// The per-machine rollups: overall, shift comparison, production efficiency
// and the efficiency ranking.
#include <algorithm>
#include <array>
#include <map>

#include "common/civil_time.hpp"
#include "reports/report_builders.hpp"

namespace lc::reports {
namespace {

// The figures of one machine (or the fleet) that these reports show.
struct Rollup {
  // Run, stop, unmeasured and offline time are kept as four separate sums, so a ratio can pick the
  // ones it needs without the others leaking in.
  std::int64_t run_ms = 0, stop_ms = 0, unknown_ms = 0, offline_ms = 0;
  std::int64_t counts = 0;
  // Only the part of the run time that had a usable speed reading, so it can be smaller than
  // run_ms. It is the divisor that belongs to revolutions.
  std::int64_t speed_run_ms = 0;
  double revolutions = 0;
  int rolls = 0, fault_stops = 0;
  bool has_minutes = false;

  // Adds raw sums and never ratios, so a fleet figure is weighted by time. One machine running 60
  // of 60 powered minutes and another running 0 of 180 give 60 / 240 = 25 %, not the 50 % that
  // averaging their percentages would give.
  void add(const MachineTimeline &t) {
    run_ms += t.run_ms;
    stop_ms += t.stop_ms;
    unknown_ms += t.unknown_ms;
    offline_ms += t.offline_ms;
    counts += t.counts;
    speed_run_ms += t.speed_run_ms;
    revolutions += t.revolutions;
    rolls += static_cast<int>(t.rolls.size());
    fault_stops += t.fault_stops;
    // One machine with minutes is enough to make the fleet's figures known.
    has_minutes = has_minutes || t.has_minutes;
  }
  // Run over the powered, measured time: offline and unmeasured time are
  // left out of both, never counted as stopped.
  std::optional<double> efficiency() const {
    // Guards the division. A machine that was offline or unmeasured all through the window has no
    // efficiency, which is different from 0 %.
    if (run_ms + stop_ms <= 0)
      return std::nullopt;
    // With 300 minutes run, 100 stopped and 80 offline this is 300 / 400 = 75 %.
    return 100.0 * static_cast<double>(run_ms) /
           static_cast<double>(run_ms + stop_ms);
  }
  std::optional<double> average_rpm() const {
    if (speed_run_ms <= 0)
      return std::nullopt;
    // Revolutions over minutes gives a time-weighted mean: 90 revolutions in 120,000 ms are 90 / 2
    // = 45 RPM.
    return revolutions / (static_cast<double>(speed_run_ms) / kMinuteMs);
  }
};

Rollup rollup(const MachineTimeline &t) {
  Rollup r;
  r.add(t);
  return r;
}

// Figures of a machine without a minute in the window are unknown, not zero.
// Powered time whose run state was not measured counts as neither run nor
// stop, as on the dashboard.
std::vector<Cell> rollup_cells(const Rollup &r) {
  // The offline time is still real here, because a timeline without minutes books its whole window
  // as offline. Both branches must return nine cells in the order of kRollupColumns.
  if (!r.has_minutes)
    return {duration_ms(0),  duration_ms(0),  duration_ms(r.offline_ms),
            duration_ms(0),  Cell::missing(), Cell::missing(),
            Cell::missing(), Cell::missing(), Cell::missing()};
  return {duration_ms(r.run_ms),
          duration_ms(r.stop_ms),
          duration_ms(r.offline_ms),
          duration_ms(r.unknown_ms),
          percent_or_missing(r.efficiency()),
          Cell::count(r.counts),
          Cell::count(r.rolls),
          number_or_missing(r.average_rpm(), 1),
          Cell::count(r.fault_stops)};
}

// The headings for rollup_cells, matched by position only. A column added, removed or moved here
// needs the same change in both branches there.
const std::vector<std::string> kRollupColumns = {
    "Run",    "Stop",  "Offline",         "Unmeasured", "Efficiency",
    "Counts", "Rolls", "Avg speed (RPM)", "Fault stops"};

// Puts the two identifying columns in front of a report's own. machine_row and fleet_row put two
// cells in front in the same way, which keeps headings and cells aligned.
std::vector<std::string> machine_columns(std::vector<std::string> more) {
  std::vector<std::string> c = {"Machine", "Gateway"};
  c.insert(c.end(), more.begin(), more.end());
  return c;
}

std::vector<Cell> machine_row(const ReportMachine &m, std::vector<Cell> cells) {
  std::vector<Cell> row = {Cell::of_text(machine_label(m)),
                           Cell::of_text(m.gateway)};
  row.insert(row.end(), cells.begin(), cells.end());
  return row;
}

// The empty gateway cell holds the second column's place; without it every figure would slide one
// column to the left.
std::vector<Cell> fleet_row(std::vector<Cell> cells) {
  std::vector<Cell> row = {Cell::of_text("All machines"), Cell::of_text("")};
  row.insert(row.end(), cells.begin(), cells.end());
  return row;
}

// Replaces any facts the section already has. The machine count is passed in because a Rollup does
// not know how many timelines were added to it.
void fleet_facts(Section &s, const Rollup &fleet, std::size_t machines) {
  s.facts = {{"Machines", Cell::count(static_cast<std::int64_t>(machines))},
             {"Run", duration_ms(fleet.run_ms)},
             {"Stop", duration_ms(fleet.stop_ms)},
             {"Offline", duration_ms(fleet.offline_ms)},
             {"Efficiency", percent_or_missing(fleet.efficiency())},
             {"Counts", Cell::count(fleet.counts)},
             {"Rolls", Cell::count(fleet.rolls)}};
}

} // namespace

// Reports on the first window only; at(0) throws std::out_of_range when the scope has none. The
// callback fills both tables and the fleet sums in one pass, so each timeline can be dropped once
// its rows are made.
ReportDocument build_overall(const ReportScope &scope,
                             const ReportSources &sources) {
  ReportDocument doc = document_header(scope);
  const WorkerNames names(scope, sources);
  Table machines = make_table("Machines", machine_columns(kRollupColumns),
                              "No machines in this report.");
  Table workers =
      make_table("Workers by machine", {"Machine", "Worker", "Time", "Counts"},
                 "No worker was signed in.", true, "Workers");
  Rollup fleet;
  TimelineParts parts;
  // The rollup needs two of these parts: fault stops are counted only when stops are read, and
  // rolls only when rolls are. The workers part supplies the spans for the second table.
  parts.stops = parts.rolls = parts.workers = true;
  each_timeline(scope, sources, scope.windows.at(0), parts,
                [&](const ReportMachine &m, const MachineTimeline &t) {
                  const Rollup r = rollup(t);
                  fleet.add(t);
                  machines.rows.push_back(machine_row(m, rollup_cells(r)));
                  // A worker who leaves and comes back has several spans on a machine. Summing by
                  // id turns spans of 2 h and 1 h into one row of 3 h. The map is local to the
                  // callback, so the same worker on two machines gets a row under each, and the
                  // rows of one machine come out in id order.
                  std::map<int, std::pair<std::int64_t, std::int64_t>> by;
                  // Spans with an id of 0 or below have no worker and are left out, so the counts
                  // listed here can add up to less than the machine's total.
                  for (const WorkerSpan &w : t.workers)
                    if (w.worker > 0) {
                      by[w.worker].first += w.worked_ms;
                      by[w.worker].second += w.counts;
                    }
                  for (const auto &[id, time] : by)
                    workers.rows.push_back({Cell::of_text(machine_label(m)),
                                            Cell::of_text(names(id)),
                                            duration_ms(time.first),
                                            Cell::count(time.second)});
                });
  // Has to follow each_timeline, since the fleet sums are complete only after the last callback.
  machines.rows.push_back(fleet_row(rollup_cells(fleet)));
  Section summary = make_section("Fleet");
  fleet_facts(summary, fleet, scope.machines.size());
  doc.sections.push_back(std::move(summary));
  doc.sections.push_back(make_section("Machines", std::move(machines)));
  doc.sections.push_back(make_section("Workers", std::move(workers)));
  return doc;
}

namespace {

// Second minus first, so a positive result means the later argument is higher. One unknown side
// makes the difference unknown instead of treating that side as zero.
std::optional<double> difference(const std::optional<double> &a,
                                 const std::optional<double> &b) {
  if (!a || !b)
    return std::nullopt;
  return *b - *a;
}

// The figures compared, each with how it is shown; counts are unknown for a
// shift without minutes, times are not.
struct Compared {
  const char *name;
  Cell::Kind kind;
  // A plain function pointer is enough because the lambdas in kCompared capture nothing. An empty
  // result ends up as a missing cell.
  std::optional<double> (*value)(const Rollup &);
};

// Never empty; it returns an optional only to fit the signature of Compared::value.
// Cell::duration_s is given seconds, hence the division.
std::optional<double> seconds(std::int64_t ms) {
  return static_cast<double>(ms) / 1000.0;
}
// Keeps "nothing was heard" apart from "nothing was made": without minutes a zero count would look
// like a real result and would also yield a misleading difference.
std::optional<double> known_count(const Rollup &r, std::int64_t n) {
  if (!r.has_minutes)
    return std::nullopt;
  return static_cast<double>(n);
}

// Headings and cells are both generated by walking this table, so one entry adds its three columns
// in both places. The array size has to be changed along with the entries.
const std::array<Compared, 7> kCompared = {{
    {"Run", Cell::Kind::Duration,
     [](const Rollup &r) { return seconds(r.run_ms); }},
    {"Stop", Cell::Kind::Duration,
     [](const Rollup &r) { return seconds(r.stop_ms); }},
    {"Offline", Cell::Kind::Duration,
     [](const Rollup &r) { return seconds(r.offline_ms); }},
    {"Efficiency", Cell::Kind::Percent,
     [](const Rollup &r) { return r.efficiency(); }},
    {"Counts", Cell::Kind::Count,
     [](const Rollup &r) { return known_count(r, r.counts); }},
    {"Rolls", Cell::Kind::Count,
     [](const Rollup &r) { return known_count(r, r.rolls); }},
    {"Fault stops", Cell::Kind::Count,
     [](const Rollup &r) { return known_count(r, r.fault_stops); }},
}};

Cell compared_cell(Cell::Kind kind, const std::optional<double> &v,
                   bool is_difference) {
  if (!v)
    return Cell::missing();
  switch (kind) {
  case Cell::Kind::Duration:
    return Cell::duration_s(*v);
  // 80 % against 74.5 % gives −5.5, shown as a plain number so that it is not read as a relative
  // change of 5.5 %.
  case Cell::Kind::Percent: // a difference is in percentage points
    return is_difference ? Cell::number(*v, 1) : Cell::percent(*v);
  // Takes the counts. They were whole numbers before they became doubles, so the cast drops no
  // fraction, and a difference may be negative.
  default:
    return Cell::count(static_cast<std::int64_t>(*v));
  }
}

// Gives three headings per figure, 21 in all: side a, side b, then b − a. comparison_cells pushes
// its cells in this same order.
std::vector<std::string> comparison_columns(const std::string &a,
                                            const std::string &b) {
  std::vector<std::string> c;
  for (const Compared &f : kCompared)
    for (const std::string &side : {a, b, b + " − " + a})
      c.push_back(std::string(f.name) + " " + side);
  return c;
}

std::vector<Cell> comparison_cells(const Rollup &a, const Rollup &b) {
  std::vector<Cell> cells;
  for (const Compared &f : kCompared) {
    // Each side is worked out once and used for both its own cell and the difference, so the three
    // cells always agree.
    const auto va = f.value(a), vb = f.value(b);
    cells.push_back(compared_cell(f.kind, va, false));
    cells.push_back(compared_cell(f.kind, vb, false));
    cells.push_back(compared_cell(f.kind, difference(va, vb), true));
  }
  return cells;
}

// A side by its day and shift: the usual comparison is one shift on two days.
std::string side_name(const ReportWindow &w, const char *fallback) {
  return w.date + " " + (w.label.empty() ? fallback : w.label);
}

// The speed a machine could have run at: its desired speed, else its best.
std::optional<double> reference_rpm(const ReportMachine &m,
                                    const MachineTimeline &t) {
  if (m.desired_rpm && *m.desired_rpm > 0)
    return m.desired_rpm;
  if (m.peak_rpm && *m.peak_rpm > 0)
    return m.peak_rpm;
  if (t.top_rpm > 0)
    return t.top_rpm;
  return std::nullopt;
}

} // namespace

ReportDocument build_shift_comparison(const ReportScope &scope,
                                      const ReportSources &sources) {
  // Checked before any history is read; the code below indexes windows 0 and 1 without further
  // tests.
  if (scope.windows.size() != 2)
    throw std::invalid_argument("A shift comparison needs two shifts.");
  ReportDocument doc = document_header(scope);
  const std::string a = side_name(scope.windows[0], "Shift A"),
                    b = side_name(scope.windows[1], "Shift B");
  Table table = make_table("Shifts side by side",
                           machine_columns(comparison_columns(a, b)),
                           "No machines in this report.", false, "Comparison");
  TimelineParts parts;
  // Both parts are needed for the "Fault stops" and "Rolls" figures of kCompared, and both shifts
  // are read with the same parts so that they compare like with like.
  parts.stops = parts.rolls = true;
  // Each machine's two shifts are read together so that only one machine is
  // held at a time; no data in both shifts is no data.
  Rollup fleet_a, fleet_b;
  bool any = false;
  for (const ReportMachine &m : scope.machines) {
    const MachineTimeline ta = read_timeline(
        sources.history, m, scope.windows[0], scope.now_ms, parts);
    const MachineTimeline tb = read_timeline(
        sources.history, m, scope.windows[1], scope.now_ms, parts);
    // One heard minute in either shift of one machine is enough for a report; the others then show
    // missing cells.
    any = any || ta.has_minutes || tb.has_minutes;
    fleet_a.add(ta);
    fleet_b.add(tb);
    table.rows.push_back(
        machine_row(m, comparison_cells(rollup(ta), rollup(tb))));
  }
  // Can only be decided after the loop, when both shifts of the last machine have been read.
  if (!any)
    throw NoReportData("There is no machine data in either shift.");
  table.rows.push_back(fleet_row(comparison_cells(fleet_a, fleet_b)));
  Section summary = make_section("Fleet");
  summary.facts = {
      {"Efficiency " + a, percent_or_missing(fleet_a.efficiency())},
      {"Efficiency " + b, percent_or_missing(fleet_b.efficiency())},
      {"Counts " + a, Cell::count(fleet_a.counts)},
      {"Counts " + b, Cell::count(fleet_b.counts)},
      {"Rolls " + a, Cell::count(fleet_a.rolls)},
      {"Rolls " + b, Cell::count(fleet_b.rolls)}};
  doc.sections.push_back(std::move(summary));
  doc.sections.push_back(make_section("Machines", std::move(table)));
  return doc;
}

ReportDocument build_production_efficiency(const ReportScope &scope,
                                           const ReportSources &sources) {
  ReportDocument doc = document_header(scope);
  Table table =
      make_table("Production by machine",
                 machine_columns({"Counts made", "Speed used (RPM)", "Powered",
                                  "Counts possible", "Run efficiency",
                                  "Production efficiency", "Counts lost"}),
                 "No machines in this report.", false, "Production");
  std::int64_t made = 0;
  double possible = 0;
  Rollup fleet;
  // Builds the seven cells that follow Machine and Gateway. Possible counts are speed times
  // powered minutes, one count per revolution: 20 RPM over 480 minutes makes 9,600 possible, so
  // 7,200 made is 75 % with 2,400 lost.
  const auto cells = [](std::int64_t counts, std::optional<double> rpm,
                        std::int64_t powered_ms, std::optional<double> run_eff,
                        bool known) {
    std::optional<double> can, eff, lost;
    if (rpm) {
      can = *rpm * static_cast<double>(powered_ms) / kMinuteMs;
      // A machine with no powered time has nothing possible, so its efficiency stays empty and the
      // division by zero is avoided. A machine that beats its reference speed is held at 100 %,
      // and its loss at 0.
      if (*can > 0)
        eff = std::min(100.0, 100.0 * static_cast<double>(counts) / *can);
      lost = std::max(0.0, *can - static_cast<double>(counts));
    }
    // The reference speed may come from the machine's settings, so it can be shown even when
    // nothing was heard in the window.
    if (!known)
      return std::vector<Cell>{Cell::missing(), number_or_missing(rpm, 1),
                               duration_ms(0),  Cell::missing(),
                               Cell::missing(), Cell::missing(),
                               Cell::missing()};
    return std::vector<Cell>{
        Cell::count(counts),         number_or_missing(rpm, 1),
        duration_ms(powered_ms),     number_or_missing(can, 0),
        percent_or_missing(run_eff), percent_or_missing(eff),
        number_or_missing(lost, 0)};
  };
  std::int64_t powered = 0;
  // Turns false as soon as a machine with minutes has no reference speed. Its counts are in the
  // made total but nothing stands against them in the possible total, so a fleet efficiency would
  // come out too high.
  bool every_rpm = true;
  each_timeline(scope, sources, scope.windows.at(0), TimelineParts{},
                [&](const ReportMachine &m, const MachineTimeline &t) {
                  const auto rpm = reference_rpm(m, t);
                  fleet.add(t);
                  table.rows.push_back(machine_row(
                      m, cells(t.counts, rpm, t.powered_ms(),
                               rollup(t).efficiency(), t.has_minutes)));
                  // A silent machine keeps its row but adds neither counts nor powered time, and
                  // its lack of a speed does not make the fleet figure unknown.
                  if (!t.has_minutes)
                    return;
                  made += t.counts;
                  powered += t.powered_ms();
                  if (rpm)
                    possible +=
                        *rpm * static_cast<double>(t.powered_ms()) / kMinuteMs;
                  else
                    every_rpm = false;
                });
  std::optional<double> fleet_eff, fleet_lost;
  // Worked out from the totals, so a surplus on one machine offsets a loss on another. With 1,000
  // possible each and 1,200 and 700 made, the rows show 0 and 300 lost, while the fleet shows
  // 2,000 − 1,900 = 100.
  if (every_rpm && possible > 0) {
    fleet_eff = std::min(100.0, 100.0 * static_cast<double>(made) / possible);
    fleet_lost = std::max(0.0, possible - static_cast<double>(made));
  }
  // The speed cell is missing because machines with different reference speeds have no common one.
  table.rows.push_back(fleet_row(
      {Cell::count(made), Cell::missing(), duration_ms(powered),
       every_rpm ? Cell::number(possible, 0) : Cell::missing(),
       percent_or_missing(fleet.efficiency()), percent_or_missing(fleet_eff),
       number_or_missing(fleet_lost, 0)}));
  Section summary = make_section("Fleet");
  summary.facts = {{"Counts made", Cell::count(made)},
                   {"Run efficiency", percent_or_missing(fleet.efficiency())},
                   {"Production efficiency", percent_or_missing(fleet_eff)},
                   {"Counts lost", number_or_missing(fleet_lost, 0)}};
  doc.sections.push_back(std::move(summary));
  doc.sections.push_back(make_section("Machines", std::move(table)));
  return doc;
}

ReportDocument build_machine_analysis(const ReportScope &scope,
                                      const ReportSources &sources) {
  // The number also stands in the texts "Best 5" and "Worst 5" below, so they have to change
  // together.
  constexpr std::size_t kMarked = 5;
  ReportDocument doc = document_header(scope);
  // Keeps a pointer and the sums instead of the whole timeline. The pointer is used after
  // each_timeline returns, so the machine passed to the callback must outlive that call.
  struct Ranked {
    const ReportMachine *machine;
    Rollup figures;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(scope.machines.size());
  TimelineParts parts;
  parts.stops = parts.rolls = true;
  each_timeline(scope, sources, scope.windows.at(0), parts,
                [&](const ReportMachine &m, const MachineTimeline &t) {
                  ranked.push_back({&m, rollup(t)});
                });
  // Machines without a measured efficiency rank last, in their given order.
  std::stable_sort(
      ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        const auto ea = a.figures.efficiency(), eb = b.figures.efficiency();
        // True only when a is known and b is not. Two unknown machines compare as equal, which
        // gives the sort a valid order and lets its stability keep them in place.
        if (!ea || !eb)
          return ea.has_value() && !eb.has_value();
        return *ea > *eb;
      });
  // After the sort the known machines are a solid block at the front, so i < known below is the
  // same as having an efficiency.
  const std::size_t known = static_cast<std::size_t>(
      std::count_if(ranked.begin(), ranked.end(), [](const Ranked &r) {
        return r.figures.efficiency().has_value();
      }));
  const std::size_t best = std::min(kMarked, known);
  // The worst marks take only what the best marks leave. With 12 known, best is 5 and worst_from
  // is 7, so ranks 8 to 12 are worst and 6 and 7 are unmarked. With 7 known only ranks 6 and 7 are
  // worst, and with 3 there are none.
  const std::size_t worst_from = known - std::min(kMarked, known - best);
  Table table =
      make_table("Machines by efficiency",
                 {"Rank", "Machine", "Gateway", "Efficiency", "Run", "Counts",
                  "Rolls", "Fault stops", "Avg speed (RPM)", "Mark"},
                 "No machines in this report.", false, "Ranking");
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const Rollup &r = ranked[i].figures;
    // A machine can have minutes but no efficiency, when all its powered time was unmeasured. It
    // then gets no rank or mark but still shows its counts, which is why those cells test
    // has_minutes instead.
    const bool has = i < known;
    const char *mark = i < best                 ? "Best 5"
                       : has && i >= worst_from ? "Worst 5"
                                                : "";
    table.rows.push_back(
        {has ? Cell::count(static_cast<std::int64_t>(i + 1)) : Cell::missing(),
         Cell::of_text(machine_label(*ranked[i].machine)),
         Cell::of_text(ranked[i].machine->gateway),
         percent_or_missing(r.efficiency()), duration_ms(r.run_ms),
         r.has_minutes ? Cell::count(r.counts) : Cell::missing(),
         r.has_minutes ? Cell::count(r.rolls) : Cell::missing(),
         r.has_minutes ? Cell::count(r.fault_stops) : Cell::missing(),
         number_or_missing(r.average_rpm(), 1), Cell::of_text(mark)});
  }
  doc.sections.push_back(make_section("Ranking", std::move(table)));
  return doc;
}

} // namespace lc::reports
