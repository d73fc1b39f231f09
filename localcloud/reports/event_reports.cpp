// The reports that list what happened, event by event: stops, speed ranges
// and set-value changes.
#include <algorithm>
#include <map>

#include "reports/report_builders.hpp"

namespace lc::reports {
namespace {

// The stop reasons in the order the dashboard lists them.
const std::vector<std::string> kReasonOrder = {
    "top_iro",   "middle_iro", "btm_iro", "needle", "break",
    "inverter",  "gate",       "oil",     "fuse",   "roll_complete",
    "no_reason", "no_worker",  "offline"};

// The rank is the position in kReasonOrder, from 0 for top_iro to 12 for offline. A reason the
// list does not hold ranks 13, so it sorts behind the listed ones instead of being dropped.
std::size_t reason_rank(const std::string &reason) {
  const auto it = std::find(kReasonOrder.begin(), kReasonOrder.end(), reason);
  return static_cast<std::size_t>(it - kReasonOrder.begin());
}

// Starts at zero because the totals map creates an entry the first time a reason is looked up, and
// the sums and the maximum build on that.
struct ReasonTotal {
  std::int64_t stops = 0, total_ms = 0, longest_ms = 0;
};

} // namespace

// One pass over the timelines fills the table of single stops and the totals per reason. The
// reason table is built afterwards, since its shares need the complete sum, yet its section goes
// first in the document. Throws std::out_of_range when the scope has no window.
ReportDocument build_stop_time_analysis(const ReportScope &scope,
                                        const ReportSources &sources) {
  ReportDocument doc = document_header(scope);
  Table stops = make_table("Stops by machine",
                           {"Machine", "From", "To", "Duration", "Reason"},
                           "No stops in this window.", true, "Stops");
  // Keyed by the raw reason rather than its label, because reason_rank looks up the raw text.
  // Totals run across machines.
  std::map<std::string, ReasonTotal> totals;
  TimelineParts parts;
  // The callback reads only t.stops; code that reads another part of the timeline here has to set
  // that part's flag too.
  parts.stops = true;
  each_timeline(scope, sources, scope.windows.at(0), parts,
                [&](const ReportMachine &m, const MachineTimeline &t) {
                  const std::string name = machine_label(m);
                  for (const StopSpan &s : t.stops) {
                    ReasonTotal &r = totals[s.reason];
                    ++r.stops;
                    r.total_ms += s.length();
                    r.longest_ms = std::max(r.longest_ms, s.length());
                    stops.rows.push_back(
                        {Cell::of_text(name), local_time(scope, s.start_ms),
                         local_time(scope, s.end_ms), duration_ms(s.length()),
                         Cell::of_text(stop_reason_label(s.reason))});
                  }
                });
  // A map keeps its own key order, so the entries are copied to a vector that can be sorted by
  // rank.
  std::vector<std::pair<std::string, ReasonTotal>> ordered(totals.begin(),
                                                           totals.end());
  // Reasons outside the list share one rank; the stable sort leaves them in the alphabetical order
  // they had in the map.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto &a, const auto &b) {
                     return reason_rank(a.first) < reason_rank(b.first);
                   });
  // Stop time adds up over machines: two machines stopped during the same 10 minutes give 20
  // minutes, so the sum can be longer than the window.
  std::int64_t all_ms = 0, all_stops = 0;
  for (const auto &[reason, r] : ordered)
    all_ms += r.total_ms, all_stops += r.stops;
  Table reasons = make_table("Stop reasons",
                             {"Reason", "Stops", "Total", "Longest", "Share"},
                             "No stops in this window.", false, "Reasons");
  // A reason with 30 of 120 minutes gets a share of 25 percent. Without stops the loop has no
  // pass, so nothing is divided by the zero sum.
  for (const auto &[reason, r] : ordered)
    reasons.rows.push_back(
        {Cell::of_text(stop_reason_label(reason)), Cell::count(r.stops),
         duration_ms(r.total_ms), duration_ms(r.longest_ms),
         Cell::percent(100.0 * static_cast<double>(r.total_ms) /
                       static_cast<double>(all_ms))});
  Section summary = make_section("Reasons", {std::move(reasons)});
  summary.facts = {{"Stops", Cell::count(all_stops)},
                   {"Stop time", duration_ms(all_ms)}};
  doc.sections.push_back(std::move(summary));
  doc.sections.push_back(make_section("Stops", {std::move(stops)}));
  return doc;
}

