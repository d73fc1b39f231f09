/*
 * Issues and checks three kinds of signed token: identity, refresh and custom. sign() builds them
 * with one shared key and open_signed() undoes that, so a good signature does not tell the kinds
 * apart and each reader must then test its own fields. Identity and refresh tokens are also held
 * against the current account record, which lets a disabled account or a later valid_since_s end a
 * token early. The sign-in time travels unchanged from the refresh token into new identity tokens,
 * and revocation compares against it.
 */
#include "auth/identity.hpp"

#include "common/crypto.hpp"
#include "common/json_input.hpp"

namespace lc::auth {
using nlohmann::json;

namespace {
// Marks a custom token. Identity tokens carry the project id here and refresh tokens carry no
// audience, so read_custom_token() refuses both.
constexpr std::string_view kCustomAudience =
    "https://identitytoolkit.googleapis.com/"
    "google.identity.identitytoolkit.v1.IdentityToolkit";
// Names a custom claim may not take: they belong to the token itself.
bool reserved_claim(const std::string &k) {
  static const char *kReserved[] = {
      "acr", "amr",    "at_hash", "aud",      "auth_time", "azp",
      "cnf", "c_hash", "exp",     "iat",      "iss",       "jti",
      "nbf", "nonce",  "sub",     "firebase", "user_id"};
  for (auto *r : kReserved)
    if (k == r)
      return true;
  return false;
}
std::string issuer() {
  return "https://securetoken.google.com/" + std::string(kProjectId);
}
} // namespace

std::string Caller::claim_text(const std::string &name) const {
  auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>()
                                               : std::string();
}

std::string Verified::sentence() const {
  switch (problem) {
  case TokenProblem::None:
    return {};
  case TokenProblem::Missing:
    return "Sign in first: the request carries no identity token.";
  case TokenProblem::Expired:
    return "Your sign-in has expired. Sign in again.";
  case TokenProblem::Revoked:
    return "Your sign-in is no longer valid. Sign in again.";
  case TokenProblem::UserDisabled:
    return "This account has been disabled.";
  case TokenProblem::UserNotFound:
    return "This account no longer exists.";
  case TokenProblem::StaffVisitEnded:
    return "This staff visit has ended. Open the factory again from the staff "
           "console.";
  // Malformed and BadSignature share this answer.
  default:
    return "The identity token is not valid. Sign in again.";
  }
}

Identity::Identity(Users &users, const Clock &clock, std::string key)
    : users_(users), clock_(clock), key_(std::move(key)) {}

std::string Identity::sign(const json &header, const json &payload) const {
  // The signature covers the encoded text of both parts with the dot between them, not the JSON,
  // so a checker must hash the token's own characters.
  const std::string head = crypto::base64url_encode(header.dump()) + "." +
                           crypto::base64url_encode(payload.dump());
  return head + "." + crypto::base64url_encode(crypto::hmac_sha256(key_, head));
}

std::optional<json> Identity::open_signed(std::string_view token,
                                          TokenProblem &problem) const {
  // Set first so that the early returns below report Malformed without saying so. It becomes None
  // only once the payload is known to be an object.
  problem = TokenProblem::Malformed;
  // Checked before any decoding. Claims put into a token must leave its whole text within this
  // size.
  if (token.size() > 8192)
    return std::nullopt;
  const auto a = token.find('.');
  // Without the test for npos, a + 1 would wrap to 0 and search from the start. Exactly two dots
  // pass: in "aa.bb.cc" a is 2 and b is 5, so the payload is the 2 characters from 3.
  const auto b = a == std::string_view::npos ? a : token.find('.', a + 1);
  if (b == std::string_view::npos ||
      token.find('.', b + 1) != std::string_view::npos)
    return std::nullopt;
  const auto header = crypto::base64url_decode(token.substr(0, a));
  const auto payload = crypto::base64url_decode(token.substr(a + 1, b - a - 1));
  const auto sig = crypto::base64url_decode(token.substr(b + 1));
  if (!header || !payload || !sig)
    return std::nullopt;
  const json h = lc::parse_json(*header);
  // The header must name the one algorithm used here; a token that says "none" stops at this
  // point.
  if (!h.is_object() || h.value("alg", "") != "HS256") {
    problem = TokenProblem::BadSignature;
    return std::nullopt;
  }
  // Hashes everything before the second dot, as sign() did. The payload is parsed only after this
  // matches.
  if (!crypto::equal(crypto::hmac_sha256(key_, token.substr(0, b)), *sig)) {
    problem = TokenProblem::BadSignature;
    return std::nullopt;
  }
  json p = lc::parse_json(*payload);
  if (!p.is_object())
    return std::nullopt;
  problem = TokenProblem::None;
  return p;
}

std::string Identity::issue_id_token(const UserRecord &u,
                                     const std::string &provider,
                                     std::int64_t auth_time,
                                     const json &session_claims) const {
  const std::int64_t now = clock_.now_ms() / 1000;
  json p = json::object();
  // Order matters: account claims go in first, session claims replace those of the same name, and
  // the token's own fields are written last.
  for (const auto &[k, v] : u.custom_claims.items())
    if (!reserved_claim(k))
      p[k] = v;
  if (session_claims.is_object())
    for (const auto &[k, v] : session_claims.items())
      if (!reserved_claim(k))
        p[k] = v;
  p["iss"] = issuer();
  p["aud"] = kProjectId;
  p["auth_time"] = auth_time;
  p["user_id"] = u.uid;
  p["sub"] = u.uid;
  p["iat"] = now;
  p["exp"] = now + kIdTokenSeconds;
  json identities = json::object();
  if (!u.email.empty()) {
    p["email"] = u.email;
    p["email_verified"] = u.email_verified;
    identities["email"] = json::array({u.email});
  }
  // AuthApi::update() reads sign_in_provider back to keep the same provider when it starts a new
  // session.
  p["firebase"] = {{"identities", identities}, {"sign_in_provider", provider}};
  return sign({{"alg", "HS256"}, {"typ", "JWT"}, {"kid", "zuvo-local-1"}}, p);
}

std::string Identity::issue_refresh_token(const UserRecord &u,
                                          const std::string &provider,
                                          std::int64_t auth_time,
                                          const json &session_claims) const {
  // There is no expiry field: the token works until the account is gone, disabled or has a
  // valid_since_s later than "at". The random "n" keeps two tokens of the same user and second
  // from being equal.
  json p = {{"uid", u.uid},
            {"at", auth_time},
            {"p", provider},
            {"n", crypto::random_token(6)}};
  // Kept in the token because nothing else stores them; each refresh adds them to the new identity
  // token again.
  if (session_claims.is_object() && !session_claims.empty())
    p["c"] = session_claims;
  return sign({{"alg", "HS256"}, {"typ", "refresh"}}, p);
}

std::string Identity::issue_custom_token(const std::string &uid,
                                         const json &claims) const {
  const std::int64_t now = clock_.now_ms() / 1000;
  json p = {{"iss", "zuvo-localcloud"},
            {"sub", "zuvo-localcloud"},
            {"aud", kCustomAudience},
            {"uid", uid},
            {"iat", now},
            {"exp", now + 3600}};
  // Nested under their own key, so a claim called "uid" or "exp" cannot replace the token's field.
  if (claims.is_object() && !claims.empty())
    p["claims"] = claims;
  return sign({{"alg", "HS256"}, {"typ", "JWT"}}, p);
}

Verified Identity::verify_id_token(std::string_view token) const {
  Verified v;
  if (token.empty()) {
    v.problem = TokenProblem::Missing;
    return v;
  }
  auto p = open_signed(token, v.problem);
  if (!p)
    return v;
  // The payload is not const, so [] on an absent field adds a null, which fails the type test
  // instead of throwing.
  if (p->value("aud", "") != kProjectId || p->value("iss", "") != issuer() ||
      !(*p)["exp"].is_number_integer() ||
      !(*p)["auth_time"].is_number_integer() || !(*p)["sub"].is_string()) {
    v.problem = TokenProblem::Malformed;
    return v;
  }
  // The expiry second itself is already too late: with exp 5000 the token works through 4999.
  if ((*p)["exp"].get<std::int64_t>() <= clock_.now_ms() / 1000) {
    v.problem = TokenProblem::Expired;
    return v;
  }
  // Looked up on every check, so disabling an account takes effect before its tokens expire.
  const auto user = users_.by_uid((*p)["sub"].get<std::string>());
  if (!user) {
    v.problem = TokenProblem::UserNotFound;
    return v;
  }
  if (user->disabled) {
    v.problem = TokenProblem::UserDisabled;
    return v;
  }
  // Equality passes: with valid_since_s 1000, a sign-in at 1000 holds and one at 999 is revoked.
  if ((*p)["auth_time"].get<std::int64_t>() < user->valid_since_s) {
    v.problem = TokenProblem::Revoked;
    return v;
  }
  // Read before the payload is moved into the caller; the braces below fill the claims first,
  // which would leave nothing to read the expiry from.
  const auto expires = (*p)["exp"].get<std::int64_t>();
  v.caller = Caller{user->uid, user->email, std::move(*p), expires};
  return v;
}

std::optional<RefreshGrant>
Identity::read_refresh_token(std::string_view token, std::string &error) const {
  TokenProblem problem;
  const auto p = open_signed(token, problem);
  // Identity and custom tokens are signed with the same key: only the fields
  // tell a refresh token apart.
  const auto uid = p ? p->find("uid") : json::const_iterator();
  const auto at = p ? p->find("at") : json::const_iterator();
  // The test of p must come first, since without a payload both iterators are empty and may not be
  // compared or read.
  if (!p || uid == p->end() || !uid->is_string() || at == p->end() ||
      !at->is_number_integer()) {
    error = "INVALID_REFRESH_TOKEN";
    return std::nullopt;
  }
  RefreshGrant g{uid->get<std::string>(), at->get<std::int64_t>(),
                 p->value("p", "password"), p->value("c", json::object())};
  const auto user = users_.by_uid(g.uid);
  if (!user) {
    error = "USER_NOT_FOUND";
    return std::nullopt;
  }
  if (user->disabled) {
    error = "USER_DISABLED";
    return std::nullopt;
  }
  if (g.auth_time_s < user->valid_since_s) {
    // A password change or a revocation ends every older session.
    error = "TOKEN_EXPIRED";
    return std::nullopt;
  }
  return g;
}

std::optional<std::pair<std::string, json>>
Identity::read_custom_token(std::string_view token) const {
  TokenProblem problem;
  const auto p = open_signed(token, problem);
  if (!p || p->value("aud", "") != kCustomAudience)
    return std::nullopt;
  const auto uid_field = p->find("uid");
  const auto exp = p->find("exp");
  if (uid_field == p->end() || !uid_field->is_string() || exp == p->end() ||
      !exp->is_number_integer() ||
      exp->get<std::int64_t>() <= clock_.now_ms() / 1000)
    return std::nullopt;
  const std::string uid = uid_field->get<std::string>();
  // The account is not looked up here, because sign-in with a custom token may create it. Only a
  // uid of 1 to 128 bytes is accepted.
  if (uid.empty() || uid.size() > 128)
    return std::nullopt;
  return std::make_pair(uid, p->value("claims", json::object()));
}

} // namespace lc::auth
