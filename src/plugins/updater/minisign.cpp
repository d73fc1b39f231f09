#include "minisign.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace zuvo::updater {
namespace {

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  std::vector<std::uint8_t> out(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(),
                        " \t\r", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.remove_suffix(1);
  return line;
}

// The text's lines without their endings; a last empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(trim_line(text.substr(0, end)));
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

} // namespace

void ensure_sodium() {
  static const int ready = sodium_init();
  if (ready < 0)
    throw std::runtime_error("libsodium could not be initialised");
}

std::optional<PublicKey> parse_public_key(std::string_view text) {
  std::string decoded;
  if (!text.starts_with(kUntrusted)) {
    auto bytes = from_base64(text);
    if (!bytes)
      return std::nullopt;
    decoded.assign(bytes->begin(), bytes->end());
    text = decoded;
  }
  const auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return std::nullopt;
  const auto body = from_base64(lines[1]);
  if (!body || body->size() != 42 || (*body)[0] != 'E' || (*body)[1] != 'd')
    return std::nullopt;
  PublicKey key;
  std::memcpy(key.id.data(), body->data() + 2, 8);
  std::memcpy(key.key.data(), body->data() + 10, 32);
  return key;
}

std::optional<Signature> parse_signature(std::string_view minisig) {
  const auto lines = lines_of(minisig);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) ||
      !lines[2].starts_with(kTrusted))
    return std::nullopt;
  const auto first = from_base64(lines[1]);
  const auto global = from_base64(lines[3]);
  if (!first || first->size() != 74 || !global || global->size() != 64 ||
      (*first)[0] != 'E')
    return std::nullopt;
  const char kind = char((*first)[1]);
  if (kind != 'D' && kind != 'd')
    return std::nullopt;
  Signature s;
  s.prehashed = kind == 'D';
  std::memcpy(s.key_id.data(), first->data() + 2, 8);
  std::memcpy(s.file_signature.data(), first->data() + 10, 64);
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(s.comment_signature.data(), global->data(), 64);
  return s;
}

std::string comment_version(std::string_view comment) {
  constexpr std::string_view label = "version:";
  for (std::size_t at = comment.find(label); at != std::string_view::npos;
       at = comment.find(label, at + 1)) {
    if (at > 0 && comment[at - 1] != ' ' && comment[at - 1] != '\t')
      continue;
    auto value = comment.substr(at + label.size());
    return std::string(value.substr(0, value.find_first_of(" \t")));
  }
  return {};
}

Verdict verify(const PublicKey &key, const Signature &signature,
               const Digest &file_digest, std::string_view offered_version) {
  ensure_sodium();
  if (!signature.prehashed)
    return Verdict::unhashed;
  if (signature.key_id != key.id)
    return Verdict::foreign_key;
  if (crypto_sign_verify_detached(signature.file_signature.data(),
                                  file_digest.data(), file_digest.size(),
                                  key.key.data()) != 0)
    return Verdict::forged;
  std::vector<std::uint8_t> signed_comment(signature.file_signature.begin(),
                                           signature.file_signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.comment_signature.data(),
                                  signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return Verdict::comment_forged;
  if (comment_version(signature.trusted_comment) != offered_version)
    return Verdict::other_version;
  return Verdict::genuine;
}

StreamingDigest::StreamingDigest() {
  ensure_sodium();
  crypto_generichash_init(&state_, nullptr, 0, 64);
}

void StreamingDigest::add(const void *data, std::size_t size) {
  crypto_generichash_update(&state_, static_cast<const unsigned char *>(data),
                            size);
}

Digest StreamingDigest::finish() {
  Digest digest{};
  crypto_generichash_final(&state_, digest.data(), digest.size());
  return digest;
}

KeyPair generate_key_pair() {
  ensure_sodium();
  KeyPair pair;
  randombytes_buf(pair.id.data(), pair.id.size());
  crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
  return pair;
}

namespace {

std::string key_id_hex(const KeyId &id) {
  // The key's id reads as its little-endian number, as the minisign tools print
  // it.
  std::string hex;
  constexpr char digits[] = "0123456789ABCDEF";
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    hex += digits[*it >> 4];
    hex += digits[*it & 15];
  }
  return hex;
}

std::string with_header(const std::uint8_t (&kind)[2], const KeyId &id,
                        const std::uint8_t *key, std::size_t size) {
  std::vector<std::uint8_t> body{kind[0], kind[1]};
  body.insert(body.end(), id.begin(), id.end());
  body.insert(body.end(), key, key + size);
  return to_base64(body.data(), body.size());
}

constexpr std::uint8_t kEd[2] = {'E', 'd'};

} // namespace

std::string public_key_text(const KeyPair &pair) {
  return "untrusted comment: minisign public key " + key_id_hex(pair.id) +
         "\n" +
         with_header(kEd, pair.id, pair.public_key.data(),
                     pair.public_key.size()) +
         "\n";
}

std::string secret_key_text(const KeyPair &pair) {
  return "untrusted comment: zuvo update signing key " + key_id_hex(pair.id) +
         "\n" +
         with_header(kEd, pair.id, pair.secret_key.data(),
                     pair.secret_key.size()) +
         "\n";
}

std::optional<KeyPair> parse_secret_key(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return std::nullopt;
  auto body = from_base64(lines[1]);
  if (!body || body->size() != 74 || (*body)[0] != 'E' || (*body)[1] != 'd')
    return std::nullopt;
  KeyPair pair;
  std::memcpy(pair.id.data(), body->data() + 2, 8);
  std::memcpy(pair.secret_key.data(), body->data() + 10, 64);
  crypto_sign_ed25519_sk_to_pk(pair.public_key.data(), pair.secret_key.data());
  sodium_memzero(body->data(), body->size());
  return pair;
}

Signature sign_digest(const KeyPair &pair, const Digest &file_digest,
                      std::string trusted_comment) {
  ensure_sodium();
  Signature s;
  s.prehashed = true;
  s.key_id = pair.id;
  crypto_sign_detached(s.file_signature.data(), nullptr, file_digest.data(),
                       file_digest.size(), pair.secret_key.data());
  s.trusted_comment = std::move(trusted_comment);
  std::vector<std::uint8_t> signed_comment(s.file_signature.begin(),
                                           s.file_signature.end());
  signed_comment.insert(signed_comment.end(), s.trusted_comment.begin(),
                        s.trusted_comment.end());
  crypto_sign_detached(s.comment_signature.data(), nullptr,
                       signed_comment.data(), signed_comment.size(),
                       pair.secret_key.data());
  return s;
}

std::string signature_text(const Signature &s) {
  const std::uint8_t kind[2] = {'E', std::uint8_t(s.prehashed ? 'D' : 'd')};
  return "untrusted comment: signature from zuvo update key\n" +
         with_header(kind, s.key_id, s.file_signature.data(),
                     s.file_signature.size()) +
         "\ntrusted comment: " + s.trusted_comment + "\n" +
         to_base64(s.comment_signature.data(), s.comment_signature.size()) +
         "\n";
}

std::string to_base64(const std::uint8_t *data, std::size_t size) {
  std::string out(
      sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size,
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back(); // the terminating NUL
  return out;
}

} // namespace zuvo::updater
