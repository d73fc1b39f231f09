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
// The most rows a spreadsheet sheet holds, its header row included.
constexpr std::size_t kXlsxSheetRowLimit = 1'048'576;

// The XLSX's bytes: "Summary", then one sheet per table; a table longer than
// `sheet_rows` goes on in further sheets "Name (2)", "Name (3)", ...
std::string write_xlsx(const ReportDocument &doc,
                       std::size_t sheet_rows = kXlsxSheetRowLimit);

} // namespace lc::reports
