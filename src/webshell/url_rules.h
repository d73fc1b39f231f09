// Rules for addresses the page hands to the system.
#pragma once

#include <string_view>

namespace zuvo::webshell {

// One address without blanks or control characters: the form a browser would
// not read differently from how a pattern reads it.
bool is_single_address(std::string_view url);

// An https address with a host, for the system browser (new-window requests).
bool is_https_address(std::string_view url);

}  // namespace zuvo::webshell
