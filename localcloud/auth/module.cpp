// Plugs the authentication API and its developer endpoints into the local
// cloud.
#include "auth/module.hpp"

#include "auth/rest.hpp"
#include "common/json_input.hpp"
#include "server/services.hpp"

namespace {
using lc::server::Incoming;
using lc::server::json_response;
using lc::server::Match;
using nlohmann::json;
namespace http = lc::server::http;

// Registers the routes in its constructor and holds the AuthApi that serves the public ones. The
// handlers keep this object or the services by reference, so both must outlive any request the
// router passes on, and the object must stay at its address. The developer handlers are static and
// work on the services directly.
class AuthModule : public lc::server::ModuleInstance {
public:
  explicit AuthModule(lc::server::Services &s) : api_(s.identity, s.store) {
    const std::vector<http::verb> post = {http::verb::post};
    // The prefix ends at the colon; AuthApi::accounts() picks the operation from what follows,
    // such as "lookup".
    s.router.add(
        Match::prefix("/identitytoolkit.googleapis.com/v1/accounts:", post),
        [this](const Incoming &in) { return api_.accounts(in); });
    s.router.add(Match::exact("/securetoken.googleapis.com/v1/token", post),
                 [this](const Incoming &in) { return api_.token(in); });
    // Answers without reading the store, an account or the admin key, so it shows only that
    // requests are being served.
    s.router.add(Match::exact("/_local/health"), [](const Incoming &) {
      return json_response(http::status::ok, {{"ok", true}});
    });
    s.router.add(Match::exact("/_local/auth/custom-token", post),
                 [&s](const Incoming &in) { return custom_token(s, in); });
    s.router.add(Match::exact("/_local/auth/user", post),
                 [&s](const Incoming &in) { return change_user(s, in); });
    s.router.add(Match::exact("/_local/auth/create-user", post),
                 [&s](const Incoming &in) { return create_user(s, in); });
  }

private:
  static lc::server::Response denied() {
    return json_response(
        http::status::forbidden,
        {{"ok", false}, {"error", "This endpoint needs the local admin key."}});
  }

  // Test and developer helper: a custom token for any uid, with claims.
  static lc::server::Response custom_token(lc::server::Services &s,
                                           const Incoming &in) {
    // Comes before the body is read, since the token made below can stand for any uid.
    if (!lc::server::is_local_admin(s, in))
      return denied();
    const json body = lc::parse_json(in.body());
    // The order of these tests matters: the body is const, and [] on a const object requires that
    // the key exists.
    if (!body.is_object() || !body.contains("uid") ||
        !body["uid"].is_string() || body["uid"].get<std::string>().empty())
      return json_response(http::status::bad_request,
                           {{"ok", false}, {"error", "Give the uid as text."}});
    // The uid need not belong to an account yet; signing in with the token creates one when there
    // is none.
    return json_response(
        http::status::ok,
        {{"ok", true},
         {"token", s.identity.issue_custom_token(
                       body["uid"], body.value("claims", json::object()))}});
  }

  // Test and developer helper: disable an account, or set its custom claims.
  static lc::server::Response change_user(lc::server::Services &s,
                                          const Incoming &in) {
    if (!lc::server::is_local_admin(s, in))
      return denied();
    const json body = lc::parse_json(in.body());
    if (!body.is_object())
      return json_response(
          http::status::bad_request,
          {{"ok", false}, {"error", "The body must be a JSON object."}});
    auto &users = s.identity.users();
    // The e-mail address wins when both are given. If it is text but matches no account, the uid
    // is not tried and the answer is 404.
    auto user = body.contains("email") && body["email"].is_string()
                    ? users.by_email(body["email"])
                : body.contains("uid") && body["uid"].is_string()
                    ? users.by_uid(body["uid"])
                    : std::nullopt;
    if (!user)
      return json_response(
          http::status::not_found,
          {{"ok", false}, {"error", "There is no such account."}});
    // One second ahead, because sign-in times are whole seconds and a token is revoked only when
    // its time is below valid_since_s. At 5,000,400 ms this gives 5001, which also ends a session
    // begun in second 5000.
    const std::int64_t revoked_s = s.clock.now_ms() / 1000 + 1;
    // Each field is changed only if the body has it with the right type; a wrongly typed
    // "disabled" or "claims" is passed over and the answer is still ok.
    users.update(user->uid, [&](lc::auth::UserRecord &u) {
      if (body.contains("disabled") && body["disabled"].is_boolean())
        u.disabled = body["disabled"];
      if (body.contains("claims") && body["claims"].is_object())
        u.custom_claims = body["claims"];
      // The larger value is kept, so a revocation never moves the limit back and revives older
      // sessions.
      if (body.value("revoke", false))
        u.valid_since_s = std::max(u.valid_since_s, revoked_s);
      return true;
    });
    return json_response(http::status::ok, {{"ok", true}, {"uid", user->uid}});
  }

  // Developer helper: a password account ({email, password, display_name,
  // verified}).
  static lc::server::Response create_user(lc::server::Services &s,
                                          const Incoming &in) {
    if (!lc::server::is_local_admin(s, in))
      return denied();
    const json body = lc::parse_json(in.body());
    // Gives empty text for an absent or non-text field and for a body that is no object, so such a
    // body fails the e-mail test below.
    auto text = [&](const char *k) {
      return body.is_object() && body.contains(k) && body[k].is_string()
                 ? body[k].get<std::string>()
                 : std::string();
    };
    const std::string email = lc::auth::normalize_email(text("email"));
    // password_refusal() is not consulted here, so a developer account may have a password that
    // the update operation would refuse.
    if (email.find('@') == std::string::npos || text("password").size() < 6)
      return json_response(http::status::bad_request,
                           {{"ok", false},
                            {"error", "Give an e-mail address and a password "
                                      "of at least 6 characters."}});
    if (s.identity.users().by_email(email))
      return json_response(
          http::status::conflict,
          {{"ok", false},
           {"error", "An account with this e-mail already exists."}});
    // Only a JSON true marks the address as verified; the text "true" does not.
    const auto user = s.identity.users().create(
        email, text("password"), text("display_name"), s.clock.now_ms(), {},
        body.contains("verified") && body["verified"] == true);
    return json_response(http::status::ok, {{"ok", true}, {"uid", user.uid}});
  }

  lc::auth::AuthApi api_;
};

} // namespace

namespace lc::auth {
// The routes are in place when this returns, as the constructor adds them.
std::unique_ptr<server::ModuleInstance> start_module(server::Services &s) {
  return std::make_unique<AuthModule>(s);
}
} // namespace lc::auth
