#pragma once
// generateReportPdf, getReportJobStatus and getReportHistoryFile: a report
// built now and answered as its PDF, or queued as a job whose file is
// fetched once it is done.
#include "functions/registry.hpp"
#include "reports/report_jobs.hpp"

namespace lc::reports {

inline constexpr double kJobAboveMachineHours = 2000;
inline constexpr const char *kPdfType = "application/pdf";
inline constexpr const char *kXlsxType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

functions::Functions report_functions(ReportJobs &jobs);

} // namespace lc::reports
