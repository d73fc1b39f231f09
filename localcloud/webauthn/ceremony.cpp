/*
 * Decides whether a WebAuthn registration or assertion is acceptable, reporting the first failed
 * check as a Refusal. Both verify functions pass through check_common, which checks the client
 * data, parses the authenticator data and tests its relying party hash and flags. Registration
 * then proves that the new key is usable, while assertion checks the signature, counter and user
 * handle against the stored passkey. Nothing is kept between calls: the challenge and stored
 * values come in as arguments, and the credential or counter to keep goes back in the result.
 */
#include "webauthn/ceremony.hpp"

#include <algorithm>

#include <openssl/evp.h>

#include "common/crypto.hpp"
#include "common/json_input.hpp"
#include "webauthn/cose_key.hpp"

namespace lc::webauthn {

namespace {

constexpr std::size_t kRpIdHashSize = 32;
// 37 bytes: the hash, one flags byte and a four-byte counter.
constexpr std::size_t kFixedSize = kRpIdHashSize + 1 + 4;
constexpr std::size_t kAaguidSize = 16;
constexpr std::size_t kMaxCredentialIdSize = 1023;
constexpr int kClientDataDepth = 4;

std::string sha256(std::string_view bytes) {
  std::string out(32, '\0');
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(),
             reinterpret_cast<unsigned char *>(out.data()), &size, EVP_sha256(),
             nullptr);
  return out;
}

// Serves the four-byte counter and the two-byte credential length; with more than four bytes the
// leading ones would be shifted out. 0x01 0x00 gives 256.
std::uint32_t big_endian(std::string_view bytes) {
  std::uint32_t out = 0;
  for (char b : bytes)
    out = (out << 8) | static_cast<std::uint8_t>(b);
  return out;
}

Refusal check_client_data(std::string_view json_text, std::string_view type,
                          std::string_view challenge,
                          const RelyingParty &party) {
  const auto data = parse_json(json_text, kClientDataDepth);
  if (data.is_discarded() || !data.is_object())
    return Refusal::ClientData;
  // A member of another JSON type counts as missing, so get<std::string>() is not reached with a
  // type it would throw on.
  const auto text = [&](const char *name) -> std::optional<std::string> {
    const auto it = data.find(name);
    if (it == data.end() || !it->is_string())
      return std::nullopt;
    return it->get<std::string>();
  };
  const auto got_type = text("type");
  const auto got_challenge = text("challenge");
  const auto origin = text("origin");
  if (!got_type || !got_challenge || !origin)
    return Refusal::ClientData;
  if (*got_type != type)
    return Refusal::Type;
  // The client data carries the challenge as base64url while the caller passes raw bytes, so
  // decoding comes first. An empty expected challenge is refused outright; otherwise an empty
  // member would match it.
  const auto decoded = crypto::base64url_decode(*got_challenge);
  if (!decoded || challenge.empty() || !crypto::equal(*decoded, challenge)) {
    return Refusal::Challenge;
  }
  // A page framed by another site says so; the relying party takes no such
  // answer.
  const auto cross = data.find("crossOrigin");
  // The member is optional, so its absence is no refusal.
  if (cross != data.end() && cross->is_boolean() && cross->get<bool>())
    return Refusal::Origin;
  // Calling an empty std::function throws; a party without a rule therefore refuses every origin.
  if (!party.origin_allowed || !party.origin_allowed(*origin))
    return Refusal::Origin;
  return Refusal::None;
}

// Holds views only, so the strings behind it must outlive the check. In a registration the
// authenticator data points into the decoded attestation object.
struct Answered {
  std::string_view client_data_json;
  std::string_view type;
  std::string_view challenge;
  std::string_view authenticator_data;
  // A registration carries the new credential; an assertion must not.
  bool attested;
};

// The checks both ceremonies share, in order: the client data, then the
// authenticator data, its relying party and its flags.
Refusal check_common(const Answered &answer, const RelyingParty &party,
                     AuthenticatorData &data) {
  const auto refusal = check_client_data(answer.client_data_json, answer.type,
                                         answer.challenge, party);
  if (refusal != Refusal::None)
    return refusal;
  auto read = read_authenticator_data(answer.authenticator_data);
  if (!read)
    return Refusal::AuthData;
  const bool attested = (read->flags & kFlagAttestedData) != 0;
  // The refusal depends on the ceremony: a registration without credential data has no key to
  // offer, while an assertion with it has malformed authenticator data.
  if (attested != answer.attested) {
    return answer.attested ? Refusal::Key : Refusal::AuthData;
  }
  if (!crypto::equal(read->rp_id_hash, sha256(party.rp_id))) {
    return Refusal::RpIdHash;
  }
  // For example, flags 0x45 (present, verified, attested) suit a registration and 0x05 an
  // assertion; 0x41 stops at the verified test.
  if (!(read->flags & kFlagUserPresent))
    return Refusal::UserPresent;
  if (!(read->flags & kFlagUserVerified))
    return Refusal::UserVerified;
  // Written only after every shared check has passed, so a refusal leaves the caller's object
  // untouched.
  data = std::move(*read);
  return Refusal::None;
}

} // namespace

