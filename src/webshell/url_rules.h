// Rules for addresses the page hands to the system.
#pragma once

#include <string>
#include <string_view>

namespace zuvo::webshell {

// One address without blanks or control characters: the form a browser would
// not read differently from how a pattern reads it.
bool is_single_address(std::string_view url);

// An https address with a host, for the system browser (new-window requests).
bool is_https_address(std::string_view url);

// The opener's pattern for the passkey page of a local cloud at `origin` (a
// plain http:// loopback origin): the host "localhost" on the origin's port,
// because browsers treat it as a secure context and a relying party may name it.
std::string local_passkey_page_pattern(std::string_view origin);
bool is_local_passkey_page_pattern(std::string_view pattern);

}  // namespace zuvo::webshell
