// sendCustomPasswordResetEmail, sendCustomVerificationEmail and the pages their
// links open (/_local/auth/action): the links work in any browser while the
// local cloud runs.
#include <map>
#include <mutex>

#include "auth/password_policy.hpp"
#include "common/crypto.hpp"
#include "common/log.hpp"
#include "common/percent_decode.hpp"
#include "functions/account_parts.hpp"
#include "functions/families.hpp"
#include "functions/mailbox.hpp"
#include "functions/one_time.hpp"
#include "functions/registry.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;
namespace http = server::http;

// The reset mail tells the reader "within an hour", so that text has to change together with this
// value.
constexpr std::int64_t kResetTtlMs = 60 * 60 * 1000;
constexpr std::int64_t kVerifyTtlMs = 24 * 60 * 60 * 1000;
constexpr std::int64_t kResetGapMs = 60 * 1000;

// Per address, whether the account exists or not, so the answer reveals
// nothing.
class ResetThrottle {
public:
  // Answers the seconds to wait, or 0 when a mail may go now (and records it).
  std::int64_t take(const std::string &email, std::int64_t now) {
    // Held over both the lookup and the write, so two requests for one address at the same moment
    // can't both be let through.
    std::lock_guard lock(mutex_);
    // An address not seen before gets a new entry of 0, which the next test reads as "no mail
    // yet".
    auto &last = last_[email];
    // Rounds up to whole seconds: 20,500 ms after the last mail, 39,500 ms remain and the answer
    // is 40. At least 1 ms remains here, so the result is never 0, which would mean "go". A
    // refused request leaves the recorded time alone, so asking again does not lengthen the wait.
    if (last && now - last < kResetGapMs)
      return (kResetGapMs - (now - last) + 999) / 1000;
    last = now;
    return 0;
  }

private:
  std::mutex mutex_;
  // Normalized address to the time of its last permitted request, in ms. It lives in memory, so a
  // restart clears the waits.
  std::map<std::string, std::int64_t> last_;
};
ResetThrottle g_reset_throttle;

Reply send_password_reset(Call &call) {
  auto &s = call.services;
  // Normalized before use, so the throttle and the account lookup work with the same form of the
  // address.
  const std::string email =
      auth::normalize_email(trimmed_text(call.input, "email"));
  if (email.empty() || email.find('@') == std::string::npos ||
      email.size() > 254)
    return fail(status::bad_request, "Enter a valid email address.",
                "invalid-email");
  // Comes before the account lookup so that unknown addresses are throttled as well; after it, a
  // refusal would show that an account exists.
  if (const auto wait = g_reset_throttle.take(email, s.clock.now_ms())) {
    auto r = fail(status::too_many_requests,
                  "We've just sent a reset email. Wait a little before asking "
                  "again, and look in Spam too.",
                  "too_many_requests");
    r.body["retry_after_s"] = wait;
    return r;
  }
  // An unknown address and a disabled account get no mail but the same answer as the rest.
  if (const auto user = s.identity.users().by_email(email);
      user && !user->disabled)
    mail_password_reset(s, origin_of(call.request), *user);
  return ok();
}

// Reads call.caller without a check, so it must run only for a signed-in caller. The user is
// looked up again by uid because the account may be gone by now.
Reply send_verification(Call &call) {
  auto &s = call.services;
  const auto user = s.identity.users().by_uid(call.caller->uid);
  if (!user)
    return fail(status::unauthorized, "This account no longer exists.",
                "unauthenticated");
  if (user->email.empty())
    return fail(status::bad_request,
                "This account has no email address to verify.", "no-email");
  if (user->email_verified)
    return ok({{"already_verified", true}});
  // The address is stored with the code as its detail; action_page compares it with the account's
  // address when the link is opened.
  const std::string secret =
      issue_one_time(s, "verify_email", user->uid, kVerifyTtlMs, user->email);
  const std::string link =
      origin_of(call.request) +
      "/_local/auth/action?mode=verifyEmail&oobCode=" + secret;
  send_mail(s, {user->email, "verify_email", "Verify your email for Zuvo",
                "Open this link to verify your email address:\n" + link, link,
                ""});
  return ok({{"already_verified", false}});
}

// Title and body are put into the HTML as they are, so callers must pass text that is ready to be
// markup.
server::Response page(status st, const std::string &title,
                      const std::string &body_html) {
  return server::text_response(
      st, "text/html; charset=utf-8",
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
          "</"
          "title><style>body{font-family:sans-serif;max-width:32rem;margin:"
          "4rem auto;padding:0 1rem}"
          "input,button{font-size:1rem;padding:.5rem;margin:.25rem "
          "0;width:100%}</style></head><body><h1>" +
          title + "</h1>" + body_html + "</body></html>");
}

server::Response link_spent() {
  return page(status::bad_request, "This link no longer works",
              "<p>This link has expired or was already used. Ask Zuvo for a "
              "new one.</p>");
}

