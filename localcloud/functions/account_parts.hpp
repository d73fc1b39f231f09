#pragma once
// Pieces the account function families share (each is implemented by the family
// it belongs to).
#include <optional>
#include <string>

#include "functions/registry.hpp"

namespace lc::functions {

// The answer when the account was disabled or its sessions ended while a
// change of it was under way.
inline constexpr const char *kSignedOutMeanwhileText =
    "This account was signed out while the change was being saved. Sign in "
    "again and try once more.";

// accountSignIn: sends a 6-digit code to the address (throttled per address,
// whether or not it has an account); answers the too_many_tries refusal when it
// may not go yet.
std::optional<Reply> send_sign_in_code(server::Services &s,
                                       const std::string &email);
inline constexpr int kSignInCodeResendS = 30;
// Whether the code is the live sign-in code of the address (a wrong one costs
// a try).
bool sign_in_code_proves(server::Services &s, const std::string &email,
                         const std::string &code);

// Password reset: a single-use link to the account's e-mail and its usable
// recovery address.
void mail_password_reset(server::Services &s, const std::string &origin,
                         const auth::UserRecord &user);
// The origin the caller reached the local cloud at (for links in mails).
std::string origin_of(const server::Incoming &in);

// Recovery address (accountSecurity recovery_* actions).
bool is_recovery_action(const std::string &action);
Reply recovery_action(Call &call, const std::string &action);
nlohmann::json recovery_status(server::Services &s, const std::string &uid);
// The confirmed address once it may receive reset links.
std::optional<std::string> usable_recovery_email(server::Services &s,
                                                 const std::string &uid);
// Forgets every recovery address of the account; answers whether there was one.
bool remove_recovery_address(server::Services &s, const std::string &uid);

// Notes a sign-in for the account page's recent list; `method` is "password"
// or "passkey".
void record_sign_in(server::Services &s, const std::string &uid,
                    const nlohmann::json &device, const std::string &method);

} // namespace lc::functions
