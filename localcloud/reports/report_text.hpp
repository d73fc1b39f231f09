#pragma once
// How a cell reads on paper: the PDF prints these texts, the spreadsheet keeps
// the values underneath them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reports/report_document.hpp"

namespace lc::reports {

// Shown where a figure is not known.
inline constexpr const char *kMissingText = "\u2014";

// "12,345" / "1,234.5"; the missing mark for a value that is not a number.
std::string grouped_number(double value, int decimals);
// "1h 05m", "12m", "40s".
std::string duration_text(double seconds);
// "2026-12-14 6:05 PM" from a factory wall-clock time.
std::string local_time_text(std::int64_t local_ms);
std::string cell_text(const Cell &cell);
// Characters, not bytes, of a UTF-8 text.
std::size_t text_length(const std::string &text);
// How wide each column wants to be, in characters: its heading or its longest
// text among the first rows, which stand for the rest, at most `cap`.
std::vector<double> column_lengths(const Table &table, double cap);
// Figures are right-aligned in the figure face; everything else reads as text.
bool is_figure(Cell::Kind kind);

} // namespace lc::reports
