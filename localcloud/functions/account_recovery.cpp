// accountSecurity's recovery-address actions: a second address for password
// resets, proved by a 6-digit code and usable only some days after it was
// confirmed.
#include "auth/users.hpp"
#include "common/crypto.hpp"
#include "common/log.hpp"
#include "functions/account_parts.hpp"
#include "functions/mailbox.hpp"
#include "functions/one_time.hpp"
#include "functions/staff_visit.hpp"
#include "store/store.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;

constexpr std::int64_t kResendGapMs = 60 * 1000;
constexpr std::int64_t kCodeTtlMs = 15 * 60 * 1000;
constexpr std::int64_t kUsableAfterMs = 3LL * 24 * 60 * 60 * 1000;
constexpr int kTries = 5;

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS recovery_addresses (
  uid TEXT PRIMARY KEY,
  email TEXT NOT NULL DEFAULT '',
  added_at_ms INTEGER NOT NULL DEFAULT 0,
  usable_from_ms INTEGER NOT NULL DEFAULT 0,
  unproved_email TEXT NOT NULL DEFAULT '',
  pending_email TEXT NOT NULL DEFAULT '',
  code_hash TEXT NOT NULL DEFAULT '',
  code_expires_ms INTEGER NOT NULL DEFAULT 0,
  code_sent_ms INTEGER NOT NULL DEFAULT 0,
  tries_left INTEGER NOT NULL DEFAULT 0
);
)sql";

struct Recovery {
  std::string email;
  std::int64_t added_at_ms = 0, usable_from_ms = 0;
  std::string unproved_email, pending_email, code_hash;
  std::int64_t code_expires_ms = 0, code_sent_ms = 0;
  int tries_left = 0;
};

Recovery load(server::Services &s, const std::string &uid) {
  s.store.ensure_schema(kSchema);
  return s.store.read([&](store::Database &db) {
    auto st = db.prepare("SELECT email, added_at_ms, usable_from_ms, "
                         "unproved_email, pending_email, code_hash, "
                         "code_expires_ms, code_sent_ms, tries_left FROM "
                         "recovery_addresses WHERE uid = ?");
    st.bind(1, uid);
    Recovery r;
    if (st.step())
      r = {st.text(0),    st.integer(1), st.integer(2),
           st.text(3),    st.text(4),    st.text(5),
           st.integer(6), st.integer(7), static_cast<int>(st.integer(8))};
    return r;
  });
}

void save(server::Services &s, const std::string &uid, const Recovery &r) {
  s.store.transact([&](store::Database &db) {
    auto st =
        db.prepare("INSERT OR REPLACE INTO recovery_addresses(uid, email, "
                   "added_at_ms, usable_from_ms, unproved_email, "
                   "pending_email, code_hash, code_expires_ms, code_sent_ms, "
                   "tries_left) VALUES(?,?,?,?,?,?,?,?,?,?)");
    st.bind(1, uid)
        .bind(2, r.email)
        .bind(3, r.added_at_ms)
        .bind(4, r.usable_from_ms)
        .bind(5, r.unproved_email);
    st.bind(6, r.pending_email)
        .bind(7, r.code_hash)
        .bind(8, r.code_expires_ms)
        .bind(9, r.code_sent_ms)
        .bind(10, r.tries_left);
    st.run();
  });
}

std::string code_hash(server::Services &s, const std::string &uid,
                      const std::string &email, const std::string &code) {
  return crypto::base64url_encode(crypto::hmac_sha256(
      s.data.token_key(), "recovery-code:" + uid + ":" + email + ":" + code));
}

std::int64_t resend_in_s(const Recovery &r, std::int64_t now) {
  if (r.pending_email.empty())
    return 0;
  return std::max<std::int64_t>(
      0, (kResendGapMs - (now - r.code_sent_ms) + 999) / 1000);
}

json block(const Recovery &r, std::int64_t now) {
  std::string state = "none";
  if (!r.email.empty())
    state = now >= r.usable_from_ms ? "active" : "waiting";
  else if (!r.pending_email.empty())
    state = "pending";
  json out = {{"state", state}, {"resend_in_s", resend_in_s(r, now)}};
  out["email"] = r.email.empty() ? json(nullptr) : json(r.email);
  out["pending_email"] =
      r.pending_email.empty() ? json(nullptr) : json(r.pending_email);
  out["unproved_email"] =
      r.unproved_email.empty() ? json(nullptr) : json(r.unproved_email);
  out["added_at"] =
      r.email.empty() ? json(nullptr) : json(format_rfc3339(r.added_at_ms));
  out["usable_from"] =
      r.email.empty() ? json(nullptr) : json(format_rfc3339(r.usable_from_ms));
  return out;
}

Reply wait_for_resend(std::int64_t seconds) {
  auto r = fail(status::too_many_requests,
                "A code was just sent. Wait a little before asking again.",
                "too_many_tries");
  r.body["retry_after_s"] = std::max<std::int64_t>(1, seconds);
  return r;
}

void send_code(server::Services &s, const std::string &uid, Recovery &r) {
  const std::string code = six_digit_code();
  const std::int64_t now = s.clock.now_ms();
  r.code_hash = code_hash(s, uid, r.pending_email, code);
  r.code_expires_ms = now + kCodeTtlMs;
  r.code_sent_ms = now;
  r.tries_left = kTries;
  save(s, uid, r);
  send_mail(s,
            {r.pending_email, "recovery_code", "Your Zuvo recovery email code",
             "Type this code on the account page to add this address as your "
             "recovery email: " +
                 code + ". It works for 15 minutes.",
             "", code});
}

