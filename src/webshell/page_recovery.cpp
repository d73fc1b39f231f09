/*
 * Chooses between reloading and asking after a web process ends, and recognises software GL
 * drivers by name.
 */
#include "page_recovery.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace zuvo::webshell {

PageRecoveryStep PageRecovery::on_terminated(Clock::time_point at) {
  const bool again_soon = last_ && at - *last_ < kAskWithin;
  // Stored even when the answer is ask, so ends at 0, 50 and 100 seconds give reload, ask, ask; a
  // gap of exactly 60 reloads.
  last_ = at;
  return again_soon ? PageRecoveryStep::ask : PageRecoveryStep::reload;
}

bool is_software_renderer(std::string_view gl_renderer) {
  std::string lower(gl_renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  constexpr std::array<std::string_view, 5> kSoftware{"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                                      "swiftshader"};
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

}  // namespace zuvo::webshell
