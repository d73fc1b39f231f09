/*
 * Wraps libsodium so that callers pass and receive strings, which may hold raw bytes as well as
 * text. The base64 functions all end in one encoder and one strict decoder; the tolerant ones
 * first rewrite their input to the unpadded URL form. Password hashes carry their own salt and
 * cost settings, so checking needs only the stored string.
 */
#include "common/crypto.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

namespace lc::crypto {

void init() {
  // sodium_init returns 1 when the library is already running, so calling this again does no harm.
  if (sodium_init() < 0) {
    std::fprintf(stderr, "The local cloud could not start its cryptography "
                         "library (libsodium).\n");
    std::abort();
  }
}

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  randombytes_buf(out.data(), n);
  return out;
}

std::string random_token(std::size_t n) {
  return base64url_encode(random_bytes(n));
}

namespace {
int variant_of(Base64 form) {
  switch (form) {
  case Base64::Standard:
    return sodium_base64_VARIANT_ORIGINAL;
  case Base64::StandardUnpadded:
    return sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
  case Base64::Url:
    return sodium_base64_VARIANT_URLSAFE;
  case Base64::UrlUnpadded:
    break;
  }
  return sodium_base64_VARIANT_URLSAFE_NO_PADDING;
}

bool url_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The standard alphabet's two characters as the URL one writes them.
char as_url(char c) { return c == '+' ? '-' : c == '/' ? '_' : c; }
} // namespace

std::string base64_encode(std::string_view bytes, Base64 form) {
  const int variant = variant_of(form);
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(),
                    reinterpret_cast<const unsigned char *>(bytes.data()),
                    bytes.size(), variant);
  // The encoded length counts the terminating zero libsodium writes; this cuts the string back to
  // the text.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text, Base64 form) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  // The first nullptr names no characters to ignore; the second asks for no end position, which
  // makes libsodium fail unless the whole text was used.
  if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()),
                        out.size(), text.data(), text.size(), nullptr, &len,
                        nullptr, variant_of(form)) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  return base64_encode(bytes, Base64::UrlUnpadded);
}

std::optional<std::string> base64url_decode(std::string_view text) {
  std::string normal;
  normal.reserve(text.size());
  for (char c : text) {
    if (c != '=')
      normal.push_back(as_url(c));
  }
  return base64_decode(normal, Base64::UrlUnpadded);
}

std::string base64_decode_lenient(std::string_view text) {
  std::string normal;
  normal.reserve(text.size() + 3);
  for (char c : text) {
    c = as_url(c);
    if (url_alphabet(c))
      normal.push_back(c);
  }
  // Each character carries six bits: six characters make 36 bits, so 4 whole bytes. Filled up to
  // eight they decode to 6 bytes, and the resize below keeps the first 4.
  const std::size_t whole_bytes = normal.size() * 6 / 8;
  // 'A' is six zero bits: the last group is filled up so that libsodium takes
  // it, and what the filling added is cut off again.
  normal.resize((normal.size() + 3) / 4 * 4, 'A');
  std::string out = base64_decode(normal, Base64::UrlUnpadded).value();
  out.resize(whole_bytes);
  return out;
}

std::string hex_encode(std::string_view bytes) {
  // One byte more than the digits, for the terminating zero sodium_bin2hex writes; pop_back
  // removes it.
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(),
                 reinterpret_cast<const unsigned char *>(bytes.data()),
                 bytes.size());
  out.pop_back();
  return out;
}

std::string hmac_sha256(std::string_view key, std::string_view message) {
  crypto_auth_hmacsha256_state st;
  // The init, update and final calls take a key of any length, while libsodium's one-shot call
  // expects exactly 32 bytes. The result is 32 raw bytes, not hex.
  crypto_auth_hmacsha256_init(
      &st, reinterpret_cast<const unsigned char *>(key.data()), key.size());
  crypto_auth_hmacsha256_update(
      &st, reinterpret_cast<const unsigned char *>(message.data()),
      message.size());
  std::string out(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_final(&st,
                               reinterpret_cast<unsigned char *>(out.data()));
  return out;
}

bool equal(std::string_view a, std::string_view b) {
  // sodium_memcmp takes one length for both sides, so different sizes are settled first; only the
  // comparison of the contents is constant-time.
  if (a.size() != b.size())
    return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Moderate limits: a local sign-in must stay quick, tests sign in often.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMem = 16u * 1024u * 1024u;

// Returns an empty string when hashing fails, for instance for want of memory; check_password
// refuses an empty hash. Hashing the same password twice gives different texts because the salt is
// random.
std::string hash_password(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), kOps, kMem) != 0)
    return {};
  return out;
}

bool check_password(std::string_view hash, std::string_view password) {
  // crypto_pwhash_STRBYTES includes the terminating zero, so a valid hash is always shorter.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
    return false;
  // The verify call reads up to a terminating zero, which a string_view does not promise; the copy
  // supplies it.
  std::string h(hash);
  return crypto_pwhash_str_verify(h.c_str(), password.data(),
                                  password.size()) == 0;
}

} // namespace lc::crypto
