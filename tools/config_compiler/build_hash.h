// Hashes for the content-security policy, computed at build time.
#pragma once

#include <string>
#include <string_view>

namespace zuvo::build {

// Standard Base64 of the SHA-256 of `data` (44 characters).
std::string sha256_base64(std::string_view data);
// Standard base64, padded.
std::string base64(std::string_view data);

}  // namespace zuvo::build
