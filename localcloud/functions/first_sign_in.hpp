#pragma once
// Setup codes for the first sign-in (hand-over of a new account, or recovery):
// codes of 8 characters from "23456789HKMRWXY", single use, valid for 7 days;
// only a keyed hash is kept.
#include <cstdint>
#include <optional>
#include <string>

#include "server/services.hpp"

namespace lc::functions {

inline constexpr std::string_view kSetupCodeAlphabet = "23456789HKMRWXY";
inline constexpr std::int64_t kSetupCodeTtlMs = 7LL * 24 * 60 * 60 * 1000;

// Issues a new setup code for the account with that e-mail (created without a
// password when missing); kind is "handover" or "recovery". Answers the code.
std::string issue_setup_code(server::Services &s, const std::string &email,
                             const std::string &display_name,
                             const std::string &kind);
// Until when the account's last setup code can still be used (unfinished and
// unexpired).
std::optional<std::int64_t> setup_code_active_until(server::Services &s,
                                                    const std::string &email);

} // namespace lc::functions
