#pragma once
// Codes of six digits sent by e-mail to prove an address: one live code per
// purpose and subject, kept only as a keyed hash, with an expiry, a number of
// tries and a gap before the next one may be sent. Issuing and checking each
// run inside one store transaction, so parallel guesses cannot share a try.
#include <cstdint>
#include <string>
#include <string_view>

#include "server/services.hpp"

namespace lc::functions {

struct CodePolicy {
  std::string_view purpose;
  std::int64_t ttl_ms = 0;
  int tries = 0;
  std::int64_t resend_gap_ms = 0;
  // At most this many codes per window (0: no such limit).
  int codes_per_window = 0;
  std::int64_t window_ms = 0;
};

struct CodeIssue {
  // Empty when throttled.
  std::string code;
  std::int64_t retry_after_ms = 0;
  bool throttled() const { return code.empty(); }
};

// A new code for the subject (ending its earlier one), or when it may be sent.
CodeIssue issue_code(server::Services &s, const CodePolicy &policy,
                     const std::string &subject);

enum class CodeVerdict { Right, Wrong, Expired };
struct CodeCheck {
  CodeVerdict verdict = CodeVerdict::Expired;
  int tries_left = 0; // after a wrong code
};

// A right code is used up; a wrong one costs a try; a code out of time or of
// tries (or none) is expired.
CodeCheck verify_code(server::Services &s, const CodePolicy &policy,
                      const std::string &subject, const std::string &code);

// Forgets the subject's code and its sendings, so the next one may go at once.
void withdraw_code(server::Services &s, const CodePolicy &policy,
                   const std::string &subject);

// How long until another code may be sent to the subject (0: now).
std::int64_t resend_wait_ms(server::Services &s, const CodePolicy &policy,
                            const std::string &subject);

// The stored form of a secret: an HMAC under the data folder's key, bound to
// what the secret is for.
std::string keyed_hash(const server::Services &s, std::string_view what,
                       std::string_view secret);

// A random code of six decimal digits.
std::string six_digit_code();

} // namespace lc::functions
