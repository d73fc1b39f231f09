// Worker timings: who was signed in where, the handovers between them and the
// time machines had nobody. Read from the sign-in documents when the factory
// has them, else from the workers the minute rows carry.
#include <algorithm>
#include <cctype>
#include <map>

#include "docstore/values.hpp"
#include "reports/report_builders.hpp"
#include "reports/sign_ins.hpp"
#include "store/store.hpp"

namespace lc::reports {
namespace {
using nlohmann::json;

// Three minutes. The gap test below is inclusive, so one worker off at 10:00:00 and another on at
// 10:03:00 is a handover, and a start one millisecond later is not. Only the sign-in document path
// uses it.
constexpr std::int64_t kHandoverGapMs = 180'000;

// Heard time in the window that no sign-in covers.
std::int64_t unattended_ms(const MachineTimeline &t,
                           const std::vector<SignIn> &sign_ins) {
  std::vector<TimeSpan> free;
  // from is the end of the time covered so far. The walk needs the sign-ins in order of start, or
  // covered time would be counted as free.
  std::int64_t from = t.window.start_ms;
  for (const SignIn &s : sign_ins) {
    if (s.start_ms > from)
      free.push_back({from, s.start_ms});
    // The maximum keeps a sign-in nested in a longer one from pulling the mark back: after 0-100
    // and 20-50, a sign-in at 120 leaves 100-120 free, not 50-120.
    from = std::max(from, s.end_ms);
  }
  if (t.window.end_ms > from)
    free.push_back({from, t.window.end_ms});
  std::int64_t total = 0;
  for (const TimeSpan &f : free) {
    // Offline time inside a free span is taken off again, since nothing was heard then. Free 0-60
    // with offline 40-90 overlaps by 20 and leaves 40. The maximum with zero ignores spans that do
    // not meet. Offline spans must not overlap one another, or the shared part is subtracted
    // twice.
    total += f.length();
    for (const TimeSpan &o : t.offline)
      total -= std::max<std::int64_t>(0, std::min(f.end_ms, o.end_ms) -
                                             std::max(f.start_ms, o.start_ms));
  }
  return total;
}

struct WorkerTotal {
  std::int64_t sign_ins = 0, time_ms = 0, counts = 0;
};

} // namespace

ReportDocument build_worker_timings(const ReportScope &scope,
                                    const ReportSources &sources) {
  ReportDocument doc = document_header(scope);
  const WorkerNames names(scope, sources);
  const ReportWindow &window = scope.windows.at(0);
  // Sign-ins are read only up to now, so an open shift does not run into the future. At 10:00 a
  // window of 06:00-14:00 becomes 06:00-10:00, and a window that has not begun becomes an empty
  // span at its start.
  const TimeSpan clipped{
      window.start_ms,
      std::max(window.start_ms, std::min(window.end_ms, scope.now_ms))};
  const auto sign_ins = read_sign_ins(sources.store, scope.factory_id, clipped);
  // One source serves the whole report: a single machine with sign-in documents switches every
  // machine to them. A machine without any then has all its heard time counted as unattended.
  bool from_documents = false;
  for (const ReportMachine &m : scope.machines)
    from_documents =
        from_documents || sign_ins.count(machine_key(m.gateway, m.node)) > 0;

  Table sessions = make_table(
      "Sign-ins", {"Worker", "Machine", "On", "Off", "Duration", "Counts"},
      "Nobody was signed in during this window.", true);
  Table handovers =
      make_table("Handovers", {"Time", "Machine", "From", "To"},
                 "No machine changed hands in this window.", true);
  Table unattended =
      make_table("Time without a worker", {"Machine", "Gateway", "Duration"},
                 "No machines in this report.", false, "Without a worker");
  std::map<int, WorkerTotal> totals;
  std::map<int, std::string> recorded_names;
  std::int64_t unattended_all = 0;
  // A name stored in the sign-in documents wins over the configured one, and an empty one is
  // passed over. The lookup happens when a row is built, so a name must be recorded before the row
  // that shows it.
  const auto name_of = [&](int id) {
    const auto it = recorded_names.find(id);
    return it != recorded_names.end() && !it->second.empty() ? it->second
                                                             : names(id);
  };
  const auto sign_in = [&](const std::string &machine, int worker,
                           std::int64_t on, std::int64_t off,
                           std::int64_t counts) {
    sessions.rows.push_back({Cell::of_text(name_of(worker)),
                             Cell::of_text(machine), local_time(scope, on),
                             local_time(scope, off), duration_ms(off - on),
                             Cell::count(counts)});
    // The first sign-in of a worker creates a zeroed total here, so only workers with at least one
    // row are counted in the summary.
    WorkerTotal &w = totals[worker];
    ++w.sign_ins;
    w.time_ms += off - on;
    w.counts += counts;
  };
  const auto handover = [&](const std::string &machine, std::int64_t at,
                            int from, int to) {
    handovers.rows.push_back({local_time(scope, at), Cell::of_text(machine),
                              Cell::of_text(name_of(from)),
                              Cell::of_text(name_of(to))});
  };
  TimelineParts parts;
  parts.workers = true;
  each_timeline(
      scope, sources, window, parts,
      [&](const ReportMachine &m, const MachineTimeline &t) {
        const std::string machine = machine_label(m);
        std::int64_t without = 0;
        if (from_documents) {
          const auto it = sign_ins.find(machine_key(m.gateway, m.node));
          const std::vector<SignIn> none;
          const auto &list = it != sign_ins.end() ? it->second : none;
          for (std::size_t i = 0; i < list.size(); ++i) {
            const SignIn &s = list[i];
            // This comes before sign_in and handover, which both look the name up at once.
            if (!s.name.empty())
              recorded_names[s.worker] = s.name;
            sign_in(machine, s.worker, s.start_ms, s.end_ms,
                    t.counts_between(s.start_ms, s.end_ms));
            // A different worker starting before the previous one has ended gives a negative gap
            // and still counts as a handover. The same worker coming back does not.
            if (i > 0 && list[i - 1].worker != s.worker &&
                s.start_ms - list[i - 1].end_ms <= kHandoverGapMs)
              handover(machine, s.start_ms, list[i - 1].worker, s.worker);
          }
          without = unattended_ms(t, list);
        } else {
          for (const WorkerSpan &w : t.workers) {
            // A worker id of zero or less stands for nobody. Such a span adds its worked time, not
            // its full length, to the unattended total.
            if (w.worker > 0)
              sign_in(machine, w.worker, w.start_ms, w.end_ms, w.counts);
            else
              without += w.worked_ms;
          }
          for (const Handover &h : t.handovers)
            handover(machine, h.at_ms, h.from, h.to);
        }
        unattended_all += without;
        unattended.rows.push_back(
            {Cell::of_text(machine), Cell::of_text(m.gateway),
             t.has_minutes ? duration_ms(without) : Cell::missing()});
      });
  Table workers =
      make_table("Workers", {"Worker", "Sign-ins", "Total time", "Counts"},
                 "Nobody was signed in during this window.");
  // This has to follow each_timeline, whose callback fills the totals and names. The map gives the
  // rows in order of worker id, and each shows the name recorded last.
  for (const auto &[id, w] : totals)
    workers.rows.push_back({Cell::of_text(name_of(id)), Cell::count(w.sign_ins),
                            duration_ms(w.time_ms), Cell::count(w.counts)});
  Section summary = make_section("Workers", std::move(workers));
  summary.facts = {
      {"Workers", Cell::count(static_cast<std::int64_t>(totals.size()))},
      {"Time without a worker", duration_ms(unattended_all)}};
  doc.sections.push_back(std::move(summary));
  doc.sections.push_back(make_section("Sign-ins", std::move(sessions)));
  doc.sections.push_back(make_section("Handovers", std::move(handovers)));
  doc.sections.push_back(
      make_section("Time without a worker", std::move(unattended)));
  return doc;
}

} // namespace lc::reports
