#pragma once
// A credential's public key in COSE form (what an authenticator hands over at
// creation and the local cloud keeps as it came) and the check of a signature
// with it, through OpenSSL. ES256, EdDSA (Ed25519) and RS256 are the three a
// passkey may use.
#include <cstdint>
#include <optional>
#include <string_view>

#include "webauthn/cbor.hpp"

namespace lc::webauthn {

enum class CoseAlgorithm : std::int64_t {
  Es256 = -7,
  EdDsa = -8,
  Rs256 = -257
};

// The algorithm of a well-formed key of one of the three kinds, else none.
std::optional<CoseAlgorithm> cose_key_algorithm(const CborValue &key);

// Whether the signature over the message checks with the key; a malformed key
// or signature is a failed check.
bool verify_signature(const CborValue &key, std::string_view message,
                      std::string_view signature);

} // namespace lc::webauthn