// Serves both kinds of mailed link. verifyEmail does its work as soon as the link is opened.
// resetPassword takes two requests: a GET shows the form and leaves the code unused, and the POST
// of that form spends the code and sets the password.
server::Response action_page(server::Services &s, const server::Incoming &in) {
  const bool post = in.method() == http::verb::post;
  auto form = post ? parse_form_urlencoded(in.body()) : in.query;
  // Looks in the posted form first and then in the query. The form has no action attribute, so it
  // posts back to the link's own URL, and mode and oobCode may be found in either place.
  auto field = [&](const char *k) -> std::string {
    if (auto it = form.find(k); it != form.end())
      return it->second;
    if (auto it = in.query.find(k); it != in.query.end())
      return it->second;
    return {};
  };
  const std::string mode = field("mode");
  const std::string code = field("oobCode");
  if (mode == "verifyEmail") {
    // The code is spent here, before the address is compared, so a link opened after the address
    // changed cannot be tried again.
    const auto grant = redeem_one_time(s, "verify_email", code);
    if (!grant)
      return link_spent();
    // The link proves the address it was sent to, not one set since.
    const auto verified =
        s.identity.users().update(grant->uid, [&](auth::UserRecord &u) {
          if (u.email != grant->detail)
            return false;
          u.email_verified = true;
          return true;
        });
    if (verified != auth::UserUpdate::Saved)
      return link_spent();
    log::info("auth", "An email address was verified.", {{"uid", grant->uid}});
    return page(status::ok, "Your email is verified",
                "<p>You can go back to Zuvo and sign in.</p>");
  }
  if (mode != "resetPassword")
    return page(status::bad_request, "Unknown link",
                "<p>This link is not one the local cloud made.</p>");
  // Only looks at the code. Spending it here would make the form useless, as its POST needs the
  // same code.
  const auto pending = peek_one_time(s, "reset_password", code);
  if (!pending)
    return link_spent();
  auto user = s.identity.users().by_uid(pending->uid);
  if (!user)
    return link_spent();
  // The code is one we issued (base64url), so it is safe inside the form.
  const std::string form_html =
      "<form method=\"post\"><input type=\"hidden\" name=\"mode\" "
      "value=\"resetPassword\">"
      "<input type=\"hidden\" name=\"oobCode\" value=\"" +
      code +
      "\">"
      "<label>New password<input type=\"password\" name=\"password\" "
      "autocomplete=\"new-password\" required></label>"
      "<button type=\"submit\">Save password</button></form>";
  if (!post)
    return page(status::ok, "Choose a new password", form_html);
  const std::string password = field("password");
  // Checked while the code is still unspent, so a refused password brings the form back and the
  // same link can be used for another try.
  if (const auto refusal = auth::password_refusal(
          password, auth::password_context_of(s.store, *user)))
    return page(status::bad_request, "Choose a new password",
                "<p>" + *refusal + "</p>" + form_html);
  // The code may have expired or been used since the peek above, so the password is changed only
  // if it can still be redeemed.
  if (!redeem_one_time(s, "reset_password", code))
    return link_spent();
  const std::string hash = crypto::hash_password(password);
  // valid_since_s counts seconds while the clock gives milliseconds. The max below keeps an
  // already later value from moving back.
  const std::int64_t now_s = s.clock.now_ms() / 1000;
  s.identity.users().update(user->uid, [&](auth::UserRecord &u) {
    u.password_hash = hash;
    // Every session signs in again.
    u.valid_since_s = std::max(u.valid_since_s, now_s);
    // Clearing the failed attempts and the lock lets the owner sign in with the new password at
    // once, even if earlier wrong guesses had locked the account.
    u.failed_attempts = 0;
    u.locked_until_ms = 0;
    u.custom_claims.erase("zuvo_must_change");
    return true;
  });
  log::info("auth", "A password was reset through an e-mail link.",
            {{"uid", user->uid}});
  return page(status::ok, "Your password is changed",
              "<p>Go back to Zuvo and sign in with the new password.</p>");
}

} // namespace

// The flag is true for the verification mail, whose handler reads call.caller, and false for the
// reset, which has to work for someone who can't sign in.
void add_account_email(Functions &functions) {
  functions.emplace(
      "sendCustomPasswordResetEmail",
      FunctionSpec{{http::verb::post}, false, send_password_reset});
  functions.emplace("sendCustomVerificationEmail",
                    FunctionSpec{{http::verb::post}, true, send_verification});
}

void mount_account_pages(server::Services &s) {
  // The handler keeps a reference to the services, so they must outlive the route.
  s.router.add(server::Match::exact("/_local/auth/action",
                                    {http::verb::get, http::verb::post}),
               [&s](const server::Incoming &in) { return action_page(s, in); });
}

std::string origin_of(const server::Incoming &in) {
  return "http://" + in.header("Host");
}

void mail_password_reset(server::Services &s, const std::string &origin,
                         const auth::UserRecord &user) {
  // One code serves both mails below, so using the link from either mail ends the other one.
  const std::string secret =
      issue_one_time(s, "reset_password", user.uid, kResetTtlMs, user.email);
  const std::string link =
      origin + "/_local/auth/action?mode=resetPassword&oobCode=" + secret;
  const std::string text = "Someone asked to reset the password of your Zuvo "
                           "account. Open this link within an hour to "
                           "choose a new password:\n" +
                           link + "\nIf it was not you, ignore this e-mail.";
  send_mail(s, {user.email, "password_reset", "Reset your Zuvo password", text,
                link, ""});
  // Gives no address while a newly confirmed one is still in its waiting time, so such an address
  // gets no reset link yet.
  if (const auto recovery = usable_recovery_email(s, user.uid))
    send_mail(
        s, {*recovery, "password_reset", "Reset your Zuvo password",
            "This address is the recovery email of " + user.email + ". " + text,
            link, ""});
}

} // namespace lc::functions
