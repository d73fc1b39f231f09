// accountSignIn: sign-in with a code sent by e-mail (code_start, code_verify)
// and the desktop's warm-up call. Passkeys and the phone hand-off are not
// offered here yet.
#include "auth/users.hpp"
#include "common/crypto.hpp"
#include "common/log.hpp"
#include "functions/account_parts.hpp"
#include "functions/mailbox.hpp"
#include "functions/one_time.hpp"
#include "functions/registry.hpp"
#include "store/store.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;
namespace http = server::http;

constexpr int kCodeMinutes = 10;
constexpr int kTriesPerCode = 5;
constexpr std::int64_t kResendGapMs = kSignInCodeResendS * 1000;
constexpr std::int64_t kWindowMs = 15 * 60 * 1000;
constexpr int kCodesPerWindow = 5;

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS sign_in_codes (
  email TEXT PRIMARY KEY,
  code_hash TEXT NOT NULL,
  expires_at_ms INTEGER NOT NULL,
  tries_left INTEGER NOT NULL,
  sent_at_ms INTEGER NOT NULL,
  window_start_ms INTEGER NOT NULL,
  window_count INTEGER NOT NULL
);
)sql";

std::string code_hash(server::Services &s, const std::string &email,
                      const std::string &code) {
  return crypto::hmac_sha256(s.data.token_key(),
                             "sign-in-code:" + email + ":" + code);
}

Reply too_many(std::int64_t wait_ms) {
  auto r = fail(status::too_many_requests,
                "Too many codes were asked for. Wait a little, then try again.",
                "too_many_tries");
  r.body["retry_after_s"] = std::max<std::int64_t>(1, (wait_ms + 999) / 1000);
  return r;
}

Reply code_start(Call &call) {
  const std::string email =
      auth::normalize_email(trimmed_text(call.input, "email"));
  if (email.find('@') == std::string::npos || email.size() > 254)
    return fail(status::bad_request, "Enter a valid email address.",
                "invalid-email");
  if (auto refused = send_sign_in_code(call.services, email))
    return *refused;
  return ok(
      {{"resend_in_s", kResendGapMs / 1000}, {"code_minutes", kCodeMinutes}});
}

Reply code_verify(Call &call) {
  auto &s = call.services;
  const std::string email =
      auth::normalize_email(trimmed_text(call.input, "email"));
  const std::string code = trimmed_text(call.input, "code");
  const std::int64_t now = s.clock.now_ms();
  enum class Outcome { none, expired, wrong, right } outcome = Outcome::none;
  int tries_left = 0;
  s.store.transact([&](store::Database &db) {
    auto st = db.prepare("SELECT code_hash, expires_at_ms, tries_left FROM "
                         "sign_in_codes WHERE email = ?");
    st.bind(1, email);
    if (!st.step() || st.integer(2) <= 0 || st.integer(1) <= now) {
      outcome = Outcome::expired;
      return;
    }
    const auto stored = crypto::base64url_decode(st.text(0)).value_or("");
    tries_left = static_cast<int>(st.integer(2)) - 1;
    outcome = crypto::equal(stored, code_hash(s, email, code)) ? Outcome::right
                                                               : Outcome::wrong;
    // A right code is used up; a wrong one costs a try.
    auto up =
        db.prepare("UPDATE sign_in_codes SET tries_left = ? WHERE email = ?");
    up.bind(1, outcome == Outcome::right ? 0 : tries_left).bind(2, email);
    up.run();
  });
  if (outcome == Outcome::expired)
    return fail(status::bad_request,
                "This code has expired. Ask for a new one.", "code_expired");
  const auto user = s.identity.users().by_email(email);
  if (outcome == Outcome::wrong || !user) {
    auto r = fail(
        status::bad_request,
        tries_left > 0
            ? "That code is not right. Check the latest e-mail and try again."
            : "That code is not right, and no tries are left. Ask for a new "
              "code.",
        "wrong_code");
    r.body["tries_left"] = std::max(0, tries_left);
    return r;
  }
  if (user->disabled)
    return fail(status::forbidden, "This account access has been suspended.",
                "user_disabled");
  // A code proves the address: the account's e-mail counts as verified from now
  // on.
  auto verified = *user;
  verified.email_verified = true;
  s.identity.users().save(verified);
  log::info("auth", "Signed in with an e-mail code.", {{"uid", user->uid}});
  return ok(
      {{"token", s.identity.issue_custom_token(user->uid, json::object())},
       {"email", user->email}});
}

Reply account_sign_in(Call &call) {
  call.services.store.ensure_schema(kSchema);
  const std::string action = trimmed_text(call.input, "action");
  if (action == "warm")
    return ok();
  if (action == "code_start")
    return code_start(call);
  if (action == "code_verify")
    return code_verify(call);
  return fail(status::bad_request,
              "The sign-in action \"" + action.substr(0, 40) +
                  "\" is not available here.",
              "unknown_action");
}

FunctionRegistration registration{"accountSignIn",
                                  {{http::verb::post}, false, account_sign_in}};

} // namespace

std::optional<Reply> send_sign_in_code(server::Services &s,
                                       const std::string &email) {
  s.store.ensure_schema(kSchema);
  const std::int64_t now = s.clock.now_ms();
  const std::string code = six_digit_code();
  // Throttled per address whether or not it has an account, so the answer tells
  // nothing.
  std::optional<Reply> refused;
  s.store.transact([&](store::Database &db) {
    auto st = db.prepare("SELECT sent_at_ms, window_start_ms, window_count "
                         "FROM sign_in_codes WHERE email = ?");
    st.bind(1, email);
    std::int64_t window_start = now;
    int count = 0;
    if (st.step()) {
      const std::int64_t sent = st.integer(0);
      window_start = st.integer(1);
      count = static_cast<int>(st.integer(2));
      if (now - window_start >= kWindowMs) {
        window_start = now;
        count = 0;
      }
      if (now - sent < kResendGapMs)
        refused = too_many(kResendGapMs - (now - sent));
      else if (count >= kCodesPerWindow)
        refused = too_many(kWindowMs - (now - window_start));
    }
    if (refused)
      return;
    auto up =
        db.prepare("INSERT OR REPLACE INTO sign_in_codes(email, code_hash, "
                   "expires_at_ms, tries_left, sent_at_ms, window_start_ms, "
                   "window_count) VALUES(?,?,?,?,?,?,?)");
    up.bind(1, email).bind(2,
                           crypto::base64url_encode(code_hash(s, email, code)));
    up.bind(3, now + kCodeMinutes * 60 * 1000)
        .bind(4, kTriesPerCode)
        .bind(5, now)
        .bind(6, window_start)
        .bind(7, count + 1);
    up.run();
  });
  if (refused)
    return refused;
  if (const auto user = s.identity.users().by_email(email);
      user && !user->disabled)
    send_mail(s, {email, "sign_in_code", "Your Zuvo sign-in code",
                  "Your sign-in code is " + code + ". It works for " +
                      std::to_string(kCodeMinutes) + " minutes.",
                  "", code});
  return std::nullopt;
}

} // namespace lc::functions
