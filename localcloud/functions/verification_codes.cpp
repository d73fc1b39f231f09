/*
 * Issues, checks and withdraws short codes, with one row per purpose and subject that also
 * remembers when codes were sent. Issuing asks wait_ms whether the gap and the window allow
 * another code, then replaces the row; checking compares hashes and lowers tries_left in that same
 * row. A used or exhausted code leaves its row behind, so the sending limits outlive the code
 * until withdraw_code deletes it. The four entry points each create the table before touching it,
 * since any of them may run first.
 */
#include "functions/verification_codes.hpp"

#include <algorithm>

#include "common/crypto.hpp"
#include "store/store.hpp"

namespace lc::functions {

namespace {
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS verification_codes (
  purpose TEXT NOT NULL,
  subject TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires_at_ms INTEGER NOT NULL,
  tries_left INTEGER NOT NULL,
  sent_at_ms INTEGER NOT NULL,
  window_start_ms INTEGER NOT NULL,
  window_count INTEGER NOT NULL,
  PRIMARY KEY (purpose, subject)
);
)sql";

// Purpose and subject go into the hash, so the same digits give another hash in another row.
// Issuing and checking must both come through here, or a right code would not match.
std::string code_hash(const server::Services &s, const CodePolicy &policy,
                      const std::string &subject, const std::string &code) {
  return keyed_hash(s, "code:" + std::string(policy.purpose) + ":" + subject,
                    code);
}

struct Sending {
  std::int64_t sent_at_ms = 0, window_start_ms = 0;
  int window_count = 0;
};

// The wait before the next code, given the last sending (the window restarts
// once it has passed).
std::int64_t wait_ms(const CodePolicy &policy, Sending &last,
                     std::int64_t now) {
  // A window starts with a sending, not at fixed clock times. The restart changes only the
  // caller's copy; issue_code stores it with the new row, while resend_wait_ms drops it.
  if (now - last.window_start_ms >= policy.window_ms) {
    last.window_start_ms = now;
    last.window_count = 0;
  }
  // With a gap of 60000 ms and a code sent 20000 ms ago, the answer is 40000.
  if (now - last.sent_at_ms < policy.resend_gap_ms)
    return policy.resend_gap_ms - (now - last.sent_at_ms);
  // The window has not run out here, because the restart above would have set the count to 0, so
  // the wait returned is above zero.
  if (policy.codes_per_window > 0 &&
      last.window_count >= policy.codes_per_window)
    return policy.window_ms - (now - last.window_start_ms);
  return 0;
}

std::optional<Sending> last_sending(store::Database &db,
                                    const CodePolicy &policy,
                                    const std::string &subject) {
  auto st = db.prepare("SELECT sent_at_ms, window_start_ms, window_count FROM "
                       "verification_codes WHERE purpose = ? AND subject = ?");
  st.bind(1, policy.purpose).bind(2, subject);
  if (!st.step())
    return std::nullopt;
  return Sending{st.integer(0), st.integer(1), static_cast<int>(st.integer(2))};
}

void set_tries(store::Database &db, const CodePolicy &policy,
               const std::string &subject, int tries) {
  auto up = db.prepare("UPDATE verification_codes SET tries_left = ? WHERE "
                       "purpose = ? AND subject = ?");
  up.bind(1, tries).bind(2, policy.purpose).bind(3, subject);
  up.run();
}
} // namespace

CodeIssue issue_code(server::Services &s, const CodePolicy &policy,
                     const std::string &subject) {
  s.store.ensure_schema(kSchema);
  const std::int64_t now = s.clock.now_ms();
  return s.store.transact([&](store::Database &db) {
    // For a subject without a row: the window opens now and this code becomes its first.
    Sending sending{now, now, 0};
    if (auto last = last_sending(db, policy, subject)) {
      sending = *last;
      if (const auto wait = wait_ms(policy, sending, now); wait > 0)
        return CodeIssue{{}, wait};
    }
    CodeIssue issued{six_digit_code(), 0};
    // Replacing the whole row ends the earlier code, and its remaining tries go with it.
    auto up = db.prepare(
        "INSERT OR REPLACE INTO verification_codes(purpose, subject, "
        "code_hash, expires_at_ms, tries_left, sent_at_ms, window_start_ms, "
        "window_count) VALUES(?,?,?,?,?,?,?,?)");
    up.bind(1, policy.purpose)
        .bind(2, subject)
        .bind(3, code_hash(s, policy, subject, issued.code))
        .bind(4, now + policy.ttl_ms);
    up.bind(5, policy.tries)
        .bind(6, now)
        .bind(7, sending.window_start_ms)
        .bind(8, sending.window_count + 1);
    up.run();
    return issued;
  });
}

CodeCheck verify_code(server::Services &s, const CodePolicy &policy,
                      const std::string &subject, const std::string &code) {
  s.store.ensure_schema(kSchema);
  const std::int64_t now = s.clock.now_ms();
  return s.store.transact([&](store::Database &db) {
    auto st = db.prepare("SELECT code_hash, expires_at_ms, tries_left FROM "
                         "verification_codes WHERE purpose = ? AND "
                         "subject = ?");
    st.bind(1, policy.purpose).bind(2, subject);
    // A code is already expired at the very millisecond of expires_at_ms. An absent, exhausted or
    // outdated code gets the same answer and costs nothing.
    if (!st.step() || st.integer(2) <= 0 || st.integer(1) <= now)
      return CodeCheck{};
    if (crypto::equal(st.text(0), code_hash(s, policy, subject, code))) {
      // Zero tries marks the code as used, so a second check finds it expired. Deleting the row
      // instead would also forget the resend gap and the window count.
      set_tries(db, policy, subject, 0);
      return CodeCheck{CodeVerdict::Right, 0};
    }
    // With one try left, a wrong code answers Wrong with 0 left; the check after that answers
    // Expired.
    const int left = static_cast<int>(st.integer(2)) - 1;
    set_tries(db, policy, subject, left);
    return CodeCheck{CodeVerdict::Wrong, left};
  });
}

void withdraw_code(server::Services &s, const CodePolicy &policy,
                   const std::string &subject) {
  s.store.ensure_schema(kSchema);
  s.store.transact([&](store::Database &db) {
    auto del = db.prepare("DELETE FROM verification_codes WHERE purpose = ? "
                          "AND subject = ?");
    del.bind(1, policy.purpose).bind(2, subject);
    del.run();
  });
}

std::int64_t resend_wait_ms(server::Services &s, const CodePolicy &policy,
                            const std::string &subject) {
  s.store.ensure_schema(kSchema);
  const std::int64_t now = s.clock.now_ms();
  return s.store.read([&](store::Database &db) -> std::int64_t {
    auto last = last_sending(db, policy, subject);
    return last ? wait_ms(policy, *last, now) : 0;
  });
}

std::string keyed_hash(const server::Services &s, std::string_view what,
                       std::string_view secret) {
  // The message is what, a colon, then the secret. Changing this form or the key makes every
  // stored hash stop matching.
  std::string message(what);
  message += ':';
  message += secret;
  return crypto::base64url_encode(
      crypto::hmac_sha256(s.data.token_key(), message));
}

std::string six_digit_code() {
  const std::string b = crypto::random_bytes(4);
  std::uint32_t n = 0;
  for (unsigned char c : b)
    n = n * 256 + c;
  // The remainder has at most six digits, so the padding length cannot go below zero: 42 becomes
  // "000042".
  const std::string code = std::to_string(n % 1000000);
  return std::string(6 - code.size(), '0') + code;
}

} // namespace lc::functions
