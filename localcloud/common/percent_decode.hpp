#pragma once

#include <string>
#include <string_view>

namespace lc {

// %XX decoded; a '%' not followed by two hex digits stays as it is. Forms also
// decode '+'.
std::string percent_decode(std::string_view text, bool plus_is_space);

} // namespace lc
