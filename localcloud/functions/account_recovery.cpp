// accountSecurity's recovery-address actions: a second address for password
// resets, proved by a 6-digit code and usable only some days after it was
// confirmed.
#include "auth/users.hpp"
#include "common/crypto.hpp"
#include "common/log.hpp"
#include "functions/account_parts.hpp"
#include "functions/mailbox.hpp"
#include "functions/staff_visit.hpp"
#include "functions/verification_codes.hpp"
#include "store/store.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;

// Used in the code policy and also told to the client as resend_in_s, so the countdown shown
// matches the real gap.
constexpr std::int64_t kResendGapMs = 60 * 1000;
// Three days, 259,200,000 ms, added to the time of confirmation.
constexpr std::int64_t kUsableAfterMs = 3LL * 24 * 60 * 60 * 1000;
// One per account (the uid is the subject), for its pending address.
constexpr CodePolicy kRecoveryCode{.purpose = "recovery",
                                   .ttl_ms = 15 * 60 * 1000,
                                   .tries = 5,
                                   .resend_gap_ms = kResendGapMs};

// Runs before each load, hence IF NOT EXISTS. An empty text means "no address", which is what the
// empty() tests on Recovery rely on.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS recovery_addresses (
  uid TEXT PRIMARY KEY,
  email TEXT NOT NULL DEFAULT '',
  added_at_ms INTEGER NOT NULL DEFAULT 0,
  usable_from_ms INTEGER NOT NULL DEFAULT 0,
  unproved_email TEXT NOT NULL DEFAULT '',
  pending_email TEXT NOT NULL DEFAULT ''
);
)sql";

// One account's row. A confirmed email and a pending_email can both be set: the old address stays
// in force until the code for the new one is confirmed. The two times have a meaning only while
// email is set.
struct Recovery {
  std::string email;
  std::int64_t added_at_ms = 0, usable_from_ms = 0;
  std::string unproved_email, pending_email;
};

// An account without a row gives an empty Recovery, so callers need no separate case for it. This
// is also where the table is created, so a load has to come before the first save.
Recovery load(server::Services &s, const std::string &uid) {
  s.store.ensure_schema(kSchema);
  return s.store.read([&](store::Database &db) {
    auto st = db.prepare("SELECT email, added_at_ms, usable_from_ms, "
                         "unproved_email, pending_email FROM "
                         "recovery_addresses WHERE uid = ?");
    st.bind(1, uid);
    Recovery r;
    if (st.step())
      r = {st.text(0), st.integer(1), st.integer(2), st.text(3), st.text(4)};
    return r;
  });
}

void save(server::Services &s, const std::string &uid, const Recovery &r) {
  s.store.transact([&](store::Database &db) {
    // Replaces the whole row. Callers load the record, change it and pass all of it back; a field
    // left empty is stored as empty.
    auto st = db.prepare("INSERT OR REPLACE INTO recovery_addresses(uid, "
                         "email, added_at_ms, usable_from_ms, unproved_email, "
                         "pending_email) VALUES(?,?,?,?,?,?)");
    st.bind(1, uid)
        .bind(2, r.email)
        .bind(3, r.added_at_ms)
        .bind(4, r.usable_from_ms)
        .bind(5, r.unproved_email)
        .bind(6, r.pending_email);
    st.run();
  });
}

// Rounds up so that a client that waits this long does not come back too early: 1 ms gives 1 and
// 59,001 ms gives 60, while 0 stays 0.
std::int64_t whole_seconds(std::int64_t ms) { return (ms + 999) / 1000; }

std::int64_t resend_in_s(server::Services &s, const std::string &uid,
                         const Recovery &r) {
  // With nothing pending there is no wait to show, even if a code went out lately, since start
  // withdraws such a code first.
  if (r.pending_email.empty())
    return 0;
  return whole_seconds(resend_wait_ms(s, kRecoveryCode, uid));
}

