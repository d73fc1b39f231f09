// The spreadsheet copy: "Summary" with the document's header and facts, then
// one sheet per table, values kept as numbers and date-times so they sort,
// filter and sum.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>
#include <xlsxwriter.h>

#include "reports/report_text.hpp"
#include "reports/report_writers.hpp"

namespace lc::reports {
namespace {

constexpr std::size_t kSheetNameLimit = 31;
constexpr double kUnixEpochSerial = 25569; // 1970-01-01 as a spreadsheet day
// Milliseconds in one day, to turn a time into spreadsheet days.
constexpr double kDayMsD = 86400000.0;

// A folder of the build's own for the workbook and libxlsxwriter's scratch
// files, removed whatever happens.
class ScratchFolder {
public:
  ScratchFolder() {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string and
    // hold the final path afterwards. If it fails, the constructor throws and there is no folder
    // to remove.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zuvo-xlsx-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error(
          "The spreadsheet could not be written: no temporary folder.");
    path_ = pattern;
  }
  ~ScratchFolder() {
    // The error_code form does not throw on a file system error, which matters in a destructor
    // that may run while another exception is under way.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Two copies would both remove the same folder, the first while the other still uses it.
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

// The first chars characters of a UTF-8 text, never cutting one in half. Continuation bytes
// (10xxxxxx) are not counted, and the loop stops at the lead byte of the first character too many.
// For the bytes C3 A9 31 and a limit of 1 it stops at index 2 and keeps both bytes of the accented
// letter.
std::string utf8_prefix(const std::string &s, std::size_t chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < s.size(); ++i)
    if ((s[i] & 0xC0) != 0x80 && n++ == chars)
      break;
  return s.substr(0, i);
}

// Only A to Z change, whatever the locale, so the bytes of multi-byte characters stay intact.
std::string lower_ascii(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Tab names: at most 31 characters, none of []:*?/\, no leading or trailing
// apostrophe, unique without regard to case.
class SheetNames {
public:
  std::string take(const std::string &wanted) {
    std::string clean;
    for (char c : wanted)
      clean += std::string("[]:*?/\\").find(c) == std::string::npos ? c : ' ';
    while (!clean.empty() && (clean.front() == '\'' || clean.front() == ' '))
      clean.erase(0, 1);
    while (!clean.empty() && (clean.back() == '\'' || clean.back() == ' '))
      clean.pop_back();
    if (clean.empty())
      clean = "Table";
    std::string name = utf8_prefix(clean, kSheetNameLimit);
    // The number is fitted in by cutting the cleaned name again, not the last attempt, so suffixes
    // do not pile up. A second sheet with the same 31-character name keeps 27 characters and adds
    // the four of " (2)", which makes 31 again.
    for (int n = 2; used_.count(lower_ascii(name)); ++n) {
      std::string suffix = " (" + std::to_string(n) + ")";
      name = utf8_prefix(clean, kSheetNameLimit - suffix.size()) + suffix;
    }
    used_.insert(lower_ascii(name));
    return name;
  }

private:
  std::set<std::string> used_;
};

// Owns one libxlsxwriter workbook from creation to the finished bytes. Since rows are flushed as
// they go, cells of a sheet must be written from the top row down: once a later row is begun, an
// earlier one can no longer be changed. Sheets and formats belong to the workbook, so their
// pointers are of no use after close().
class Workbook {
public:
  explicit Workbook(const std::filesystem::path &folder)
      : file_((folder / "report.xlsx").string()), tmp_(folder.string()) {
    lxw_workbook_options options{};
    // Rows go straight to disk as they are written: a big sheet costs no
    // memory.
    options.constant_memory = LXW_TRUE;
    // Scratch files land in the same folder as the workbook, so they are removed along with it.
    options.tmpdir = tmp_.data();
    book_ = workbook_new_opt(file_.c_str(), &options);
    if (!book_)
      throw std::runtime_error("The spreadsheet could not be written.");
    bold_ = workbook_add_format(book_);
    format_set_bold(bold_);
    heading_ = workbook_add_format(book_);
    format_set_bold(heading_);
    format_set_font_size(heading_, 14);
    count_ = numeric("#,##0");
    time_ = numeric("yyyy-mm-dd h:mm AM/PM");
    // The brackets let hours run past a day: 30 hours shows as 30:00 instead of 6:00.
    duration_ = numeric("[h]:mm");
  }
  ~Workbook() {
    // Reached with an open book only when close() was not called, for example when an exception
    // passes through. It frees the library's memory, and the result is ignored.
    if (book_)
      workbook_close(book_);
  }
  Workbook(const Workbook &) = delete;
  Workbook &operator=(const Workbook &) = delete;

  void set_title(std::string title) {
    lxw_doc_properties properties{};
    properties.title = title.data(); // copied by the library
    workbook_set_properties(book_, &properties);
  }

  lxw_worksheet *sheet(const std::string &wanted) {
    lxw_worksheet *s =
        workbook_add_worksheet(book_, names_.take(wanted).c_str());
    if (!s)
      throw std::runtime_error("The spreadsheet could not be written.");
    return s;
  }

  void text(lxw_worksheet *s, lxw_row_t r, lxw_col_t c, const std::string &t,
            lxw_format *f = nullptr) {
    worksheet_write_string(s, r, c, t.c_str(), f);
  }

  // Turns each kind into what a spreadsheet expects and leaves a missing value as a blank cell,
  // which sums and filters treat differently from a zero.
  void cell(lxw_worksheet *s, lxw_row_t r, lxw_col_t c, const Cell &cell) {
    switch (cell.kind) {
    case Cell::Kind::Missing:
      return;
    case Cell::Kind::Text:
      text(s, r, c, cell.text);
      return;
    case Cell::Kind::Count:
      number(s, r, c, cell.value, count_);
      return;
    case Cell::Kind::Number:
      number(s, r, c, cell.value, decimals(cell.decimals, false));
      return;
    case Cell::Kind::Percent:
      // The percent format multiplies by 100 when it shows the value, so 12.5 is stored as 0.125
      // and reads 12.5%.
      number(s, r, c, cell.value / 100, decimals(cell.decimals, true));
      return;
    case Cell::Kind::Duration:
      // Seconds become a fraction of a day: 5400 is stored as 0.0625 and shows as 1:30.
      number(s, r, c, cell.value / 86400, duration_);
      return;
    case Cell::Kind::Time:
      // Noon on 2 January 1970 is 129,600,000 ms, or 1.5 days, and is stored as 25570.5. The
      // milliseconds are already local, because a spreadsheet date has no time zone.
      number(s, r, c,
             static_cast<double>(cell.local_ms) / kDayMsD + kUnixEpochSerial,
             time_);
      return;
    }
  }

  lxw_format *bold() const { return bold_; }
  lxw_format *heading() const { return heading_; }
  lxw_format *time() const { return time_; }

  std::string close() {
    lxw_error err = workbook_close(book_);
    // workbook_close frees the workbook even when it fails, so the pointer is cleared before the
    // throw. Otherwise the destructor would close it a second time.
    book_ = nullptr;
    if (err != LXW_NO_ERROR)
      throw std::runtime_error(
          std::string("The spreadsheet could not be written: ") +
          lxw_strerror(err));
    // The file is complete only after the close, so it is read back here and not earlier.
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>()};
  }

private:
  lxw_format *numeric(const std::string &pattern) {
    lxw_format *f = workbook_add_format(book_);
    format_set_num_format(f, pattern.c_str());
    return f;
  }
  // One format per number of decimals, made when first needed.
  lxw_format *decimals(int places, bool percent) {
    // The clamp keeps the index inside the seven slots of fixed_ and percent_.
    places = std::clamp(places, 0, 6);
    // A reference to the slot, so that the format made below is kept for the next cell. Two places
    // give "#,##0.00", and one place as a percentage gives "0.0%".
    lxw_format *&f = (percent ? percent_ : fixed_)[places];
    if (!f) {
      std::string pattern = percent ? "0" : "#,##0";
      if (places > 0)
        pattern += "." + std::string(static_cast<std::size_t>(places), '0');
      f = numeric(percent ? pattern + "%" : pattern);
    }
    return f;
  }
  static void number(lxw_worksheet *s, lxw_row_t r, lxw_col_t c, double v,
                     lxw_format *f) {
    // A workbook cannot hold infinity or NaN as a number, so such a value leaves the cell blank.
    if (std::isfinite(v))
      worksheet_write_number(s, r, c, v, f);
  }

  std::string file_;
  std::string tmp_;
  lxw_workbook *book_ = nullptr;
  SheetNames names_;
  lxw_format *bold_ = nullptr, *heading_ = nullptr, *count_ = nullptr,
             *time_ = nullptr, *duration_ = nullptr;
  lxw_format *fixed_[7] = {}, *percent_[7] = {};
};

void write_summary(Workbook &book, const ReportDocument &doc) {
  lxw_worksheet *s = book.sheet("Summary");
  worksheet_set_column(s, 0, 0, 28, nullptr);
  worksheet_set_column(s, 1, 1, 40, nullptr);
  lxw_row_t r = 0;
  book.text(s, r++, 0, "ZUVO " + doc.title, book.heading());
  // A label is written without moving r and its value moves it on, which puts both in one row.
  book.text(s, r, 0, "Factory");
  book.text(s, r++, 1, doc.factory_name);
  book.text(s, r, 0, "Scope");
  book.text(s, r++, 1, doc.scope_line);
  book.text(s, r, 0, "Generated");
  book.cell(s, r++, 1, Cell::time(doc.generated_local_ms));
  book.text(s, r, 0, "Time zone");
  book.text(s, r++, 1, doc.zone_label);
  for (const Section &section : doc.sections) {
    ++r;
    book.text(s, r++, 0, section.heading, book.bold());
    // A section that has tables but no facts shows just its heading here, since its tables get
    // sheets of their own.
    if (section.facts.empty() && section.tables.empty())
      book.text(s, r++, 0, section.empty_text);
    for (const Fact &fact : section.facts) {
      book.text(s, r, 0, fact.label);
      book.cell(s, r++, 1, fact.value);
    }
  }
}

// Rows [first, end) of the table under its header, with the filter over them.
void write_sheet(Workbook &book, const std::string &name, const Table &table,
                 const std::vector<double> &lengths, std::size_t first,
                 std::size_t end) {
  lxw_worksheet *s = book.sheet(name);
  auto columns = static_cast<lxw_col_t>(table.columns.size());
  for (lxw_col_t c = 0; c < columns; ++c) {
    worksheet_set_column(s, c, c, std::max(lengths[c], 8.0) + 2, nullptr);
    book.text(s, 0, c, table.columns[c], book.bold());
  }
  // An empty table keeps its header and says why it is empty, without a frozen row or a filter.
  if (table.rows.empty()) {
    book.text(s, 1, 0, table.empty_text);
    return;
  }
  lxw_row_t r = 1;
  for (std::size_t i = first; i < end; ++i, ++r) {
    const auto &row = table.rows[i];
    // A row shorter than the header leaves blanks at its end, and cells beyond the last column are
    // dropped.
    for (lxw_col_t c = 0; c < columns && c < row.size(); ++c)
      book.cell(s, r, c, row[c]);
  }
  worksheet_freeze_panes(s, 1, 0);
  // r is one past the last row written, so the filter spans the header to r - 1. Without columns
  // the unsigned subtraction would wrap around.
  if (columns > 0)
    worksheet_autofilter(s, 0, 0, r - 1, columns - 1);
}

// A table longer than a sheet goes on in sheets of the same name and a number.
void write_table(Workbook &book, const Table &table, std::size_t sheet_rows) {
  const std::string name =
      table.sheet_name.empty() ? table.title : table.sheet_name;
  // Measured over the whole table, so all its sheets get the same column widths.
  const std::vector<double> lengths = column_lengths(table, 50);
  // One row of each sheet goes to the header. The lower bound of 2 leaves room for at least one
  // data row, without which the loop would not advance. With sheet_rows 5, ten rows split into 4,
  // 4 and 2.
  const std::size_t per_sheet =
      std::clamp<std::size_t>(sheet_rows, 2, kXlsxSheetRowLimit) - 1;
  std::size_t first = 0;
  // The body runs once even without rows, so an empty table still gets its sheet.
  do {
    const std::size_t end = std::min(table.rows.size(), first + per_sheet);
    write_sheet(book, name, table, lengths, first, end);
    first = end;
  } while (first < table.rows.size());
}

} // namespace

std::string write_xlsx(const ReportDocument &doc, std::size_t sheet_rows) {
  // Declared before the workbook so that it is destroyed after it: on an exception the book is
  // closed while its folder still exists.
  ScratchFolder folder;
  Workbook book(folder.path());
  book.set_title(doc.title);
  write_summary(book, doc);
  for (const Section &section : doc.sections)
    for (const Table &table : section.tables)
      write_table(book, table, sheet_rows);
  return book.close();
}

} // namespace lc::reports
