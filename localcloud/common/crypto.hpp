#pragma once
// The few cryptographic pieces the local cloud needs, all from libsodium:
// random tokens, base64 and hex text, HMAC-SHA256 and password hashing.
#include <optional>
#include <string>
#include <string_view>

namespace lc::crypto {

// Aborts the process when libsodium cannot start (nothing is safe without it).
void init();

std::string random_bytes(std::size_t n);
// n random bytes as unpadded base64url text.
std::string random_token(std::size_t n = 24);

// libsodium's four base64 forms: the standard alphabet (+/) or the URL one
// (-_), padded with '=' or not.
enum class Base64 { Standard, StandardUnpadded, Url, UrlUnpadded };

std::string base64_encode(std::string_view bytes, Base64 form);
// Only text of exactly that form: its alphabet, its padding, no white space,
// and no bits left over after the last byte.
std::optional<std::string> base64_decode(std::string_view text, Base64 form);

// Unpadded base64url, the form of the tokens.
std::string base64url_encode(std::string_view bytes);
// Accepts base64url or standard base64, with or without padding.
std::optional<std::string> base64url_decode(std::string_view text);
// Never fails: either alphabet, anything else skipped ('=' and white space
// too) and the bits short of a whole last byte dropped. For text nobody checked
// when it was stored.
std::string base64_decode_lenient(std::string_view text);

// Lower-case hexadecimal text.
std::string hex_encode(std::string_view bytes);

std::string hmac_sha256(std::string_view key, std::string_view message);
// Constant-time comparison of two byte strings.
bool equal(std::string_view a, std::string_view b);

// Argon2id hash in libsodium's self-describing string form, and its check.
std::string hash_password(std::string_view password);
bool check_password(std::string_view hash, std::string_view password);

} // namespace lc::crypto
