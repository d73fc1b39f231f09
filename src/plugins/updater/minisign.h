// Signatures in the minisign format, checked with libsodium: Ed25519 over the
// BLAKE2b-512 digest of the file (the prehashed form only, so a package is
// hashed as it streams in), tied to one key by its id, and a second signature
// over the first and the trusted comment, whose "version:" names the release.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuvo::updater {

using KeyId = std::array<std::uint8_t, 8>;
using Digest = std::array<std::uint8_t, 64>;

struct PublicKey {
  KeyId id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;
  KeyId key_id{};
  std::array<std::uint8_t, 64> file_signature{};
  std::string trusted_comment; // without its "trusted comment: " label
  std::array<std::uint8_t, 64> comment_signature{};
};

// Initialises libsodium once; throws when it cannot be.
void ensure_sodium();

// The key file's text, or that text in base64 as the configuration carries it.
std::optional<PublicKey> parse_public_key(std::string_view text);
std::optional<Signature> parse_signature(std::string_view minisig);

// The value of "version:" in a trusted comment, or empty.
std::string comment_version(std::string_view trusted_comment);

enum class Verdict {
  genuine,
  unhashed,
  foreign_key,
  forged,
  comment_forged,
  other_version
};
Verdict verify(const PublicKey &key, const Signature &signature,
               const Digest &file_digest, std::string_view offered_version);

// The signing side, for the release tool and the tests.
struct KeyPair {
  KeyId id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};
};
KeyPair generate_key_pair();
// The public key file's text (two lines).
std::string public_key_text(const KeyPair &pair);
// The secret key file's text: this tool's own unencrypted form, kept 0600.
std::string secret_key_text(const KeyPair &pair);
std::optional<KeyPair> parse_secret_key(std::string_view text);
Signature sign_digest(const KeyPair &pair, const Digest &file_digest,
                      std::string trusted_comment);
// The .minisig text of a signature.
std::string signature_text(const Signature &signature);

// BLAKE2b-512 over bytes that arrive in pieces.
class StreamingDigest {
public:
  StreamingDigest();
  void add(const void *data, std::size_t size);
  Digest finish();

private:
  crypto_generichash_state state_{};
};

// Base64 text for the key and signature files (the standard alphabet, padded).
std::string to_base64(const std::uint8_t *data, std::size_t size);

} // namespace zuvo::updater
