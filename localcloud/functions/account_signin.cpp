// accountSignIn: sign-in with a code sent by e-mail (code_start, code_verify),
// with a passkey (passkey_options, passkey_verify), through the browser
// hand-off (handoff_*) and the desktop's warm-up call.
#include "auth/users.hpp"
#include "common/log.hpp"
#include "functions/account_parts.hpp"
#include "functions/families.hpp"
#include "functions/mailbox.hpp"
#include "functions/passkey_handoffs.hpp"
#include "functions/passkeys.hpp"
#include "functions/registry.hpp"
#include "functions/verification_codes.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;
namespace http = server::http;

constexpr int kCodeMinutes = 10;
// The same policy is given to issue_code and verify_code, for signing in and for proving who is
// there before a passkey is added. A change to these numbers therefore affects both uses. The
// lifetime comes to 600,000 ms, and the minutes constant also feeds the mail text and the page's
// answer.
constexpr CodePolicy kSignInCode{.purpose = "sign-in",
                                 .ttl_ms = kCodeMinutes * 60 * 1000,
                                 .tries = 5,
                                 .resend_gap_ms = kSignInCodeResendS * 1000,
                                 .codes_per_window = 5,
                                 .window_ms = 15 * 60 * 1000};

Reply too_many(std::int64_t wait_ms) {
  auto r = fail(status::too_many_requests,
                "Too many codes were asked for. Wait a little, then try again.",
                "too_many_tries");
  // Rounded up to whole seconds and never below 1, so the page does not retry too early: 1,500 ms
  // gives 2, and 0 gives 1.
  r.body["retry_after_s"] = std::max<std::int64_t>(1, (wait_ms + 999) / 1000);
  return r;
}

Reply code_start(Call &call) {
  const std::string email =
      auth::normalize_email(trimmed_text(call.input, "email"));
  // An empty address has no @ and is refused here too, before a code is issued for it.
  if (email.find('@') == std::string::npos || email.size() > 254)
    return fail(status::bad_request, "Enter a valid email address.",
                "invalid-email");
  if (auto refused = send_sign_in_code(call.services, email))
    return *refused;
  return ok(
      {{"resend_in_s", kSignInCodeResendS}, {"code_minutes", kCodeMinutes}});
}

Reply code_verify(Call &call) {
  auto &s = call.services;
  const std::string email =
      auth::normalize_email(trimmed_text(call.input, "email"));
  const std::string code = trimmed_text(call.input, "code");
  // The address is normalized the same way as in code_start, so the check finds the code issued
  // for it however the user typed it this time.
  const CodeCheck check = verify_code(s, kSignInCode, email, code);
  if (check.verdict == CodeVerdict::Expired)
    return fail(status::bad_request,
                "This code has expired. Ask for a new one.", "code_expired");
  const int tries_left = check.tries_left;
  const auto user = s.identity.users().by_email(email);
  // An address without an account gets the same answer as a wrong code, so the reply does not give
  // away which of the two it was.
  if (check.verdict == CodeVerdict::Wrong || !user) {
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
  // Reached only with a right code, so a suspension is not revealed to someone who merely typed
  // the address.
  if (user->disabled)
    return fail(status::forbidden, "This account access has been suspended.",
                "user_disabled");
  // A code proves the address: the account's e-mail counts as verified from now
  // on.
  s.identity.users().update(user->uid, [](auth::UserRecord &u) {
    u.email_verified = true;
    return true;
  });
  log::info("auth", "Signed in with an e-mail code.", {{"uid", user->uid}});
  return ok(
      {{"token", s.identity.issue_custom_token(user->uid, json::object())},
       {"email", user->email}});
}

Reply passkey_options(Call &call) {
  const auto made = sign_in_options(call.services);
  return ok({{"challenge_id", made.challenge_id}, {"options", made.options}});
}

Reply passkey_verify(Call &call) {
  auto &s = call.services;
  const auto uid =
      check_passkey_sign_in(s, trimmed_text(call.input, "challenge_id"),
                            call.input.value("response", json()));
  // No e-mail address is asked for: the checked passkey itself yields the uid. A failed check and
  // an account that is gone end in the same refusal.
  const auto user = uid ? s.identity.users().by_uid(*uid) : std::nullopt;
  if (!user)
    return fail(status::bad_request, kPasskeyRefusedText, "passkey_refused");
  if (user->disabled)
    return fail(status::forbidden, "This account access has been suspended.",
                "user_disabled");
  // Recorded after the checks above, so a refused attempt does not show up among the account's
  // recent sign-ins.
  record_sign_in(s, user->uid, device_of(call.input), "passkey");
  log::info("auth", "Signed in with a passkey.", {{"uid", user->uid}});
  return ok(
      {{"token", s.identity.issue_custom_token(user->uid, json::object())},
       {"email", user->email}});
}

Reply account_sign_in(Call &call) {
  const std::string action = trimmed_text(call.input, "action");
  // Answered at once, without touching the store or any account.
  if (action == "warm")
    return ok();
  if (action == "code_start")
    return code_start(call);
  if (action == "code_verify")
    return code_verify(call);
  if (action == "passkey_options")
    return passkey_options(call);
  if (action == "passkey_verify")
    return passkey_verify(call);
  // The uid is empty because nobody is signed in yet; the account page's "add" hand-off passes the
  // user's uid in that place.
  if (action == "handoff_start")
    return ok(start_passkey_handoff(call.services, call.request, "sign_in", "",
                                    device_of(call.input)));
  if (action == "handoff_poll")
    return handoff_poll(call);
  if (action == "handoff_cancel")
    return handoff_cancel(call);
  if (action == "handoff_confirm")
    return handoff_confirm(call);
  return fail(status::bad_request,
              "The sign-in action \"" + action.substr(0, 40) +
                  "\" is not available here.",
              "unknown_action");
}

} // namespace

void add_account_signin(Functions &functions) {
  // These actions run before there is a session and do not use call.caller, hence false where
  // accountSecurity passes true.
  functions.emplace("accountSignIn",
                    FunctionSpec{{http::verb::post}, false, account_sign_in});
  add_passkey_page(functions);
}

bool sign_in_code_proves(server::Services &s, const std::string &email,
                         const std::string &code) {
  // Only a Right verdict counts, so an expired code proves as little as a wrong one. The address
  // is normalized here because the code was issued under the normalized form.
  return verify_code(s, kSignInCode, auth::normalize_email(email), code)
             .verdict == CodeVerdict::Right;
}

// The address must already be normalized, as both callers do: it is used here as given, while the
// check normalizes it, and a different spelling would not match. No value returned means the
// request was accepted, not that a mail went out.
std::optional<Reply> send_sign_in_code(server::Services &s,
                                       const std::string &email) {
  // Throttled per address whether or not it has an account, so the answer tells
  // nothing.
  const CodeIssue issued = issue_code(s, kSignInCode, email);
  if (issued.throttled())
    return too_many(issued.retry_after_ms);
  const std::string &code = issued.code;
  // The code is issued first and mailed only to an account that exists and is not disabled. In the
  // other cases the function still ends the same way, so the caller's answer is the same.
  if (const auto user = s.identity.users().by_email(email);
      user && !user->disabled)
    send_mail(s, {email, "sign_in_code", "Your Zuvo sign-in code",
                  "Your sign-in code is " + code + ". It works for " +
                      std::to_string(kCodeMinutes) + " minutes.",
                  "", code});
  return std::nullopt;
}

} // namespace lc::functions
