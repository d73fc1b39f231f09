#pragma once

#include <cstdint>
#include <string>

namespace zuvo::report_files {

// Nanoseconds since the epoch and a process-wide counter, both in lower-case hexadecimal,
// joined by a hyphen. The counter keeps ids distinct when the clock stands still.
std::string format_id(std::uint64_t nanos_since_epoch, std::uint64_t counter);

// Draws the next session id, receipt token or temporary-file id (`NEXT_ID`).
std::string draw_id();

}  // namespace zuvo::report_files
