#pragma once
// The relying party's checks of the two WebAuthn ceremonies: a passkey made
// (registration, attestation "none") and a passkey used (assertion). They read
// only what they are given; keeping challenges single-use and credentials
// stored is the account functions' part.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "webauthn/cbor.hpp"

namespace lc::webauthn {

struct RelyingParty {
  std::string rp_id;
  // Whether a page of this origin may speak for the relying party.
  std::function<bool(std::string_view origin)> origin_allowed;
};

// By default the web application's pages: http on the host "localhost", any
// port (the tests serve the browser build on ports of their own).
bool localhost_origin(std::string_view origin);

enum class Refusal {
  None,
  ClientData,   // not JSON, or a member missing
  Type,         // "webauthn.create" / "webauthn.get" swapped
  Challenge,    // not the challenge handed out
  Origin,       // a page that may not speak for the relying party
  Attestation,  // not a CBOR map with fmt "none" and authenticator data
  AuthData,     // too short, or its parts out of line
  RpIdHash,     // made for another relying party
  UserPresent,  // the UP flag is clear
  UserVerified, // the UV flag is clear: a passkey stands in for a password
  Key,          // no credential data, or a key of no allowed kind
  Signature,    // the signature does not check
  SignCount,    // the counter did not grow: a cloned authenticator
  UserHandle,   // the credential answered for another user
};

// What the flags byte of the authenticator data carries.
inline constexpr std::uint8_t kFlagUserPresent = 0x01;
inline constexpr std::uint8_t kFlagUserVerified = 0x04;
inline constexpr std::uint8_t kFlagBackupEligible = 0x08;
inline constexpr std::uint8_t kFlagBackedUp = 0x10;
inline constexpr std::uint8_t kFlagAttestedData = 0x40;
inline constexpr std::uint8_t kFlagExtensions = 0x80;

struct AuthenticatorData {
  std::string rp_id_hash;
  std::uint8_t flags = 0;
  std::uint32_t sign_count = 0;
  // With attested credential data (a registration) only.
  std::string aaguid;
  std::string credential_id;
  std::string cose_key;
};

std::optional<AuthenticatorData>
read_authenticator_data(std::string_view bytes);

struct Registration {
  std::string client_data_json;
  std::string attestation_object;
};

struct NewPasskey {
  std::string credential_id;
  std::string cose_key;
  std::uint32_t sign_count = 0;
  std::string aaguid;
  bool synced = false;
};

struct RegistrationResult {
  Refusal refusal = Refusal::None;
  NewPasskey passkey;
};

RegistrationResult verify_registration(const Registration &answer,
                                       std::string_view challenge,
                                       const RelyingParty &party);

struct Assertion {
  std::string client_data_json;
  std::string authenticator_data;
  std::string signature;
  // Empty when the authenticator sent none.
  std::string user_handle;
};

struct StoredPasskey {
  std::string cose_key;
  std::uint32_t sign_count = 0;
  std::string user_handle;
};

struct AssertionResult {
  Refusal refusal = Refusal::None;
  std::uint32_t sign_count = 0;
};

AssertionResult verify_assertion(const Assertion &answer,
                                 std::string_view challenge,
                                 const RelyingParty &party,
                                 const StoredPasskey &stored);

} // namespace lc::webauthn
