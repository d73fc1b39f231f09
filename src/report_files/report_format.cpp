/*
 * Knows the two report formats: their wire names, file endings and first bytes, and the size a
 * report may have. It also turns the page's suggested name into a file name by stripping endings,
 * replacing characters and adding the ending of the format in use.
 */
#include "report_format.hpp"

#include <algorithm>
#include <array>

#include "refusal.hpp"
#include "text.hpp"

namespace zuvo::report_files {

namespace {

constexpr std::size_t kProposedNameLimit = 120;

char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + 32 : c; }

// Folds only `text`, so `ending` must be given in lower case.
bool ends_with_folded(std::u32string_view text, std::u32string_view ending) {
  if (text.size() < ending.size()) return false;
  const auto tail = text.substr(text.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(),
                    [](char32_t a, char32_t b) { return ascii_lower(a) == b; });
}

// The result is a view into `text`, so the string behind it must outlive the result.
std::u32string_view trim(std::u32string_view text, bool also_dots) {
  auto strip = [also_dots](char32_t c) { return is_white_space(c) || (also_dots && c == U'.'); };
  while (!text.empty() && strip(text.front())) text.remove_prefix(1);
  while (!text.empty() && strip(text.back())) text.remove_suffix(1);
  return text;
}

// Only the part before the first dot counts: "com1.backup" is reserved, "COM10" and "COM0" are
// not.
bool is_reserved_device_name(std::u32string_view name) {
  std::string head;
  for (char32_t c : name.substr(0, name.find(U'.'))) {
    if (c > 0x7F) return false;
    head += static_cast<char>(c >= U'a' && c <= U'z' ? c - 32 : c);
  }
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), head) != kPlain.end()) return true;
  return head.size() == 4 && (head.starts_with("COM") || head.starts_with("LPT")) &&
         head[3] >= '1' && head[3] <= '9';
}

bool is_replaced_in_names(char32_t c) {
  return std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos;
}

}  // namespace

std::optional<Format> parse_format(std::string_view wire) {
  if (wire == "pdf") return Format::pdf;
  if (wire == "xlsx") return Format::xlsx;
  return std::nullopt;
}

std::string_view extension(Format format) { return format == Format::pdf ? "pdf" : "xlsx"; }

std::string_view upper_name(Format format) { return format == Format::pdf ? "PDF" : "XLSX"; }

bool signature(std::span<const std::uint8_t> first, Format format) {
  static constexpr std::array<std::uint8_t, 5> kPdf = {'%', 'P', 'D', 'F', '-'};
  static constexpr std::array<std::uint8_t, 4> kZip = {0x50, 0x4B, 0x03, 0x04};
  const auto matches = [&](const auto& sig) {
    return first.size() >= sig.size() && std::equal(sig.begin(), sig.end(), first.begin());
  };
  return format == Format::pdf ? matches(kPdf) : matches(kZip);
}

void check_report_bytes(std::span<const std::uint8_t> bytes, Format format) {
  // Both limits are themselves accepted: a size of 8 passes, 7 does not.
  if (bytes.size() < kMinReportBytes || bytes.size() > kMaxReportBytes || !signature(bytes, format)) {
    throw Refusal(kInvalidReportSentence);
  }
}

std::string suggested_name(std::string_view suggested, Format format) {
  const std::u32string all = decode_text(suggested);
  std::u32string_view text = trim(all, false);
  // Loops so that stacked endings go too: "Q1.xlsx.PDF" becomes "Q1".
  while (true) {
    if (ends_with_folded(text, U".pdf")) {
      text.remove_suffix(4);
    } else if (ends_with_folded(text, U".xlsx")) {
      text.remove_suffix(5);
    } else {
      break;
    }
  }

  std::u32string kept;
  for (char32_t c : text) {
    // Counts decoded characters, not bytes, before the ending or a prefix is added; skipped
    // control characters use up none of the limit.
    if (kept.size() == kProposedNameLimit) break;
    if (is_control(c)) continue;
    kept += is_replaced_in_names(c) ? U'-' : c;
  }

  // Trims again, because removing an ending or cutting at the limit can leave blanks or dots at
  // the edges. A suggestion of just ".pdf" ends up empty and takes the default.
  std::u32string name(trim(kept, true));
  if (name.empty()) name = U"ZUVO-report";
  if (is_reserved_device_name(name)) name = U"ZUVO-" + name;
  return encode_text(name) + "." + std::string(extension(format));
}

}  // namespace zuvo::report_files
