#pragma once
// The passkeys of the accounts: the stored credentials, the single-use
// challenges of the two ceremonies and the checks of a browser's answer
// (webauthn/). Only a keyed hash of each challenge is kept.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/users.hpp"
#include "functions/registry.hpp"
#include "webauthn/ceremony.hpp"

namespace lc::functions {

inline constexpr int kPasskeyLimit = 10;
inline constexpr int kPasskeyTimeoutMs = 60'000;
// How long the page reuses options it fetched ahead of a press.
inline constexpr std::int64_t kPasskeyOptionsReuseMs = 150'000;
inline constexpr const char *kPasskeyRefusedText =
    "That passkey could not be checked. Try again, or sign in another way.";

struct StoredPasskeyRow {
  std::string id; // the credential id in base64url
  std::string uid;
  std::string cose_key;
  std::uint32_t sign_count = 0;
  std::string aaguid; // lower-case hex
  bool synced = false;
  std::string created_on;
  std::int64_t created_at_ms = 0;
  std::int64_t last_used_ms = 0;
};

std::vector<StoredPasskeyRow> passkeys_of(server::Services &s,
                                          const std::string &uid);
// The rows as the account page lists them (provider from the settings).
nlohmann::json passkey_list(server::Services &s, const std::string &uid);
bool remove_passkey(server::Services &s, const std::string &uid,
                    const std::string &id);
// Removes every passkey of the account; answers how many there were.
int remove_passkeys(server::Services &s, const std::string &uid);

// The relying party the local cloud speaks for (rp id and origins from the
// options).
webauthn::RelyingParty relying_party(const server::Services &s);
// The web application's origin the browser is sent to: the first allowed
// origin, else http on "localhost" at the port the caller reached us on.
std::string web_app_origin(const server::Services &s,
                           const server::Incoming &in);

// The device a request carries, with only the known short members.
nlohmann::json device_of(const nlohmann::json &input);
// "Chrome on Windows", "Zuvo desktop app on Mac", ...
std::string device_words(const nlohmann::json &device);

struct PasskeyOptions {
  std::string challenge_id;
  nlohmann::json options;
};
// Request options for a sign-in (any passkey of the relying party).
PasskeyOptions sign_in_options(server::Services &s);
// Creation options for adding a passkey to the account.
PasskeyOptions creation_options(server::Services &s,
                                const auth::UserRecord &user);

// The account a sign-in answer proves, when every check passes. The challenge
// is used up once readable client data names it, whatever the outcome.
std::optional<std::string>
check_passkey_sign_in(server::Services &s, const std::string &challenge_id,
                      const nlohmann::json &response);
// Checks a creation answer for the account and stores the passkey; false when
// any check fails.
bool register_passkey(server::Services &s, const auth::UserRecord &user,
                      const std::string &challenge_id,
                      const nlohmann::json &response,
                      const std::string &created_on);

// The "Passkey added" / "Passkey removed" mail.
void mail_passkey_change(server::Services &s, const std::string &email,
                         bool added);

} // namespace lc::functions
