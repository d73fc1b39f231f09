#pragma once
// The two files a report is delivered as: a landscape A4 PDF and an XLSX copy.
#include <cstddef>
#include <string>

#include "reports/report_document.hpp"

namespace lc::reports {

// PDF detail tables stop here; the rest is in the spreadsheet copy.
constexpr std::size_t kPdfDetailRowLimit = 2000;

// The PDF's bytes. `has_excel_copy` picks the sentence under a cut table.
std::string write_pdf(const ReportDocument &doc, bool has_excel_copy);
// The XLSX's bytes: "Summary", then one sheet per table.
std::string write_xlsx(const ReportDocument &doc);

} // namespace lc::reports
