/*
 * Assembles WebAuthn answers byte by byte around one generated key. auth_data is the base:
 * attestation wraps its result in CBOR for a registration, and assertion signs it together with
 * the hash of the client data JSON. That JSON comes from client_data_json and is passed in as
 * finished text, because the signature covers its exact bytes. Flags, counter and relying party
 * are arguments, which lets a test produce a correctly signed answer with wrong contents.
 */
#pragma once
// A software authenticator for tests: it makes the authenticator data, the
// attestation object and the signed assertion a platform authenticator would.
#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/crypto.hpp"
#include "webauthn/ceremony.hpp"
#include "webauthn/tests/test_keys.hpp"

namespace lc::webauthn::testing {

inline std::string sha256(std::string_view bytes) {
  std::string out(32, '\0');
  EVP_Digest(bytes.data(), bytes.size(),
             reinterpret_cast<unsigned char *>(out.data()), nullptr,
             EVP_sha256(), nullptr);
  return out;
}

// Big-endian bytes, highest first: be(15, 2) gives 00 0f. The size may be at most 4, since a
// larger one would shift a 32-bit value too far.
inline std::string be(std::uint32_t value, int size) {
  std::string out;
  for (int i = size - 1; i >= 0; --i)
    out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

// A software authenticator holding one key.
struct Authenticator {
  TestKeyKind kind;
  // Made from kind, so kind has to stay declared above it: members are initialised in the order of
  // declaration.
  TestPkey key = make_key(kind);
  std::string credential_id = "credential-0001";
  std::string aaguid = std::string(16, '\x07');
  std::string user_handle = "user-1";

  std::string cose() const { return cose_key(key.get(), kind); }

  // Lays out 32 bytes of relying party hash, one of flags and four of counter, 37 in all. The
  // attested flag follows the attested argument, so flag and credential data agree.
  std::string auth_data(std::uint8_t flags, std::uint32_t count, bool attested,
                        std::string_view rp_id = "localhost") const {
    auto out = sha256(rp_id) +
               static_cast<char>(flags | (attested ? kFlagAttestedData : 0)) +
               be(count, 4);
    if (attested)
      out += aaguid + be(credential_id.size(), 2) + credential_id + cose();
    return out;
  }

  std::string attestation(const std::string &data,
                          std::string_view fmt = "none") const {
    return cbor_head(5, 3) + cbor_text("fmt") + cbor_text(fmt) +
           cbor_text("attStmt") + cbor_head(5, 0) + cbor_text("authData") +
           cbor_bytes(data);
  }

  Assertion assertion(std::uint8_t flags, std::uint32_t count,
                      const std::string &json,
                      std::string_view rp_id = "localhost") const {
    Assertion out;
    out.client_data_json = json;
    out.authenticator_data = auth_data(flags, count, false, rp_id);
    // The signed message is the authenticator data followed by the JSON's hash, in that order; the
    // user handle is not covered.
    out.signature =
        sign(key.get(), kind, out.authenticator_data + sha256(json));
    out.user_handle = user_handle;
    return out;
  }
};

// Takes the raw challenge and encodes it here, so callers must not encode it first. The other
// parts are inserted without escaping.
inline std::string client_data_json(std::string_view type,
                                    std::string_view challenge,
                                    std::string_view origin,
                                    std::string_view extra = "") {
  return std::string(R"({"type":")") + std::string(type) +
         R"(","challenge":")" + lc::crypto::base64url_encode(challenge) +
         R"(","origin":")" + std::string(origin) + "\"" + std::string(extra) +
         "}";
}

} // namespace lc::webauthn::testing