Reply start(Call &call, const auth::UserRecord &user) {
  auto &s = call.services;
  const auto pw = call.input.find("password");
  if (pw == call.input.end() || !pw->is_string() ||
      pw->get<std::string>().empty())
    return fail(status::bad_request, "Type your password first.",
                "password_missing");
  if (!crypto::check_password(user.password_hash, pw->get<std::string>()))
    return fail(status::bad_request, "That password is not right.",
                "password_wrong");
  const std::string email =
      auth::normalize_email(trimmed_text(call.input, "recovery_email"));
  if (email.size() > 254 || email.find('@') == std::string::npos ||
      email.find('.', email.find('@')) == std::string::npos)
    return fail(status::bad_request, "Type a full email address.",
                "invalid-email");
  if (email == auth::normalize_email(user.email))
    return fail(status::bad_request,
                "Use an address different from your sign-in email.",
                "same_as_sign_in");
  Recovery r = load(s, user.uid);
  const std::int64_t now = s.clock.now_ms();
  if (const auto wait = resend_in_s(r, now); wait > 0)
    return wait_for_resend(wait);
  r.pending_email = email;
  send_code(s, user.uid, r);
  return ok({{"pending_email", email}, {"resend_in_s", kResendGapMs / 1000}});
}

Reply resend(Call &call, const auth::UserRecord &user) {
  auto &s = call.services;
  Recovery r = load(s, user.uid);
  if (r.pending_email.empty())
    return fail(status::bad_request,
                "No code is waiting. Add the address again.",
                "nothing_pending");
  if (const auto wait = resend_in_s(r, s.clock.now_ms()); wait > 0)
    return wait_for_resend(wait);
  send_code(s, user.uid, r);
  return ok({{"resend_in_s", kResendGapMs / 1000}});
}

Reply confirm(Call &call, const auth::UserRecord &user) {
  auto &s = call.services;
  Recovery r = load(s, user.uid);
  const std::int64_t now = s.clock.now_ms();
  if (r.pending_email.empty() || r.tries_left <= 0 || r.code_expires_ms <= now)
    return fail(status::bad_request, "This code has run out. Send a new one.",
                "code_expired");
  const std::string code = trimmed_text(call.input, "code");
  if (!crypto::equal(r.code_hash,
                     code_hash(s, user.uid, r.pending_email, code))) {
    --r.tries_left;
    save(s, user.uid, r);
    auto reply = fail(
        status::bad_request,
        r.tries_left > 0
            ? "That code didn't work."
            : "That code didn't work, and no tries are left. Send a new one.",
        "wrong_code");
    reply.body["tries_left"] = r.tries_left;
    return reply;
  }
  r.email = r.pending_email;
  r.added_at_ms = now;
  r.usable_from_ms = now + kUsableAfterMs;
  r.unproved_email.clear();
  r.pending_email.clear();
  r.code_hash.clear();
  r.tries_left = 0;
  save(s, user.uid, r);
  send_mail(s,
            {user.email, "recovery_added",
             "A recovery email was added to your Zuvo account",
             r.email +
                 " was added as the recovery email of your Zuvo account. It "
                 "can receive password reset links from " +
                 format_rfc3339(r.usable_from_ms) +
                 ". If you did not add it, remove it on the account page now.",
             "", ""});
  log::info("auth", "A recovery email was confirmed.", {{"uid", user.uid}});
  return ok({{"recovery", block(r, now)}});
}

Reply cancel(Call &call, const auth::UserRecord &user) {
  Recovery r = load(call.services, user.uid);
  r.pending_email.clear();
  r.code_hash.clear();
  r.tries_left = 0;
  save(call.services, user.uid, r);
  return ok();
}

Reply remove(Call &call, const auth::UserRecord &user) {
  auto &s = call.services;
  if (remove_recovery_address(s, user.uid))
    send_mail(s, {user.email, "recovery_removed",
                  "The recovery email of your Zuvo account was removed",
                  "Password reset links now go only to " + user.email + ".", "",
                  ""});
  return ok({{"recovery", recovery_status(s, user.uid)}});
}
} // namespace

bool is_recovery_action(const std::string &action) {
  return action.rfind("recovery_", 0) == 0;
}

Reply recovery_action(Call &call, const std::string &action) {
  // Cancelling a pending code is harmless; everything else changes where reset
  // links go.
  if (action != "recovery_cancel")
    if (auto refused = owner_only_refusal(*call.caller))
      return *refused;
  const auto user = call.services.identity.users().by_uid(call.caller->uid);
  if (!user)
    return fail(status::unauthorized, "This account no longer exists.",
                "unauthenticated");
  if (action == "recovery_start")
    return start(call, *user);
  if (action == "recovery_resend")
    return resend(call, *user);
  if (action == "recovery_confirm")
    return confirm(call, *user);
  if (action == "recovery_cancel")
    return cancel(call, *user);
  if (action == "recovery_remove")
    return remove(call, *user);
  return fail(status::bad_request,
              "The account action \"" + action.substr(0, 40) +
                  "\" is not available here.",
              "unknown_action");
}

json recovery_status(server::Services &s, const std::string &uid) {
  return block(load(s, uid), s.clock.now_ms());
}

std::optional<std::string> usable_recovery_email(server::Services &s,
                                                 const std::string &uid) {
  const Recovery r = load(s, uid);
  if (r.email.empty() || s.clock.now_ms() < r.usable_from_ms)
    return std::nullopt;
  return r.email;
}

bool remove_recovery_address(server::Services &s, const std::string &uid) {
  Recovery r = load(s, uid);
  const bool had = !r.email.empty() || !r.unproved_email.empty();
  r.email.clear();
  r.unproved_email.clear();
  r.added_at_ms = r.usable_from_ms = 0;
  save(s, uid, r);
  return had;
}

} // namespace lc::functions
