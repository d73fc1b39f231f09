#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zuvo::report_files {

enum class Format { pdf, xlsx };

inline constexpr std::size_t kMinReportBytes = 8;
inline constexpr std::size_t kMaxReportBytes = 134'217'728;  // 128 MiB

std::optional<Format> parse_format(std::string_view wire);
std::string_view extension(Format format);
// "PDF" or "XLSX": the Save As title and filter name.
std::string_view upper_name(Format format);

// Whether the first bytes carry the format's signature ("%PDF-", or the ZIP local header).
bool signature(std::span<const std::uint8_t> first, Format format);

// Refuses bytes of the wrong size or without the format's signature, before any panel opens.
void check_report_bytes(std::span<const std::uint8_t> bytes, Format format);

// The file name proposed in the Save As panel for the page's suggestion.
std::string suggested_name(std::string_view suggested, Format format);

}  // namespace zuvo::report_files
