#pragma once
// What the builders of the report types share: the document's header, the
// names of machines, workers and stop reasons, and the cells they use.
#include <map>
#include <optional>
#include <string>

#include "reports/machine_timeline.hpp"
#include "reports/report_document.hpp"
#include "reports/report_scope.hpp"

namespace lc::reports {

// Title, factory, scope line, generated time and zone; no sections yet.
ReportDocument document_header(const ReportScope &scope);
// The machine as people know it: its name, else its node id.
std::string machine_label(const ReportMachine &m);
std::string stop_reason_label(const std::string &reason);
Cell local_time(const ReportScope &scope, std::int64_t utc_ms);
Cell percent_or_missing(const std::optional<double> &pct, int decimals = 1);
Cell number_or_missing(const std::optional<double> &v, int decimals);
Cell duration_ms(std::int64_t ms);
Table make_table(std::string title, std::vector<std::string> columns,
                 std::string empty_text, bool detail = false,
                 std::string sheet_name = "");
Section make_section(std::string heading);
// Moves the table in: a detail table can hold a million rows.
Section make_section(std::string heading, Table table);

// The roster's names, with the factory file's workers where it has none.
class WorkerNames {
public:
  WorkerNames(const ReportScope &scope, const ReportSources &sources);
  std::string operator()(int worker_id) const;

private:
  std::map<int, std::string> names_;
};

// Reads each machine of a window in turn; throws NoReportData when none had a
// minute in it.
template <class Fn>
void each_timeline(const ReportScope &scope, const ReportSources &sources,
                   const ReportWindow &window, const TimelineParts &parts,
                   Fn &&fn) {
  bool any = false;
  for (const ReportMachine &m : scope.machines) {
    const MachineTimeline t =
        read_timeline(sources.history, m, window, scope.now_ms, parts);
    any = any || t.has_minutes;
    fn(m, t);
  }
  if (!any)
    throw NoReportData("There is no machine data in this window.");
}

ReportDocument build_live(const ReportScope &, const ReportSources &);
ReportDocument build_overall(const ReportScope &, const ReportSources &);
ReportDocument build_shift_comparison(const ReportScope &,
                                      const ReportSources &);
ReportDocument build_production_efficiency(const ReportScope &,
                                           const ReportSources &);
ReportDocument build_machine_analysis(const ReportScope &,
                                      const ReportSources &);
ReportDocument build_stop_time_analysis(const ReportScope &,
                                        const ReportSources &);
ReportDocument build_rolls_production(const ReportScope &,
                                      const ReportSources &);
ReportDocument build_rpm_changes(const ReportScope &, const ReportSources &);
ReportDocument build_set_counter_changes(const ReportScope &,
                                         const ReportSources &);
ReportDocument build_worker_timings(const ReportScope &, const ReportSources &);
ReportDocument build_order_summary(const ReportScope &, const ReportSources &);

} // namespace lc::reports