json block(server::Services &s, const std::string &uid, const Recovery &r) {
  const std::int64_t now = s.clock.now_ms();
  std::string state = "none";
  // A confirmed address outranks a pending one, so while a replacement waits for its code the
  // state stays "active" or "waiting" and only pending_email shows the new one. At exactly
  // usable_from_ms the state is "active", the same limit that usable_recovery_email applies.
  if (!r.email.empty())
    state = now >= r.usable_from_ms ? "active" : "waiting";
  else if (!r.pending_email.empty())
    state = "pending";
  json out = {{"state", state}, {"resend_in_s", resend_in_s(s, uid, r)}};
  out["email"] = r.email.empty() ? json(nullptr) : json(r.email);
  out["pending_email"] =
      r.pending_email.empty() ? json(nullptr) : json(r.pending_email);
  out["unproved_email"] =
      r.unproved_email.empty() ? json(nullptr) : json(r.unproved_email);
  // Both times are 0 without a confirmed address, so null is sent instead of a date in 1970.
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
  // Never less than 1, so a refusal does not tell the client to retry at once.
  r.body["retry_after_s"] = std::max<std::int64_t>(1, seconds);
  return r;
}

// Sends a code to the pending address, unless one was sent just before.
std::optional<Reply> send_code(server::Services &s, const std::string &uid,
                               const Recovery &r) {
  // Comes before the save: when the code is refused for coming too soon, the stored row keeps its
  // earlier pending address.
  const CodeIssue issued = issue_code(s, kRecoveryCode, uid);
  if (issued.throttled())
    return wait_for_resend(whole_seconds(issued.retry_after_ms));
  save(s, uid, r);
  // The "15 minutes" in the text repeats the ttl_ms of kRecoveryCode; change them together.
  send_mail(s,
            {r.pending_email, "recovery_code", "Your Zuvo recovery email code",
             "Type this code on the account page to add this address as your "
             "recovery email: " +
                 issued.code + ". It works for 15 minutes.",
             "", issued.code});
  return std::nullopt;
}

// Checks the password, then the address, and only then touches the stored record or sends a code,
// so a refused request changes nothing before that point.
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
  // The search for a dot begins at the @, so a dot in the part before it does not count.
  if (email.size() > 254 || email.find('@') == std::string::npos ||
      email.find('.', email.find('@')) == std::string::npos)
    return fail(status::bad_request, "Type a full email address.",
                "invalid-email");
  // Both sides go through normalize_email, so the sign-in address can't slip in under another
  // spelling that it evens out.
  if (email == auth::normalize_email(user.email))
    return fail(status::bad_request,
                "Use an address different from your sign-in email.",
                "same_as_sign_in");
  Recovery r = load(s, user.uid);
  // With nothing pending, an earlier code was confirmed or cancelled: a new
  // address need not wait for it.
  if (r.pending_email.empty())
    withdraw_code(s, kRecoveryCode, user.uid);
  // Only the pending address changes; a confirmed one keeps receiving reset links until confirm
  // replaces it. The code is kept per account, so naming a different address while one is pending
  // still has to wait out the gap.
  r.pending_email = email;
  if (auto refused = send_code(s, user.uid, r))
    return *refused;
  return ok({{"pending_email", email}, {"resend_in_s", kResendGapMs / 1000}});
}

Reply resend(Call &call, const auth::UserRecord &user) {
  auto &s = call.services;
  Recovery r = load(s, user.uid);
  if (r.pending_email.empty())
    return fail(status::bad_request,
                "No code is waiting. Add the address again.",
                "nothing_pending");
  // The record is passed on unchanged, so the new code goes to the address already pending and is
  // held to the same gap as the first.
  if (auto refused = send_code(s, user.uid, r))
    return *refused;
  return ok({{"resend_in_s", kResendGapMs / 1000}});
}

