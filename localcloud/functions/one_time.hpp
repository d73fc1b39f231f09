#pragma once
// Single-use secrets (reset links, verification links, codes): only a keyed
// hash of each secret is stored, each has an expiry, and redeeming marks it
// used.
#include <cstdint>
#include <optional>
#include <string>

#include "server/services.hpp"

namespace lc::functions {

struct OneTimeGrant {
  std::string uid;
  std::string detail; // what the secret was issued for (an e-mail address, ...)
};

// A new secret for the purpose; earlier unused secrets of the same purpose and
// uid end.
std::string issue_one_time(server::Services &s, const std::string &purpose,
                           const std::string &uid, std::int64_t ttl_ms,
                           const std::string &detail = {});
// The grant when the secret is known, unused and unexpired; it is used up by
// this call.
std::optional<OneTimeGrant> redeem_one_time(server::Services &s,
                                            const std::string &purpose,
                                            const std::string &secret);
// Like redeem_one_time, without using the secret up.
std::optional<OneTimeGrant> peek_one_time(server::Services &s,
                                          const std::string &purpose,
                                          const std::string &secret);

} // namespace lc::functions
