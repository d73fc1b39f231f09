/*
 * Fixes the rules for turning a page's suggested name into a file name, for accepting report bytes
 * and for reading format names. The name cases pair an input with its exact proposal, while the
 * byte cases sit on both sides of each size limit and mix up the two signatures. Refused bytes
 * must produce one fixed sentence, whichever check failed.
 */
#include "report_format.hpp"

#include <gtest/gtest.h>

#include "refusal.hpp"

namespace zuvo::report_files {
namespace {

TEST(SuggestedName, ProposalsFollowTheNamingRules) {
  struct Case {
    std::string suggested;
    Format format;
    std::string proposed;
  };
  // Outer blanks and report extensions of either kind and case are stripped repeatedly before the
  // wanted one is added: "  Shift A.pdf.PDF  " as xlsx gives "Shift A.xlsx". Windows device names
  // get a prefix, judged by the part before the first dot, so "com7.notes" is prefixed while
  // "COM0" and "CONSOLE" are not. A stem with nothing left falls back to "ZUVO-report".
  const Case cases[] = {
      {"  Shift A.pdf.PDF  ", Format::xlsx, "Shift A.xlsx"},
      {"aux.pdf", Format::pdf, "ZUVO-aux.pdf"},
      {"...", Format::pdf, "ZUVO-report.pdf"},
      {"a:b", Format::pdf, "a-b.pdf"},
      {"", Format::pdf, "ZUVO-report.pdf"},
      {"   ", Format::xlsx, "ZUVO-report.xlsx"},
      {"Report.XLSX.pdf", Format::pdf, "Report.pdf"},
      {"a\\b/c*d?e\"f<g>h|i", Format::pdf, "a-b-c-d-e-f-g-h-i.pdf"},
      {"tab\there\x7f", Format::pdf, "tabhere.pdf"},
      {".hidden.", Format::pdf, "hidden.pdf"},
      {"com7.notes", Format::pdf, "ZUVO-com7.notes.pdf"},
      {"LPT1", Format::xlsx, "ZUVO-LPT1.xlsx"},
      {"COM0", Format::pdf, "COM0.pdf"},
      {"CONSOLE", Format::pdf, "CONSOLE.pdf"},
      {"Schicht \xC3\x84", Format::pdf, "Schicht \xC3\x84.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(suggested_name(c.suggested, c.format), c.proposed) << c.suggested;
}

// In the last case 119 letters and two blanks precede the tail: the cut at 120 keeps one blank,
// and trimming then leaves 119 letters.
TEST(SuggestedName, StemIsCutAt120CharactersBeforeTrimming) {
  const std::string stem(200, 'x');
  EXPECT_EQ(suggested_name(stem, Format::pdf), std::string(120, 'x') + ".pdf");
  // Characters, not bytes: 130 two-byte letters keep 120 letters.
  std::string wide;
  // This makes 260 bytes; a cut at 120 bytes would keep just 60 letters.
  for (int i = 0; i < 130; ++i) wide += "\xC3\xA4";
  std::string kept;
  for (int i = 0; i < 120; ++i) kept += "\xC3\xA4";
  EXPECT_EQ(suggested_name(wide, Format::pdf), kept + ".pdf");
  // A blank at the cut is trimmed after cutting.
  EXPECT_EQ(suggested_name(std::string(119, 'y') + "  tail", Format::pdf), std::string(119, 'y') + ".pdf");
}

// Pads the text with blanks up to `size`; a smaller size, such as the default 0, leaves it whole
// and never shortens it.
std::vector<std::uint8_t> bytes_of(const std::string& text, std::size_t size = 0) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  if (size > bytes.size()) bytes.resize(size, ' ');
  return bytes;
}

TEST(ReportBytes, SizeAndSignatureLimits) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Format format;
    bool accepted;
  };
  // Eight bytes, the shortest length accepted below, so the spreadsheet case also tests the lower
  // limit.
  const std::vector<std::uint8_t> zip = {0x50, 0x4B, 0x03, 0x04, 0, 0, 0, 0};
  const Case cases[] = {
      {"7 bytes", bytes_of("%PDF-1."), Format::pdf, false},
      {"8 bytes", bytes_of("%PDF-1.7"), Format::pdf, true},
      {"largest", bytes_of("%PDF-1.7", kMaxReportBytes), Format::pdf, true},
      {"one byte over", bytes_of("%PDF-1.7", kMaxReportBytes + 1), Format::pdf, false},
      {"no hyphen", bytes_of("%PDF1.7 trailer"), Format::pdf, false},
      {"spreadsheet as pdf", zip, Format::pdf, false},
      {"spreadsheet", zip, Format::xlsx, true},
      {"pdf as spreadsheet", bytes_of("%PDF-1.7"), Format::xlsx, false},
  };
  for (const auto& c : cases) {
    if (c.accepted) {
      EXPECT_NO_THROW(check_report_bytes(c.bytes, c.format)) << c.what;
    } else {
      // Caught by hand so that the sentence can be compared; an exception of another type escapes
      // and fails the test.
      try {
        check_report_bytes(c.bytes, c.format);
        ADD_FAILURE() << c.what << " was accepted";
      } catch (const Refusal& refusal) {
        EXPECT_STREQ(refusal.what(), "The report file is invalid or exceeds the 128 MB local save limit.") << c.what;
      }
    }
  }
}

TEST(ReportFormat, WireNamesOnly) {
  EXPECT_EQ(parse_format("pdf"), Format::pdf);
  EXPECT_EQ(parse_format("xlsx"), Format::xlsx);
  EXPECT_EQ(parse_format("PDF"), std::nullopt);
  EXPECT_EQ(parse_format("csv"), std::nullopt);
}

}  // namespace
}  // namespace zuvo::report_files