// Turns the pending address into the confirmed one once its code is proved. The failed verdicts
// return before the record is changed, so the address stays pending and a new code can be sent to
// it.
Reply confirm(Call &call, const auth::UserRecord &user) {
  auto &s = call.services;
  Recovery r = load(s, user.uid);
  const CodeCheck check = r.pending_email.empty()
                              ? CodeCheck{}
                              : verify_code(s, kRecoveryCode, user.uid,
                                            trimmed_text(call.input, "code"));
  if (check.verdict == CodeVerdict::Expired)
    return fail(status::bad_request, "This code has run out. Send a new one.",
                "code_expired");
  if (check.verdict == CodeVerdict::Wrong) {
    auto reply = fail(
        status::bad_request,
        check.tries_left > 0
            ? "That code didn't work."
            : "That code didn't work, and no tries are left. Send a new one.",
        "wrong_code");
    // Lets the client tell "try again" from "send a new code", which is needed at 0.
    reply.body["tries_left"] = check.tries_left;
    return reply;
  }
  // One clock reading serves both times, so they lie exactly kUsableAfterMs apart. Replacing an
  // earlier address starts the waiting time anew.
  const std::int64_t now = s.clock.now_ms();
  r.email = r.pending_email;
  r.added_at_ms = now;
  r.usable_from_ms = now + kUsableAfterMs;
  r.unproved_email.clear();
  r.pending_email.clear();
  save(s, user.uid, r);
  // Goes to the sign-in address, not the new one, so the account's owner hears of the change while
  // the address can't receive reset links yet.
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
  return ok({{"recovery", block(s, user.uid, r)}});
}

// Leaves a confirmed address as it was, and does no harm when nothing is pending. The code is
// withdrawn as well as the address cleared, so that it doesn't outlive the request it was sent
// for.
Reply cancel(Call &call, const auth::UserRecord &user) {
  Recovery r = load(call.services, user.uid);
  r.pending_email.clear();
  save(call.services, user.uid, r);
  withdraw_code(call.services, kRecoveryCode, user.uid);
  return ok();
}

Reply remove(Call &call, const auth::UserRecord &user) {
  auto &s = call.services;
  // The notice is sent only if there was something to remove, so repeating the action sends no
  // second mail.
  if (remove_recovery_address(s, user.uid))
    send_mail(s, {user.email, "recovery_removed",
                  "The recovery email of your Zuvo account was removed",
                  "Password reset links now go only to " + user.email + ".", "",
                  ""});
  // Read again from the store, so the answer shows the row as it was saved.
  return ok({{"recovery", recovery_status(s, user.uid)}});
}
} // namespace

bool is_recovery_action(const std::string &action) {
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. Unknown names with the prefix pass too and end in recovery_action's last answer.
  return action.rfind("recovery_", 0) == 0;
}

Reply recovery_action(Call &call, const std::string &action) {
  // Cancelling a pending code is harmless; everything else changes where reset
  // links go.
  if (action != "recovery_cancel")
    if (auto refused = owner_only_refusal(*call.caller))
      return *refused;
  // Fetched anew so that the password check and the notices use the account's present hash and
  // address.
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
  // The name comes from the request, so at most 40 characters of it are repeated.
  return fail(status::bad_request,
              "The account action \"" + action.substr(0, 40) +
                  "\" is not available here.",
              "unknown_action");
}

json recovery_status(server::Services &s, const std::string &uid) {
  return block(s, uid, load(s, uid));
}

std::optional<std::string> usable_recovery_email(server::Services &s,
                                                 const std::string &uid) {
  const Recovery r = load(s, uid);
  // A confirmed address counts only from usable_from_ms on; before that the caller gets nothing,
  // just as if none were set.
  if (r.email.empty() || s.clock.now_ms() < r.usable_from_ms)
    return std::nullopt;
  return r.email;
}

bool remove_recovery_address(server::Services &s, const std::string &uid) {
  Recovery r = load(s, uid);
  // Has to be worked out before the fields are cleared. An address that is only pending does not
  // count, as it gets no reset links.
  const bool had = !r.email.empty() || !r.unproved_email.empty();
  r.email.clear();
  r.unproved_email.clear();
  r.added_at_ms = r.usable_from_ms = 0;
  save(s, uid, r);
  return had;
}

} // namespace lc::functions