bool localhost_origin(std::string_view origin) {
  constexpr std::string_view kPrefix = "http://localhost";
  if (!origin.starts_with(kPrefix))
    return false;
  const auto rest = origin.substr(kPrefix.size());
  if (rest.empty())
    return true;
  if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6)
    return false;
  for (char c : rest.substr(1)) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

std::optional<AuthenticatorData>
read_authenticator_data(std::string_view bytes) {
  // Guards the fixed offsets below, which index without further checks.
  if (bytes.size() < kFixedSize)
    return std::nullopt;
  AuthenticatorData out;
  out.rp_id_hash.assign(bytes.substr(0, kRpIdHashSize));
  out.flags = static_cast<std::uint8_t>(bytes[kRpIdHashSize]);
  out.sign_count = big_endian(bytes.substr(kRpIdHashSize + 1, 4));
  auto rest = bytes.substr(kFixedSize);
  if (out.flags & kFlagAttestedData) {
    // The identifier plus the two-byte credential length must be there before either is read.
    if (rest.size() < kAaguidSize + 2)
      return std::nullopt;
    out.aaguid.assign(rest.substr(0, kAaguidSize));
    const auto id_size = big_endian(rest.substr(kAaguidSize, 2));
    rest = rest.substr(kAaguidSize + 2);
    if (id_size == 0 || id_size > kMaxCredentialIdSize ||
        id_size > rest.size()) {
      return std::nullopt;
    }
    out.credential_id.assign(rest.substr(0, id_size));
    rest = rest.substr(id_size);
    // The key has no length field of its own, so the CBOR reader finds where it ends; extensions
    // may follow. The original bytes are kept, not a re-encoding.
    const auto key = read_cbor_prefix(rest);
    if (!key || key->value.kind != CborValue::Kind::Map)
      return std::nullopt;
    out.cose_key.assign(rest.substr(0, key->used));
    rest = rest.substr(key->used);
  }
  if (out.flags & kFlagExtensions) {
    // Extensions are parsed only to find their end; their content is dropped.
    const auto extensions = read_cbor_prefix(rest);
    if (!extensions || extensions->value.kind != CborValue::Kind::Map)
      return std::nullopt;
    rest = rest.substr(extensions->used);
  }
  // Every byte must belong to a part announced by the flags, so leftovers refuse the whole.
  if (!rest.empty())
    return std::nullopt;
  return out;
}

RegistrationResult verify_registration(const Registration &answer,
                                       std::string_view challenge,
                                       const RelyingParty &party) {
  // fmt and auth_data point into this object, which must therefore live until check_common
  // returns.
  const auto object = read_cbor(answer.attestation_object);
  const auto *fmt = object ? object->find("fmt") : nullptr;
  const auto *auth_data = object ? object->find("authData") : nullptr;
  if (!fmt || fmt->kind != CborValue::Kind::Text || fmt->bytes != "none" ||
      !auth_data || auth_data->kind != CborValue::Kind::Bytes) {
    return {Refusal::Attestation, {}};
  }
  AuthenticatorData data;
  const auto refusal = check_common({answer.client_data_json, "webauthn.create",
                                     challenge, auth_data->bytes, true},
                                    party, data);
  if (refusal != Refusal::None)
    return {refusal, {}};
  // cose_key_algorithm builds the actual OpenSSL key, so an unusable one is refused now and not at
  // the first sign-in.
  const auto key = read_cbor(data.cose_key);
  if (!key || !cose_key_algorithm(*key))
    return {Refusal::Key, {}};
  return {Refusal::None,
          {data.credential_id, data.cose_key, data.sign_count, data.aaguid,
           (data.flags & kFlagBackedUp) != 0}};
}

AssertionResult verify_assertion(const Assertion &answer,
                                 std::string_view challenge,
                                 const RelyingParty &party,
                                 const StoredPasskey &stored) {
  AuthenticatorData data;
  const auto refusal =
      check_common({answer.client_data_json, "webauthn.get", challenge,
                    answer.authenticator_data, false},
                   party, data);
  if (refusal != Refusal::None)
    return {refusal, 0};
  const auto key = read_cbor(stored.cose_key);
  if (!key)
    return {Refusal::Key, 0};
  // The signature covers the authenticator data followed by the client data's hash. Both must be
  // the bytes as received; parsing and writing the JSON again could change the hash.
  const auto signed_bytes =
      answer.authenticator_data + sha256(answer.client_data_json);
  if (!verify_signature(*key, signed_bytes, answer.signature)) {
    return {Refusal::Signature, 0};
  }
  // Authenticators that keep no counter send 0 each time; one that does must
  // move it on.
  if (data.sign_count != 0 && stored.sign_count != 0 &&
      data.sign_count <= stored.sign_count) {
    // With a stored counter of 7, a new 7 is refused and 8 passes.
    return {Refusal::SignCount, 0};
  }
  // An empty handle means none was sent, which is accepted.
  if (!answer.user_handle.empty() &&
      !crypto::equal(answer.user_handle, stored.user_handle)) {
    return {Refusal::UserHandle, 0};
  }
  // The larger value goes back, so an answer of 0 against a stored 9 leaves 9 and the counter
  // never falls.
  return {Refusal::None, std::max(data.sign_count, stored.sign_count)};
}

} // namespace lc::webauthn
