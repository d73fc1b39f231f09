// The writers read back: the PDF's text and fonts through poppler, the XLSX's
// parts through unzip.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "reports/report_fonts.hpp"
#include "reports/report_text.hpp"
#include "reports/report_writers.hpp"
#include "reports/tests/pdf_read.hpp"

namespace lc::reports {
namespace {

namespace fs = std::filesystem;
using test_support::PdfRead;
using test_support::read_pdf;

// Times in these tests are milliseconds counted as if the wall clock were UTC, so adding hours
// moves the printed clock by that much with no zone conversion. kDayMs0 is exactly 20801 days of
// 24 of these hours, which is what makes it a midnight.
constexpr std::int64_t kHourMs = 3600 * 1000;
// 2026-12-14 00:00 on the factory's wall clock.
constexpr std::int64_t kDayMs0 = 1797206400000;

const char *const kDevanagariName =
    "\u092c\u0941\u0928\u093e\u0908 \u0967"; // "बुनाई १"
const char *const kTamilName =
    "\u0ba8\u0bc6\u0b9a\u0bb5\u0bc1 "
    "\u0b87\u0bb0\u0ba3\u0bcd\u0b9f\u0bc1"; // "நெசவு இரண்டு"

ReportDocument small_document() {
  ReportDocument doc;
  doc.title = "Overall Report";
  doc.factory_name = "Riverside Knits";
  doc.scope_line = "2026-12-14 \u00b7 A Shift";
  doc.generated_local_ms = kDayMs0 + 15 * kHourMs + 5 * 60000; // 3:05 PM
  doc.zone_label = "Asia/Kolkata";

  Section overview;
  overview.heading = "Fleet";
  overview.facts = {{"Counts made", Cell::count(1234567)},
                    {"Efficiency", Cell::percent(87.26, 1)},
                    {"Run time", Cell::duration_s(3900)}};
  // Three rows under five columns, which the workbook test expects as the filter range A1:E4,
  // header included. The rows also mix zero, missing and non-Latin cells, so one table covers
  // those forms.
  Table machines;
  machines.title = "Machines";
  machines.columns = {"Machine", "Counts", "Efficiency", "Run", "Last doff"};
  machines.rows = {
      {Cell::of_text("Knitter 7"), Cell::count(12345), Cell::percent(91.5),
       Cell::duration_s(3900), Cell::time(kDayMs0 + 9 * kHourMs + 30 * 60000)},
      {Cell::of_text(kDevanagariName), Cell::count(2), Cell::percent(10),
       Cell::duration_s(59), Cell::missing()},
      {Cell::of_text(kTamilName), Cell::count(0), Cell::missing(),
       Cell::duration_s(0), Cell::time(kDayMs0 + 13 * kHourMs)},
  };
  // It has columns but no rows, so both writers have to print empty_text in place of the data.
  Table handovers;
  handovers.title = "Handovers";
  handovers.columns = {"Time", "Machine"};
  handovers.empty_text = "No handovers in this shift.";
  overview.tables = {machines, handovers};

  // A section without a single table falls back on its own empty_text, one level above the empty
  // table.
  Section faults;
  faults.heading = "Fault stops";
  faults.empty_text = "No fault stops in this window.";

  doc.sections = {overview, faults};
  return doc;
}

// Builds on small_document and puts one long table into its last section. Row numbers start at 1
// and each stop begins a minute after the one before, so a test can name the last row it expects,
// such as "Stop row 600" for 600 rows.
ReportDocument detail_document(std::size_t rows) {
  ReportDocument doc = small_document();
  Table stops;
  stops.title = "Every stop";
  // Differs from the title on purpose of the lookup: the workbook tests find the tab by "Stops",
  // not by "Every stop".
  stops.sheet_name = "Stops";
  stops.detail = true;
  stops.columns = {"Machine", "From", "Duration", "Reason"};
  for (std::size_t i = 0; i < rows; ++i)
    stops.rows.push_back(
        {Cell::of_text("Stop row " + std::to_string(i + 1)),
         Cell::time(kDayMs0 + static_cast<std::int64_t>(i) * 60000),
         Cell::duration_s(120), Cell::of_text("No Worker")});
  // The table goes into "Fault stops", the last section, so in the PDF nothing but this table
  // fills the later pages, and in the workbook its sheets come after Summary, Machines and
  // Handovers.
  doc.sections.back().tables = {stops};
  return doc;
}

// The search resumes one character after each hit, so overlapping matches count separately: "aa"
// occurs twice in "aaa".
std::size_t occurrences(const std::string &hay, const std::string &needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos;
       at = hay.find(needle, at + 1))
    ++n;
  return n;
}

TEST(ReportText, CellsReadAsOnPaper) {
  struct Case {
    Cell cell;
    std::string text;
  };
  // The edge cases are the ones to keep when formatting changes. Rounding comes before the unit is
  // chosen, so 59.6 seconds becomes "1m" and not "60s", and -0.04 at one decimal loses its minus
  // sign. Clock times drop the seconds, so 23:59:59 stays 11:59 PM. A time before 1970 must still
  // land on the previous day. Negative durations, NaN, empty text and missing cells all read as a
  // dash.
  const Case cases[] = {
      {Cell::count(12345), "12,345"},
      {Cell::count(999), "999"},
      {Cell::count(-1234567), "-1,234,567"},
      {Cell::number(1234.56, 1), "1,234.6"},
      {Cell::number(-0.04, 1), "0.0"},
      {Cell::percent(87.26, 1), "87.3%"},
      {Cell::duration_s(3900), "1h 05m"},
      {Cell::duration_s(720), "12m"},
      {Cell::duration_s(40), "40s"},
      {Cell::duration_s(59.6), "1m"},
      {Cell::duration_s(3600 * 1000), "1,000h 00m"},
      {Cell::duration_s(-5), "\u2014"},
      {Cell::time(kDayMs0), "2026-12-14 12:00 AM"},
      {Cell::time(kDayMs0 + 12 * kHourMs), "2026-12-14 12:00 PM"},
      {Cell::time(kDayMs0 + 23 * kHourMs + 59 * 60000 + 59000),
       "2026-12-14 11:59 PM"},
      {Cell::time(-60000), "1969-12-31 11:59 PM"},
      {Cell::missing(), "\u2014"},
      {Cell::of_text(""), "\u2014"},
      {Cell::number(std::nan(""), 1), "\u2014"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(cell_text(c.cell), c.text);
}

TEST(PdfWriter, TextIsRealAndReadsBack) {
  PdfRead pdf = read_pdf(write_pdf(small_document(), true));
  // The page count is fixed because "Page 1 of 1" is among the strings searched for below; the
  // small document has to fit on one page.
  ASSERT_EQ(pdf.pages.size(), 1u);
  std::string text = pdf.all();
  for (const std::string want :
       {"ZUVO", "Overall Report", "Riverside Knits", "A Shift",
        "Generated 2026-12-14 3:05 PM", "Knitter 7", kDevanagariName,
        kTamilName, "12,345", "1,234,567", "87.3%", "1h 05m", "9:30 AM",
        "1:00 PM", "\u2014", "No handovers in this shift.",
        "No fault stops in this window.", "Asia/Kolkata", "Page 1 of 1"})
    EXPECT_NE(text.find(want), std::string::npos) << "missing: " << want << "\n"
                                                  << text;
}

// The PDF's streams, inflated where they are compressed.
std::string inflated_streams(const std::string &bytes) {
  std::string out;
  for (std::size_t at = bytes.find("stream\n"); at != std::string::npos;
       at = bytes.find("stream\n", at + 1)) {
    // Seven is the length of "stream\n", so the data starts right after the newline.
    std::size_t from = at + 7;
    std::size_t to = bytes.find("endstream", from);
    if (to == std::string::npos)
      break;
    GZlibDecompressor *zlib =
        g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB);
    // One call converts into this buffer, so at most 1 MiB of output is kept from a stream.
    std::vector<char> buffer(1 << 20);
    gsize read = 0, written = 0;
    GConverterResult result = g_converter_convert(
        G_CONVERTER(zlib), bytes.data() + from, to - from, buffer.data(),
        buffer.size(), G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
    // Data that zlib rejects adds nothing to the result, and the loop carries on.
    if (result != G_CONVERTER_ERROR)
      out.append(buffer.data(), written);
    g_object_unref(zlib);
    at = to;
  }
  return out;
}

// A ligature glyph ("tt", "ffi", "fl") carries its letters only in an
// ActualText span, which PDF.js's text layer and others skip: "Knitting" would
// search and copy as "Kniing". Each Latin letter keeps a glyph of its own.
TEST(PdfWriter, LettersUnderLigaturesKeepTheirOwnGlyphs) {
  // Every string here is Latin and holds pairs a font may join: "ffi" in Efficiency, "tt" in
  // Knitting, "ffl" in Offline. With no Devanagari or Tamil text in the document, a single
  // ActualText span anywhere is enough to fail the test.
  ReportDocument doc;
  doc.title = "Efficiency Report";
  doc.factory_name = "Northfield Knitting Mills";
  doc.scope_line = "Offline stuff";
  doc.generated_local_ms = kDayMs0;
  doc.zone_label = "Asia/Kolkata";
  Section section;
  section.heading = "Affiliates";
  section.facts = {{"Office traffic", Cell::of_text("Afflicted")}};
  doc.sections = {section};

  std::string bytes = write_pdf(doc, false);
  std::string text = read_pdf(bytes).all();
  for (const std::string want :
       {"Efficiency Report", "Northfield Knitting Mills", "Offline stuff",
        "Affiliates", "Office traffic", "Afflicted"})
    EXPECT_NE(text.find(want), std::string::npos) << "missing: " << want << "\n"
                                                  << text;
  std::string streams = inflated_streams(bytes);
  // Guards the count below: if no page content had been inflated, zero spans would be found for
  // the wrong reason. BT is the PDF operator that begins a text object.
  EXPECT_NE(streams.find("BT"), std::string::npos) << "no text drawn";
  EXPECT_EQ(occurrences(streams, "/ActualText"), 0u);
}

TEST(PdfWriter, EveryFontIsEmbeddedAndShipped) {
  ReportDocument doc = small_document();
  // No shipped face has this character: the system's fonts would.
  doc.sections[0].tables[0].rows[0][0] = Cell::of_text("Knitter \u673a");
  PdfRead pdf = read_pdf(write_pdf(doc, true));
  // An empty font list would skip the loop, and its checks with it, so the test stops here in that
  // case.
  ASSERT_FALSE(pdf.fonts.empty());
  std::vector<std::string> families;
  // Names are matched by substring because an embedded subset carries a prefix before the family
  // name, and a style may follow it. A family may be collected more than once; the last loop asks
  // only that each of the four was seen, which works because the document holds text in all three
  // scripts.
  for (const auto &font : pdf.fonts) {
    EXPECT_TRUE(font.embedded) << font.name;
    EXPECT_TRUE(font.file.empty()) << font.name << " came from " << font.file;
    bool shipped = false;
    for (const char *f :
         {"Manrope", "JetBrainsMono", "NotoSansDevanagari", "NotoSansTamil"})
      if (font.name.find(f) != std::string::npos) {
        shipped = true;
        families.emplace_back(f);
      }
    EXPECT_TRUE(shipped) << font.name << " is not one of the shipped fonts";
  }
  for (const char *f :
       {"Manrope", "JetBrainsMono", "NotoSansDevanagari", "NotoSansTamil"})
    EXPECT_NE(std::find(families.begin(), families.end(), f), families.end())
        << f;
}

TEST(PdfWriter, DetailTableStopsAtTheLimitAndRepeatsItsHeader) {
  // The literals below assume a limit of 2000: of 2500 rows, row 2000 is the last one printed, row
  // 2001 is absent, and the note counts the other 500.
  const std::size_t rows = kPdfDetailRowLimit + 500;
  PdfRead with_copy = read_pdf(write_pdf(detail_document(rows), true));
  std::string text = with_copy.all();
  EXPECT_NE(text.find("\u2026 and 500 more rows in the Excel copy."),
            std::string::npos);
  EXPECT_NE(text.find("Stop row 2000"), std::string::npos);
  EXPECT_EQ(text.find("Stop row 2001"), std::string::npos);

  std::size_t pages = with_copy.pages.size();
  // Without several pages the loop over the continuation pages would have little or nothing to
  // check.
  ASSERT_GT(pages, 10u);
  std::string last =
      "Page " + std::to_string(pages) + " of " + std::to_string(pages);
  EXPECT_NE(with_copy.pages.front().find("Page 1 of " + std::to_string(pages)),
            std::string::npos);
  EXPECT_NE(with_copy.pages.back().find(last), std::string::npos);
  // Every page after the first one of the table opens with the header row
  // again.
  for (std::size_t p = 1; p < pages; ++p) {
    // Exactly one match shows that the header is repeated and not doubled. "Reason" serves as the
    // marker since it is a column name and no row contains it.
    EXPECT_EQ(occurrences(with_copy.pages[p], "Reason"), 1u)
        << "page " << p + 1;
    EXPECT_NE(with_copy.pages[p].find("Overall Report"), std::string::npos)
        << "page " << p + 1;
  }

  // The second argument of write_pdf tells it whether an Excel copy goes along. Without one the
  // note still counts the missing rows but must not point to a copy.
  std::string without = read_pdf(write_pdf(detail_document(rows), false)).all();
  EXPECT_NE(without.find("\u2026 and 500 more rows."), std::string::npos);
  EXPECT_EQ(without.find("Excel copy"), std::string::npos);

  // Exactly at the limit nothing is cut, so the note must not appear. This catches an off-by-one
  // that the 2500-row case would miss.
  std::string whole =
      read_pdf(write_pdf(detail_document(kPdfDetailRowLimit), true)).all();
  EXPECT_NE(whole.find("Stop row 2000"), std::string::npos);
  EXPECT_EQ(whole.find("more rows"), std::string::npos);
}

TEST(PdfWriter, HeadingsStayWithWhatFollowsThem) {
  // Around the length that fills the first page, whatever the break, a
  // heading never ends a page without its first table.
  for (std::size_t rows = 20; rows <= 36; ++rows) {
    ReportDocument doc = detail_document(rows);
    Section next;
    next.heading = "Second section";
    Table t;
    t.title = "Second table";
    t.columns = {"Machine"};
    t.rows = {{Cell::of_text("Last machine")}};
    next.tables = {t};
    // Keeps the fault section with its long table and drops the fleet section, so the row count
    // alone decides where the second heading falls. The braced list copies the sections before the
    // assignment replaces the old ones, so reading back() here is fine.
    doc.sections = {doc.sections.back(), next};
    PdfRead pdf = read_pdf(write_pdf(doc, true));
    for (const std::string &page : pdf.pages) {
      // Both sides are booleans: a page has the heading and the table's row, or neither. A heading
      // stranded at the foot of a page gives true against false there, and the reverse on the next
      // page.
      EXPECT_EQ(page.find("Second section") != std::string::npos,
                page.find("Last machine") != std::string::npos)
          << rows << " rows:\n"
          << page;
      // "Stop row 1" also matches rows 10 to 19, so the check expects those rows on the heading's
      // page too.
      EXPECT_EQ(page.find("Fault stops") != std::string::npos,
                page.find("Stop row 1") != std::string::npos)
          << rows << " rows:\n"
          << page;
    }
  }
}

TEST(PdfWriter, TwoBuildsAtOnceGiveTheSameText) {
  auto build = [] {
    return read_pdf(write_pdf(detail_document(600), true)).all();
  };
  // The async policy puts each build on a thread of its own. The default policy may defer the work
  // until get(), and the two builds would then run one after the other.
  auto a = std::async(std::launch::async, build);
  auto b = std::async(std::launch::async, build);
  std::string first = a.get();
  // Two empty results would be equal as well, so one of them is first shown to reach its last row.
  EXPECT_NE(first.find("Stop row 600"), std::string::npos);
  EXPECT_EQ(first, b.get());
}

TEST(PdfWriter, RefusesToDrawWithoutTheShippedFonts) {
  // The fonts folder is a setting shared by the whole process, so the original is remembered and
  // put back before the final check and for the tests that run afterwards. EXPECT_THROW does not
  // end the test when it fails, so the restoring lines still run. The process id in the folder
  // name keeps parallel test processes apart.
  fs::path shipped = report_fonts_folder();
  fs::path empty =
      fs::temp_directory_path() / ("zuvo-no-fonts-" + std::to_string(getpid()));
  fs::create_directories(empty);
  set_report_fonts_folder(empty);
  EXPECT_THROW(write_pdf(small_document(), false), std::runtime_error);
  set_report_fonts_folder(shipped);
  fs::remove_all(empty);
  EXPECT_NO_THROW(write_pdf(small_document(), false));
}

// Unpacks one part of a ZIP archive with the system's unzip.
std::string zip_part(const fs::path &zip, const std::string &part) {
  // With -p, unzip writes the part's bytes alone to standard output. The single quotes hold only
  // while neither the path nor the part name contains a quote itself.
  std::string command =
      std::string(LC_UNZIP) + " -p '" + zip.string() + "' '" + part + "'";
  FILE *pipe = popen(command.c_str(), "r");
  std::string out;
  // A failed start gives an empty string, as does a part the archive lacks, so a search for
  // expected text in it fails.
  if (!pipe)
    return out;
  char buf[65536];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
    out.append(buf, n);
  pclose(pipe);
  return out;
}

// Each test runs with TMPDIR pointing at an empty folder, which lets scratch_left tell whether
// write_xlsx left a file there. The workbook itself is saved one level higher, so saving never
// disturbs that check.
class XlsxWriter : public ::testing::Test {
protected:
  void SetUp() override {
    // A temp folder of the test's own shows that the writer leaves nothing
    // behind.
    scratch_ = fs::temp_directory_path() /
               ("zuvo-xlsx-test-" + std::to_string(getpid()));
    fs::create_directories(scratch_ / "tmp");
    const char *old = std::getenv("TMPDIR");
    // An empty string stands for "was not set", and TearDown then unsets the variable instead of
    // setting it to nothing.
    old_tmpdir_ = old ? old : "";
    setenv("TMPDIR", (scratch_ / "tmp").c_str(), 1);
  }
  // TMPDIR is restored first, so nothing that runs later is directed to the folder removed here.
  void TearDown() override {
    if (old_tmpdir_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    fs::remove_all(scratch_);
  }
  // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before unzip opens the file. Each call overwrites the same out.xlsx, so read what you need
  // from one workbook before saving the next.
  fs::path save(const std::string &bytes) {
    fs::path file = scratch_ / "out.xlsx";
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  bool scratch_left() { return !fs::is_empty(scratch_ / "tmp"); }

  fs::path scratch_;
  std::string old_tmpdir_;
};

TEST_F(XlsxWriter, SummaryThenOneSheetPerTableWithRealValues) {
  ReportDocument doc = small_document();
  // Two tables with the same overlong title and no sheet_name of their own, so the tab names have
  // to be both shortened and told apart.
  Table long_name;
  long_name.title = "Set value changes per machine and per roll: every one";
  long_name.columns = {"Machine"};
  Table clash = long_name;
  doc.sections[1].tables = {long_name, clash};

  std::string bytes = write_xlsx(doc);
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 2), "PK");
  EXPECT_FALSE(scratch_left());
  fs::path file = save(bytes);

  std::string workbook = zip_part(file, "xl/workbook.xml");
  std::size_t summary = workbook.find("name=\"Summary\"");
  std::size_t machines = workbook.find("name=\"Machines\"");
  // Both positions must be real before they are compared: npos is the largest size_t, so a missing
  // Machines sheet would pass the order check.
  ASSERT_NE(summary, std::string::npos) << workbook;
  ASSERT_NE(machines, std::string::npos) << workbook;
  EXPECT_LT(summary, machines);
  EXPECT_NE(workbook.find("name=\"Handovers\""), std::string::npos);
  // 31 characters at most, and unique.
  EXPECT_NE(workbook.find("name=\"Set value changes per machine a\""),
            std::string::npos)
      << workbook;
  // The suffix counts towards the 31 characters, so the title is cut to 27 to leave room for "
  // (2)".
  EXPECT_NE(workbook.find("name=\"Set value changes per machi (2)\""),
            std::string::npos)
      << workbook;

  std::string sheet = zip_part(file, "xl/worksheets/sheet2.xml");
  // The cell stores the plain number; the thousands separator belongs to the number format checked
  // in the styles part.
  EXPECT_NE(sheet.find("<v>12345</v>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("ySplit=\"1\""), std::string::npos)
      << "frozen header row";
  EXPECT_NE(sheet.find("<autoFilter ref=\"A1:E4\""), std::string::npos)
      << sheet;
  EXPECT_NE(sheet.find(kDevanagariName), std::string::npos);
  // 9:30 AM on 2026-12-14 as a spreadsheet date-time.
  EXPECT_NE(sheet.find("<v>46370.395833"), std::string::npos) << sheet;

  EXPECT_NE(zip_part(file, "xl/worksheets/sheet3.xml")
                .find("No handovers in this shift."),
            std::string::npos);
  EXPECT_NE(zip_part(file, "docProps/core.xml")
                .find("<dc:title>Overall Report</dc:title>"),
            std::string::npos);

  std::string styles = zip_part(file, "xl/styles.xml");
  EXPECT_NE(styles.find("yyyy-mm-dd h:mm AM/PM"), std::string::npos);
  EXPECT_NE(styles.find("#,##0"), std::string::npos);
}

TEST_F(XlsxWriter, BigSheetKeepsEveryRow) {
  // The same 2500 rows that the PDF cuts short must all be in the workbook: the header plus 2500
  // rows end the filter range at D2501.
  const std::size_t rows = kPdfDetailRowLimit + 500;
  fs::path file = save(write_xlsx(detail_document(rows)));
  EXPECT_FALSE(scratch_left());
  std::string workbook = zip_part(file, "xl/workbook.xml");
  EXPECT_NE(workbook.find("name=\"Stops\""), std::string::npos) << workbook;
  std::string sheet = zip_part(file, "xl/worksheets/sheet4.xml");
  EXPECT_NE(sheet.find("Stop row 2500"), std::string::npos);
  EXPECT_NE(sheet.find("<autoFilter ref=\"A1:D2501\""), std::string::npos);
}

TEST_F(XlsxWriter, ATablePastTheSheetLimitGoesOnInNumberedSheets) {
  // Sheets of five rows: the header and four stops each.
  struct Case {
    std::size_t rows;
    std::vector<std::string> filters; // one sheet each
  };
  // Four rows exactly fill one sheet, the fifth opens a second, and ten split into 4, 4 and 2. The
  // filter ranges count the header, so those last two rows end at D3.
  const std::vector<Case> cases = {
      {4, {"A1:D5"}},
      {5, {"A1:D5", "A1:D2"}},
      {10, {"A1:D5", "A1:D5", "A1:D3"}},
  };
  for (const auto &c : cases) {
    fs::path file = save(write_xlsx(detail_document(c.rows), 5));
    const std::string workbook = zip_part(file, "xl/workbook.xml");
    // Runs on across the sheets of one case, so the numbering must continue where the previous
    // sheet ended.
    std::size_t row = 0;
    for (std::size_t i = 0; i < c.filters.size(); ++i) {
      const std::string name =
          i == 0 ? "Stops" : "Stops (" + std::to_string(i + 1) + ")";
      EXPECT_NE(workbook.find("name=\"" + name + "\""), std::string::npos)
          << c.rows << " rows: " << workbook;
      // Summary, Machines and Handovers come first.
      const std::string sheet = zip_part(
          file, "xl/worksheets/sheet" + std::to_string(4 + i) + ".xml");
      EXPECT_NE(sheet.find("<autoFilter ref=\"" + c.filters[i] + "\""),
                std::string::npos)
          << c.rows << " rows, " << name << ": " << sheet;
      EXPECT_NE(sheet.find("ySplit=\"1\""), std::string::npos);
      EXPECT_NE(sheet.find("Machine"), std::string::npos) << "its header";
      // The digits after "A1:D" give the sheet's last row, and one less is its number of stops:
      // "A1:D3" means two. The angle brackets around the text keep "Stop row 1" from matching
      // "Stop row 10".
      for (std::size_t n = std::stoul(c.filters[i].substr(4)) - 1; n > 0; --n)
        EXPECT_NE(sheet.find(">Stop row " + std::to_string(++row) + "<"),
                  std::string::npos)
            << c.rows << " rows, " << name << ", row " << row;
    }
    EXPECT_EQ(row, c.rows) << "every row once";
    // With three sheets expected, the last is "Stops (3)", so a tab named "Stops (4)" would be one
    // too many.
    EXPECT_EQ(workbook.find("name=\"Stops (" +
                            std::to_string(c.filters.size() + 1) + ")\""),
              std::string::npos)
        << c.rows << " rows: no sheet more";
  }
  EXPECT_FALSE(scratch_left());
}

} // namespace
} // namespace lc::reports
