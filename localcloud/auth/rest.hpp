#pragma once
// The authentication REST API the Firebase JS SDK calls against an emulator
// host:
//   /identitytoolkit.googleapis.com/v1/accounts:{signInWithPassword,signInWithCustomToken,lookup,update}
//   /securetoken.googleapis.com/v1/token
// Errors use the SDK's shape {"error":{"code":400,"message":"CODE[ : text]"}}.
#include "auth/identity.hpp"
#include "server/http_types.hpp"
#include "store/store.hpp"

namespace lc::auth {

inline constexpr int kMaxFailedSignIns = 5;
inline constexpr std::int64_t kLockoutMs = 5 * 60 * 1000;

class AuthApi {
public:
  // The store holds the staff visits, whose sessions end with the visit.
  AuthApi(Identity &identity, store::Store &store)
      : identity_(identity), store_(store) {}
  server::Response
  accounts(const server::Incoming
               &in); // /identitytoolkit.googleapis.com/v1/accounts:*
  server::Response
  token(const server::Incoming &in); // /securetoken.googleapis.com/v1/token

private:
  server::Response sign_in_with_password(const nlohmann::json &body);
  server::Response sign_in_with_custom_token(const nlohmann::json &body);
  server::Response lookup(const nlohmann::json &body);
  server::Response update(const nlohmann::json &body);
  nlohmann::json session(const UserRecord &user, const std::string &provider,
                         const nlohmann::json &session_claims);

  Identity &identity_;
  store::Store &store_;
};

// The SDK's error answer:
// {"error":{"code":400,"message":message,"errors":[...]}}.
server::Response auth_error(const std::string &message);
// The account as accounts:lookup shows it.
nlohmann::json account_json(const UserRecord &user);

} // namespace lc::auth
