#pragma once
// The browser hand-off of a passkey sign-in or add: the app that cannot run
// WebAuthn opens the web application's /passkey.html in the system browser,
// shows a two-digit number the user types there, and polls until the browser
// has finished. The app holds the hand-off id and a secret; the page holds a
// key of its own (the address's "#h="). Only hashes of the secret, the key and
// the confirmation code are stored.
#include <nlohmann/json.hpp>

#include "functions/registry.hpp"

namespace lc::functions {

inline constexpr int kHandoffSeconds = 300;

// purpose "sign_in" (uid empty) or "add" (the account adding a passkey):
// {url, handoff_id, secret, number, expires_in_s}.
nlohmann::json start_passkey_handoff(server::Services &s,
                                     const server::Incoming &in,
                                     const std::string &purpose,
                                     const std::string &uid,
                                     const nlohmann::json &device);

// The app's side: accountSignIn handoff_poll, handoff_cancel, handoff_confirm.
Reply handoff_poll(Call &call);
Reply handoff_cancel(Call &call);
Reply handoff_confirm(Call &call);

// The page's side (passkeyPage function): open, number, finish.
void add_passkey_page(Functions &functions);
// Serves /passkey.html and its script.
void mount_passkey_page(server::Services &s);

// Marks the hand-off whose page key is given as from another network: after
// the ceremony the page shows a 6-digit code to type in the app. False when
// no live hand-off has that key.
bool mark_handoff_other_network(server::Services &s, const std::string &key);

} // namespace lc::functions
