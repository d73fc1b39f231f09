/*
 * Turns figures, times and table cells into the text a reader sees, with kMissingText where there
 * is nothing to show. cell_text picks the formatter by the cell's kind, and column_lengths
 * measures that same text, so widths follow what is displayed. No state is kept between calls.
 */
#include "reports/report_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/civil_time.hpp"
#include "factory/shift_calendar.hpp"

namespace lc::reports {

std::string grouped_number(double value, int decimals) {
  if (!std::isfinite(value))
    return kMissingText;
  if (decimals < 0)
    decimals = 0;
  char buf[64];
  // Formats the absolute value so that the grouping below counts digits only; the sign returns at
  // the end.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
  std::string digits(buf);
  std::size_t point = digits.find('.');
  std::size_t int_end = point == std::string::npos ? digits.size() : point;
  std::string out;
  for (std::size_t i = 0; i < int_end; ++i) {
    // A comma goes in wherever a multiple of three digits is left: 1234567 gets one with 6 left
    // and one with 3 left, giving 1,234,567.
    if (i > 0 && (int_end - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  out += digits.substr(int_end);
  // A value that rounds to zero has no sign.
  bool zero = out.find_first_not_of("0.,") == std::string::npos;
  return value < 0 && !zero ? "-" + out : out;
}

std::string duration_text(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0)
    return kMissingText;
  // From 59.5 on, rounding would show "60s", so 59.4 gives "59s" and 59.6 gives "1m".
  if (seconds < 59.5)
    return grouped_number(std::round(seconds), 0) + "s";
  // Rounds to whole minutes before splitting off hours, so 3599 seconds gives "1h 00m" and not
  // "60m".
  auto minutes = static_cast<std::int64_t>(std::llround(seconds / 60));
  if (minutes < 60)
    return std::to_string(minutes) + "m";
  char mm[8];
  std::snprintf(mm, sizeof mm, "%02d", static_cast<int>(minutes % 60));
  return grouped_number(static_cast<double>(minutes / 60), 0) + "h " + mm + "m";
}

std::string local_time_text(std::int64_t local_ms) {
  std::int64_t day_start = floor_to(local_ms, kDayMs);
  auto minute = static_cast<int>((local_ms - day_start) / kMinuteMs);
  return day_key(civil_from_days(day_start / kDayMs)) + " " +
         factory::clock_text12(minute);
}

std::string cell_text(const Cell &cell) {
  switch (cell.kind) {
  case Cell::Kind::Missing:
    return kMissingText;
  case Cell::Kind::Text:
    return cell.text.empty() ? kMissingText : cell.text;
  case Cell::Kind::Count:
    return grouped_number(cell.value, 0);
  case Cell::Kind::Number:
    return grouped_number(cell.value, cell.decimals);
  case Cell::Kind::Percent:
    // Tested here as well, or the missing text would get a "%" after it.
    return std::isfinite(cell.value)
               ? grouped_number(cell.value, cell.decimals) + "%"
               : kMissingText;
  case Cell::Kind::Duration:
    return duration_text(cell.value);
  case Cell::Kind::Time:
    return local_time_text(cell.local_ms);
  }
  return kMissingText;
}

std::size_t text_length(const std::string &text) {
  // Skips UTF-8 continuation bytes, so "–" counts once although it takes three bytes.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

// Widths start at 4 and grow with the heading and the first 200 rows. The cap comes last and wins
// over both.
std::vector<double> column_lengths(const Table &table, double cap) {
  constexpr std::size_t kSampleRows = 200;
  std::vector<double> length(table.columns.size(), 4);
  for (std::size_t c = 0; c < length.size(); ++c)
    length[c] =
        std::max(length[c], static_cast<double>(text_length(table.columns[c])));
  std::size_t sample = std::min(table.rows.size(), kSampleRows);
  for (std::size_t r = 0; r < sample; ++r)
    for (std::size_t c = 0; c < length.size() && c < table.rows[r].size(); ++c)
      length[c] = std::max(length[c], static_cast<double>(text_length(
                                          cell_text(table.rows[r][c]))));
  for (double &l : length)
    l = std::min(l, cap);
  return length;
}

bool is_figure(Cell::Kind kind) {
  return kind == Cell::Kind::Count || kind == Cell::Kind::Number ||
         kind == Cell::Kind::Percent || kind == Cell::Kind::Duration;
}

} // namespace lc::reports
