/*
 * Serves the account operations and the token refresh over HTTP, with JSON shaped for the SDK.
 * accounts() picks an operation from the path, and both sign-ins and a password change end in
 * session(), which issues an identity token and a refresh token with the same sign-in time.
 * token() later trades the refresh token for a new identity token that keeps that time. Failures
 * pass through auth_error(), apart from an unknown operation, which gets a 404. Accounts are read
 * and written through the users object of the identity, while the store supplies the password
 * context and the staff visit checks.
 */
#include "auth/rest.hpp"

#include "auth/password_policy.hpp"
#include "auth/staff_visits.hpp"
#include "common/clock.hpp"
#include "common/crypto.hpp"
#include "common/json_input.hpp"
#include "common/log.hpp"
#include "common/percent_decode.hpp"

namespace lc::auth {
using nlohmann::json;
using server::http::status;

namespace {
// A field that is absent and one of another type both read as empty, so callers that must tell the
// two apart also ask body.contains().
std::string text_field(const json &body, const char *key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>()
                                             : std::string();
}

std::string problem_code(TokenProblem p) {
  switch (p) {
  // These three share one code, so the client is told to sign in again without learning which it
  // was. A missing token falls to the default.
  case TokenProblem::Expired:
  case TokenProblem::Revoked:
  case TokenProblem::StaffVisitEnded:
    return "TOKEN_EXPIRED";
  case TokenProblem::UserDisabled:
    return "USER_DISABLED";
  case TokenProblem::UserNotFound:
    return "USER_NOT_FOUND";
  default:
    return "INVALID_ID_TOKEN";
  }
}
} // namespace

server::Response auth_error(const std::string &message) {
  // The code is the text up to the first space: "WEAK_PASSWORD : Use at least ..." gives
  // "WEAK_PASSWORD". With no space, find() returns npos and the whole message is the code.
  const auto code = message.substr(0, message.find(' '));
  return server::json_response(
      status::bad_request,
      {{"error",
        {{"code", 400},
         {"message", message},
         {"errors", json::array({{{"message", code},
                                  {"domain", "global"},
                                  {"reason", "invalid"}}})}}}});
}

// The account as lookup() and update() send it. Empty optional fields are left out rather than
// sent as empty text.
json account_json(const UserRecord &u) {
  json a = {{"localId", u.uid},
            {"emailVerified", u.email_verified},
            {"disabled", u.disabled},
            {"createdAt",
             std::to_string(
                 u.created_at_ms)}, // strings: the SDK asserts them on restore
            {"lastLoginAt", std::to_string(u.last_login_at_ms)},
            {"validSince", std::to_string(u.valid_since_s)}};
  if (u.last_refresh_at_ms > 0)
    a["lastRefreshAt"] = format_rfc3339(u.last_refresh_at_ms);
  if (!u.display_name.empty())
    a["displayName"] = u.display_name;
  if (!u.phone.empty())
    a["phoneNumber"] = u.phone;
  if (!u.email.empty()) {
    a["email"] = u.email;
    json provider = {{"providerId", "password"},
                     {"email", u.email},
                     {"federatedId", u.email},
                     {"rawId", u.email}};
    if (!u.display_name.empty())
      provider["displayName"] = u.display_name;
    a["providerUserInfo"] = json::array({provider});
  } else {
    a["providerUserInfo"] = json::array();
  }
  // Any non-empty value: with an e-mail it marks a password account; never the
  // real hash.
  if (!u.password_hash.empty())
    a["passwordHash"] = "UkVEQUNURUQ=";
  // Sent as JSON text inside the JSON, not as a nested object.
  if (!u.custom_claims.empty())
    a["customAttributes"] = u.custom_claims.dump();
  return a;
}

json AuthApi::session(const UserRecord &user, const std::string &provider,
                      const json &session_claims) {
  // One clock reading serves the sign-in record and both tokens, so they agree on the time. The
  // user is passed in by the caller and is not read again, so it must already hold any change just
  // saved.
  const std::int64_t now = identity_.clock().now_ms();
  identity_.users().record_sign_in(user.uid, now);
  const std::int64_t auth_time = now / 1000;
  return {{"idToken",
           identity_.issue_id_token(user, provider, auth_time, session_claims)},
          {"refreshToken", identity_.issue_refresh_token(
                               user, provider, auth_time, session_claims)},
          {"expiresIn", std::to_string(kIdTokenSeconds)}};
}

server::Response AuthApi::accounts(const server::Incoming &in) {
  const json body = lc::parse_json(in.body());
  if (!body.is_object())
    return auth_error("INVALID_JSON : The request body must be a JSON object.");
  const std::string &path = in.path;
  // The last colon counts: a path ending in "accounts:lookup" gives "lookup". A path with no colon
  // gives empty text and ends in the 404.
  const auto colon = path.rfind(':');
  const std::string op =
      colon == std::string::npos ? std::string() : path.substr(colon + 1);
  if (op == "signInWithPassword")
    return sign_in_with_password(body);
  if (op == "signInWithCustomToken")
    return sign_in_with_custom_token(body);
  if (op == "lookup")
    return lookup(body);
  if (op == "update")
    return update(body);
  return server::json_response(
      status::not_found,
      {{"error",
        {{"code", 404},
         {"message",
          "NOT_FOUND : The local cloud does not offer " + path + "."}}}});
}

server::Response AuthApi::sign_in_with_password(const json &body) {
  const std::string email = normalize_email(text_field(body, "email"));
  const std::string password = text_field(body, "password");
  if (email.empty() || email.find('@') == std::string::npos)
    return auth_error("INVALID_EMAIL");
  if (password.empty())
    return auth_error("MISSING_PASSWORD");
  auto user = identity_.users().by_email(email);
  // An unknown address and a wrong password get the same answer, so the reply does not show
  // whether the account exists.
  if (!user)
    return auth_error("INVALID_LOGIN_CREDENTIALS");
  // Counted before the password is checked, so a locked account is refused whatever password comes
  // with it.
  const auto attempt = identity_.users().count_sign_in_attempt(
      user->uid, identity_.clock().now_ms(), kMaxFailedSignIns, kLockoutMs);
  if (attempt == SignInAttempt::RefusedLocked)
    return auth_error("TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account "
                      "has been temporarily disabled due to many failed "
                      "login attempts. You can immediately restore it by "
                      "resetting your password or you can try again later.");
  if (!crypto::check_password(user->password_hash, password)) {
    // The attempt that sets the lock still has its password checked; a wrong one is logged here,
    // once, instead of on each later refusal.
    if (attempt == SignInAttempt::CountedAndLocked)
      log::warn("auth", "An account was locked after repeated failed sign-ins.",
                {{"uid", user->uid}});
    return auth_error("INVALID_LOGIN_CREDENTIALS");
  }
  // Tested after the password, so only someone who knows it learns that the account is disabled.
  if (user->disabled)
    return auth_error("USER_DISABLED");
  json out = session(*user, "password", json::object());
  out["kind"] = "identitytoolkit#VerifyPasswordResponse";
  out["localId"] = user->uid;
  out["email"] = user->email;
  out["displayName"] = user->display_name;
  out["registered"] = true;
  log::info("auth", "Signed in with a password.", {{"uid", user->uid}});
  return server::json_response(status::ok, out);
}

server::Response AuthApi::sign_in_with_custom_token(const json &body) {
  // An absent token reads as empty text, which has no dots and is refused like any other bad
  // token.
  const auto grant = identity_.read_custom_token(text_field(body, "token"));
  if (!grant)
    return auth_error("INVALID_CUSTOM_TOKEN");
  auto user = identity_.users().by_uid(grant->first);
  bool is_new = false;
  // The first sign-in creates the account with only a uid and a creation time. It has no e-mail
  // address, so it cannot be found by the password sign-in.
  if (!user) {
    UserRecord u;
    u.uid = grant->first;
    u.created_at_ms = identity_.clock().now_ms();
    identity_.users().save(u);
    user = u;
    is_new = true;
  }
  if (user->disabled)
    return auth_error("USER_DISABLED");
  // The token's claims go into the session, not into the account, so they last only as long as
  // this session and its refreshes.
  json out = session(*user, "custom", grant->second);
  out["kind"] = "identitytoolkit#VerifyCustomTokenResponse";
  out["isNewUser"] = is_new;
  log::info("auth", "Signed in with a custom token.", {{"uid", user->uid}});
  return server::json_response(status::ok, out);
}

server::Response AuthApi::lookup(const json &body) {
  const auto v = identity_.verify_id_token(text_field(body, "idToken"));
  if (!v)
    return auth_error(problem_code(v.problem));
  // verify_id_token() hands back only a few fields, so the full record is read here. The account
  // may have gone in between.
  const auto user = identity_.users().by_uid(v.caller->uid);
  if (!user)
    return auth_error("USER_NOT_FOUND");
  return server::json_response(
      status::ok, {{"kind", "identitytoolkit#GetAccountInfoResponse"},
                   {"users", json::array({account_json(*user)})}});
}

server::Response AuthApi::update(const json &body) {
  // The check every function makes: a closed or overlong staff visit's token
  // stands for nothing here either.
  const auto v = verify_caller(identity_, store_, text_field(body, "idToken"));
  if (!v)
    return auth_error(problem_code(v.problem));
  const bool password_given = body.contains("password");
  const bool email_given = body.contains("email");
  // A visit works as the owner but never takes the keys of the account.
  if ((password_given || email_given) && is_staff_visit(*v.caller))
    return auth_error("PERMISSION_DENIED : Only the owner can change the "
                      "password or e-mail address of this account.");
  // This copy gives the password context and is handed to update() below together with the change.
  const auto seen = identity_.users().by_uid(v.caller->uid);
  if (!seen)
    return auth_error("USER_NOT_FOUND");
  // Refused here because the callback below reads the field as a string and would throw on another
  // type.
  if (body.contains("displayName") && !body["displayName"].is_string())
    return auth_error("INVALID_DISPLAY_NAME");
  bool clear_name = false;
  if (body.contains("deleteAttribute") && body["deleteAttribute"].is_array())
    for (const auto &a : body["deleteAttribute"])
      clear_name = clear_name || a == "DISPLAY_NAME";
  // Validation and hashing are done before the update, so a refusal changes nothing and the
  // callback only assigns ready values.
  std::string hash;
  if (password_given) {
    // A password that is not text reads as empty and is refused for its length.
    const std::string password = text_field(body, "password");
    if (const auto refusal =
            password_refusal(password, password_context_of(store_, *seen)))
      return auth_error("WEAK_PASSWORD : " + *refusal);
    hash = crypto::hash_password(password);
  }
  const std::string email = normalize_email(text_field(body, "email"));
  if (email_given && (email.empty() || email.find('@') == std::string::npos))
    return auth_error("INVALID_EMAIL");

  // Whole seconds, the unit of sign-in times. The new session reads the same clock later, so its
  // time is not below this limit unless the clock is set back.
  const std::int64_t now_s = identity_.clock().now_ms() / 1000;
  UserRecord saved;
  UserUpdate outcome = UserUpdate::Gone;
  try {
    outcome = identity_.users().update(
        seen->uid,
        [&](UserRecord &u) {
          if (body.contains("displayName"))
            u.display_name = body["displayName"].get<std::string>();
          // Runs after the new name is set, so deleting wins when a request asks for both.
          if (clear_name)
            u.display_name.clear();
          if (password_given) {
            u.password_hash = hash;
            // A new password ends every other session; this caller gets fresh
            // tokens below.
            u.valid_since_s = now_s;
          }
          if (email_given) {
            // The new address has not been confirmed, whatever was true of the old one.
            u.email = email;
            u.email_verified = false;
          }
          // Copied after the edits, so the answer and the new tokens show the changed account.
          saved = u;
          return true;
        },
        &*seen);
  } catch (const std::invalid_argument &) {
    // An invalid_argument from the update is reported as an address already in use.
    return auth_error("EMAIL_EXISTS");
  }
  if (outcome == UserUpdate::Gone)
    return auth_error("USER_NOT_FOUND");
  // Any outcome other than Saved or Gone tells the client to sign in again.
  if (outcome != UserUpdate::Saved)
    return auth_error("TOKEN_EXPIRED");
  json out = account_json(saved);
  out["kind"] = "identitytoolkit#SetAccountInfoResponse";
  if (password_given) {
    // Keeps the way the caller first signed in; a token without that field counts as a password
    // sign-in.
    const std::string provider =
        v.caller->claims.value("firebase", json::object())
            .value("sign_in_provider", std::string("password"));
    // Needed because the new valid_since_s also ends the caller's own earlier session. The new one
    // carries no session claims.
    const json tokens = session(saved, provider, json::object());
    for (const auto &[k, val] : tokens.items())
      out[k] = val;
  }
  return server::json_response(status::ok, out);
}

server::Response AuthApi::token(const server::Incoming &in) {
  std::string grant_type, refresh_token;
  const std::string content_type = in.header("Content-Type");
  // Accepts JSON or a URL-encoded form. Any content type without "json" in it, including none, is
  // read as a form.
  if (content_type.find("json") != std::string::npos) {
    const json body = lc::parse_json(in.body());
    if (!body.is_object())
      return auth_error(
          "INVALID_JSON : The request body must be a JSON object.");
    grant_type = text_field(body, "grant_type");
    refresh_token = text_field(body, "refresh_token");
  } else {
    const auto form = parse_form_urlencoded(in.body());
    if (auto it = form.find("grant_type"); it != form.end())
      grant_type = it->second;
    if (auto it = form.find("refresh_token"); it != form.end())
      refresh_token = it->second;
  }
  if (grant_type != "refresh_token")
    return auth_error("INVALID_GRANT_TYPE");
  if (refresh_token.empty())
    return auth_error("MISSING_REFRESH_TOKEN");
  std::string error;
  // Checks the signature, the account and revocation, and on failure fills in the code to send.
  const auto grant = identity_.read_refresh_token(refresh_token, error);
  if (!grant)
    return auth_error(error);
  auto user = identity_.users().by_uid(grant->uid);
  if (!user)
    return auth_error("USER_NOT_FOUND");
  // A visit's session ends with the visit: a closed or overlong one gets no
  // fresh token, as no function takes its old one.
  if (staff_visit_ended(store_, identity_.clock().now_ms(),
                        Caller{user->uid, user->email, grant->session_claims}))
    return auth_error("TOKEN_EXPIRED");
  // Recorded only after the last refusal, so a rejected refresh leaves no mark on the account.
  identity_.users().record_refresh(user->uid, identity_.clock().now_ms());
  // The original sign-in time is kept: a session from second 1000 refreshed at 4500 still carries
  // 1000, so a valid_since_s of 2000 set later ends it.
  const std::string id_token = identity_.issue_id_token(
      *user, grant->provider, grant->auth_time_s, grant->session_claims);
  // The client gets the same refresh token back, and the one new identity token under two names.
  return server::json_response(status::ok,
                               {{"access_token", id_token},
                                {"expires_in", std::to_string(kIdTokenSeconds)},
                                {"token_type", "Bearer"},
                                {"refresh_token", refresh_token},
                                {"id_token", id_token},
                                {"user_id", user->uid},
                                {"project_id", std::string(kProjectId)}});
}

} // namespace lc::auth
