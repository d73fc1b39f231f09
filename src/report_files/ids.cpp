/*
 * Makes process-wide ids from the clock and an atomic counter, so threads can draw them without a
 * lock.
 */
#include "ids.hpp"

#include <atomic>
#include <chrono>
#include <charconv>

namespace zuvo::report_files {

namespace {
std::atomic<std::uint64_t> NEXT_ID{1};

std::uint64_t nanos_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}
}  // namespace

std::string format_id(std::uint64_t nanos_since_epoch, std::uint64_t counter) {
  // Room for two 64-bit numbers of up to 16 hexadecimal digits and the hyphen; 255 and 10 give
  // "ff-a".
  char text[2 * 16 + 2];
  char* end = std::to_chars(text, text + 16, nanos_since_epoch, 16).ptr;
  *end++ = '-';
  end = std::to_chars(end, end + 16, counter, 16).ptr;
  return std::string(text, end);
}

std::string draw_id() { return format_id(nanos_now(), NEXT_ID.fetch_add(1)); }

}  // namespace zuvo::report_files
