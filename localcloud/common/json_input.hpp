#pragma once
// The one way outside text becomes JSON in the local cloud. Copying, dumping
// and comparing a value recurse once per level, so a value nested deeper than
// any real request needs is refused while it is parsed, before it can exhaust
// a thread's stack.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lc {

// Document values nest maps three levels a step and allow 20 steps; realtime
// values allow 32 levels. 256 is ample for both and far from a stack's end.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Answers a discarded value (is_discarded()) for text that is not JSON or that
// nests deeper than max_depth.
nlohmann::json parse_json(std::string_view text,
                          std::size_t max_depth = kMaxJsonDepth);

// Whether a value built in memory nests no deeper than parse_json allows, so
// that it can be copied and read back. Descends at most max_depth levels.
bool nests_within(const nlohmann::json &value,
                  std::size_t max_depth = kMaxJsonDepth);

} // namespace lc
