#pragma once
// The figures of each report type, read from the simulator's history, the
// live records and the roster with the dashboard's own rules.
#include "reports/report_document.hpp"
#include "reports/report_scope.hpp"

namespace lc::reports {

// The report types this build can make ("order_summary" is not one yet).
bool is_report_type(const std::string &type);
// The title a type is shown under ("Overall Report").
std::string report_title(const std::string &type);
// Machine-hours the report reads: the measure for building it as a job.
double machine_hours(const ReportScope &scope);
// Throws NoReportData when there is nothing to report.
ReportDocument build_report(const ReportScope &scope,
                            const ReportSources &sources);

} // namespace lc::reports
