// Rolls production: each machine's rolls against the same shift's average
// over the previous 30 days.
#include <limits>

#include "common/civil_time.hpp"
#include "history/history_db.hpp"
#include "reports/report_builders.hpp"

namespace lc::reports {
namespace {

constexpr int kAverageDays = 30;

// The same window k factory days earlier (wall-clock times kept across a
// change of offset).
TimeSpan days_before(const ReportScope &scope, const ReportWindow &w, int k) {
  // The shift is taken off the local time, and each end is converted back with the offset of its
  // own day. A window from 06:00 to 14:00 local thus stays 06:00 to 14:00 on every earlier day,
  // where subtracting from the UTC times would move it by an hour across a clock change.
  const std::int64_t back = k * kDayMs;
  return {scope.zone.utc_from_local(scope.zone.local_ms(w.start_ms) - back),
          scope.zone.utc_from_local(scope.zone.local_ms(w.end_ms) - back)};
}

// Completed rolls per earlier day that has data; none without such a day.
std::optional<double> average_completed(const ReportScope &scope,
                                        const history::HistoryDb &history,
                                        const ReportMachine &m,
                                        const ReportWindow &w) {
  // A larger k lies further back, so day 30 gives the start and day 1 the end of one span that
  // covers all the earlier windows.
  const TimeSpan oldest = days_before(scope, w, kAverageDays),
                 newest = days_before(scope, w, 1);
  // One query per machine fetches the whole span, other shifts' rolls included; the loop below
  // sorts them into days. The largest possible limit keeps the list from being cut, which would
  // lower the average unnoticed.
  const auto events = history.events(
      m.gateway, m.node, history::EventRecord::Kind::Roll, oldest.start_ms,
      newest.end_ms, std::numeric_limits<std::size_t>::max());
  int days = 0;
  std::int64_t completed = 0;
  for (int k = 1; k <= kAverageDays; ++k) {
    const TimeSpan day = days_before(scope, w, k);
    // A day without minute rows leaves the divisor alone, while a day with minutes but no
    // completed roll counts as a zero. Days with 2, 0 and 3 completed rolls give 5 / 3, however
    // many silent days lie between.
    if (!has_minutes_in(history, m, day.start_ms, day.end_ms))
      continue;
    ++days;
    for (const history::EventRecord &e : events)
      if (e.ts >= day.start_ms && e.ts <= day.end_ms &&
          roll_completed(e.counter_before, e.set_value))
        ++completed;
  }
  if (days == 0)
    return std::nullopt;
  return static_cast<double>(completed) / days;
}

// The five figures shared by a machine's row and the total row, in the order of the last five
// headings. One completed roll against an average of 5/3 gives a difference of -0.67 and -40 %.
std::vector<Cell> comparison(std::int64_t completed, std::int64_t cut,
                             const std::optional<double> &average) {
  std::optional<double> diff, pct;
  if (average) {
    diff = static_cast<double>(completed) - *average;
    // An average of zero still has a difference, but no percentage, as that would divide by zero.
    if (*average > 0)
      pct = 100.0 * *diff / *average;
  }
  return {Cell::count(completed), Cell::count(cut),
          number_or_missing(average, 1), number_or_missing(diff, 1),
          percent_or_missing(pct)};
}

} // namespace

ReportDocument build_rolls_production(const ReportScope &scope,
                                      const ReportSources &sources) {
  ReportDocument doc = document_header(scope);
  // The report covers the first window; a scope without one throws here.
  const ReportWindow &window = scope.windows.at(0);
  Table machines = make_table("Rolls by machine",
                              {"Machine", "Gateway", "Completed", "Cut short",
                               "30-day average", "Difference", "Difference %"},
                              "No machines in this report.", false, "Machines");
  Table rolls = make_table("Rolls",
                           {"Machine", "Doff time", "Set value",
                            "Counter at doff", "%", "Duration", "Status"},
                           "No roll came off in this window.", true, "Rolls");
  // The callback below adds to these by reference, so the total row can be built once
  // each_timeline has returned.
  std::int64_t completed_all = 0, cut_all = 0;
  double average_all = 0;
  bool every_average = true;
  TimelineParts parts;
  parts.rolls = true;
  each_timeline(
      scope, sources, window, parts,
      [&](const ReportMachine &m, const MachineTimeline &t) {
        std::int64_t completed = 0, cut = 0;
        for (const RollRecord &r : t.rolls) {
          // The condition picks which counter is raised, so each roll lands in exactly one of the
          // two columns.
          ++(r.completed ? completed : cut);
          // A set value of zero or less leaves both the set value and the percentage missing,
          // since there is nothing to measure the counter against.
          rolls.rows.push_back(
              {Cell::of_text(machine_label(m)), local_time(scope, r.doff_ms),
               r.set_value > 0 ? Cell::count(r.set_value) : Cell::missing(),
               Cell::count(r.counter),
               r.set_value > 0 ? Cell::percent(r.pct, 0) : Cell::missing(),
               r.duration_ms ? duration_ms(*r.duration_ms) : Cell::missing(),
               Cell::of_text(r.completed ? "Completed" : "Cut short")});
        }
        const auto average =
            average_completed(scope, sources.history, m, window);
        std::vector<Cell> row = {Cell::of_text(machine_label(m)),
                                 Cell::of_text(m.gateway)};
        for (Cell &c : comparison(completed, cut, average))
          row.push_back(std::move(c));
        machines.rows.push_back(std::move(row));
        completed_all += completed;
        cut_all += cut;
        // A single machine without an average voids the total's average. The sum of the others
        // would otherwise be set against completed rolls that include this machine's, and the
        // difference would come out too high.
        if (average)
          average_all += *average;
        else
          every_average = false;
      });
  // The empty gateway text keeps the figures under their own headings.
  std::vector<Cell> total = {Cell::of_text("All machines"), Cell::of_text("")};
  for (Cell &c :
       comparison(completed_all, cut_all,
                  every_average ? std::optional(average_all) : std::nullopt))
    total.push_back(std::move(c));
  machines.rows.push_back(std::move(total));
  Section summary = make_section("Rolls", std::move(machines));
  summary.facts = {{"Completed rolls", Cell::count(completed_all)},
                   {"Cut short", Cell::count(cut_all)}};
  doc.sections.push_back(std::move(summary));
  doc.sections.push_back(make_section("Each roll", std::move(rolls)));
  return doc;
}

} // namespace lc::reports
