#pragma once
// Identity tokens (HS256 JWTs signed with the data folder's key), refresh
// tokens (stateless, HMAC over uid and auth time) and custom tokens, and the
// one check every protected call uses: verify_id_token().
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "auth/users.hpp"
#include "common/clock.hpp"

namespace lc::auth {

inline constexpr std::string_view kProjectId = "zuvo-local";
inline constexpr std::int64_t kIdTokenSeconds = 3600;

// The verified caller of a protected call.
struct Caller {
  std::string uid;
  std::string email;
  nlohmann::json
      claims; // the whole token payload, custom claims at the top level
  std::int64_t expires_s = 0;
  std::string claim_text(const std::string &name) const;
};

enum class TokenProblem {
  None,
  Missing,
  Malformed,
  BadSignature,
  Expired,
  Revoked,
  UserDisabled,
  UserNotFound,
  StaffVisitEnded // told by staff_visit_ended(), not by the token check
};

struct Verified {
  std::optional<Caller> caller;
  TokenProblem problem = TokenProblem::None;
  explicit operator bool() const { return caller.has_value(); }
  // A sentence for the user (never contains the token).
  std::string sentence() const;
};

struct RefreshGrant {
  std::string uid;
  std::int64_t auth_time_s = 0;
  std::string provider;
  nlohmann::json session_claims =
      nlohmann::json::object(); // from a custom token
};

class Identity {
public:
  Identity(Users &users, const Clock &clock, std::string key);

  Users &users() { return users_; }
  const Clock &clock() const { return clock_; }

  // A fresh identity token for the user, lasting an hour. Session claims (those
  // a custom token carried) are added over the account's own custom claims.
  std::string issue_id_token(
      const UserRecord &user, const std::string &provider,
      std::int64_t auth_time_s,
      const nlohmann::json &session_claims = nlohmann::json::object()) const;
  std::string issue_refresh_token(
      const UserRecord &user, const std::string &provider,
      std::int64_t auth_time_s,
      const nlohmann::json &session_claims = nlohmann::json::object()) const;
  // A custom token for signInWithCustomToken: only this local cloud can mint
  // them.
  std::string issue_custom_token(const std::string &uid,
                                 const nlohmann::json &claims) const;

  // Signature, expiry, audience, the account (exists, enabled) and revocation.
  Verified verify_id_token(std::string_view token) const;
  // Answers the grant or the error code for the SDK (TOKEN_EXPIRED,
  // USER_DISABLED, ...).
  std::optional<RefreshGrant> read_refresh_token(std::string_view token,
                                                 std::string &error_code) const;
  // Answers {uid, claims} of a valid custom token, or none.
  std::optional<std::pair<std::string, nlohmann::json>>
  read_custom_token(std::string_view token) const;

private:
  std::string sign(const nlohmann::json &header,
                   const nlohmann::json &payload) const;
  std::optional<nlohmann::json> open_signed(std::string_view token,
                                            TokenProblem &problem) const;

  Users &users_;
  const Clock &clock_;
  std::string key_;
};

} // namespace lc::auth