// Both tables come from the same list of speed ranges: each range is a row in the first, and each
// range after a machine's first is also a change.
ReportDocument build_rpm_changes(const ReportScope &scope,
                                 const ReportSources &sources) {
  ReportDocument doc = document_header(scope);
  Table ranges = make_table(
      "Speed ranges", {"Machine", "From", "To", "Duration", "Speed (RPM)"},
      "No running speed was measured in this window.", true, "Ranges");
  Table changes =
      make_table("Speed changes",
                 {"Machine", "Time", "From (RPM)", "To (RPM)", "Change (RPM)"},
                 "The speed did not change in this window.", true, "Changes");
  TimelineParts parts;
  parts.speeds = true;
  each_timeline(scope, sources, scope.windows.at(0), parts,
                [&](const ReportMachine &m, const MachineTimeline &t) {
                  const std::string name = machine_label(m);
                  // Counted by index because a change needs the range before it. Three ranges of a
                  // machine give three range rows and two change rows.
                  for (std::size_t i = 0; i < t.speeds.size(); ++i) {
                    const SpeedRange &r = t.speeds[i];
                    ranges.rows.push_back(
                        {Cell::of_text(name), local_time(scope, r.start_ms),
                         local_time(scope, r.end_ms), duration_ms(r.length()),
                         Cell::number(r.rpm, 1)});
                    if (i == 0)
                      continue;
                    // The change is dated at the start of the new range and is new minus old: from
                    // 25 to 22.5 RPM is -2.5.
                    const double before = t.speeds[i - 1].rpm;
                    changes.rows.push_back(
                        {Cell::of_text(name), local_time(scope, r.start_ms),
                         Cell::number(before, 1), Cell::number(r.rpm, 1),
                         Cell::number(r.rpm - before, 1)});
                  }
                });
  doc.sections.push_back(make_section("Speed ranges", {std::move(ranges)}));
  doc.sections.push_back(make_section("Speed changes", {std::move(changes)}));
  return doc;
}

// Set-value changes are listed one by one, while rolls are only counted per machine and set value.
ReportDocument build_set_counter_changes(const ReportScope &scope,
                                         const ReportSources &sources) {
  ReportDocument doc = document_header(scope);
  Table changes =
      make_table("Set value changes", {"Machine", "Time", "From", "To"},
                 "No set value changed in this window.", true, "Changes");
  Table rolls =
      make_table("Rolls by set value",
                 {"Machine", "Set value", "Rolls completed", "Rolls cut short"},
                 "No roll came off in this window.", false, "Rolls");
  TimelineParts parts;
  parts.set_changes = parts.rolls = true;
  each_timeline(
      scope, sources, scope.windows.at(0), parts,
      [&](const ReportMachine &m, const MachineTimeline &t) {
        const std::string name = machine_label(m);
        for (const SetChange &c : t.set_changes)
          changes.rows.push_back({Cell::of_text(name),
                                  local_time(scope, c.at_ms),
                                  Cell::count(c.from), Cell::count(c.to)});
        // Declared inside the callback so that each call counts afresh and one machine's rolls
        // never mix with another's. The pair holds completed rolls first, then those cut short;
        // the rows come out by ascending set value.
        std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> by;
        // Only the chosen side is evaluated and incremented. Rolls at 1000 (completed), 1000 (cut
        // short) and 1200 (completed) give 1000 with 1 and 1, and 1200 with 1 and 0.
        for (const RollRecord &r : t.rolls)
          ++(r.completed ? by[r.set_value].first : by[r.set_value].second);
        // A set value of zero or below is shown as missing, but its rolls are still counted in a
        // row.
        for (const auto &[set, n] : by)
          rolls.rows.push_back({Cell::of_text(name),
                                set > 0 ? Cell::count(set) : Cell::missing(),
                                Cell::count(n.first), Cell::count(n.second)});
      });
  doc.sections.push_back(
      make_section("Set value changes", {std::move(changes)}));
  doc.sections.push_back(make_section("Rolls", {std::move(rolls)}));
  return doc;
}

} // namespace lc::reports
