/*
 * Provides the key material and the small CBOR writer that the WebAuthn tests build on. make_key
 * generates a fresh pair, cose_key writes its public half as a map through the cbor functions, and
 * sign produces a signature with the private half. The same TestKeyKind must be passed to all
 * three for one key, since it selects the map layout and the digest.
 */
#pragma once
// Keys made in the test through OpenSSL, their COSE form written by a few
// lines of CBOR, and signatures made with them: what an authenticator holds.
#include <memory>
#include <string>
#include <string_view>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

namespace lc::webauthn::testing {

// The top three bits of the first byte hold the major type and the low five the argument or its
// width. Map of five pairs: a5. Byte string of 32 bytes: 58 20, as 32 no longer fits below 24.
inline std::string cbor_head(int major, std::uint64_t argument) {
  std::string out;
  const auto type = static_cast<char>(major << 5);
  if (argument < 24) {
    out.push_back(static_cast<char>(type | static_cast<char>(argument)));
    return out;
  }
  // Picks the shortest width that holds the argument; the codes 24 to 27 below announce 1, 2, 4 or
  // 8 bytes, which follow highest first.
  int size = argument <= 0xff         ? 1
             : argument <= 0xffff     ? 2
             : argument <= 0xffffffff ? 4
                                      : 8;
  out.push_back(static_cast<char>(type | (size == 1   ? 24
                                          : size == 2 ? 25
                                          : size == 4 ? 26
                                                      : 27)));
  for (int i = size - 1; i >= 0; --i)
    out.push_back(static_cast<char>(argument >> (8 * i)));
  return out;
}
inline std::string cbor_int(std::int64_t value) {
  // CBOR stores a negative number as -1 minus the value: -7 becomes 6 and the byte 26, -257
  // becomes 256 and the bytes 39 01 00. Written this way, even the lowest 64-bit integer does not
  // overflow.
  return value >= 0 ? cbor_head(0, static_cast<std::uint64_t>(value))
                    : cbor_head(1, static_cast<std::uint64_t>(-1 - value));
}
inline std::string cbor_bytes(std::string_view bytes) {
  return cbor_head(2, bytes.size()) + std::string(bytes);
}
inline std::string cbor_text(std::string_view text) {
  return cbor_head(3, text.size()) + std::string(text);
}

struct PkeyFree {
  void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using TestPkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

enum class TestKeyKind { Es256, Rs256, Ed25519 };

// Every call generates a new random key, so two calls with the same kind give unrelated keys. The
// pointer is null if OpenSSL fails.
inline TestPkey make_key(TestKeyKind kind) {
  switch (kind) {
  case TestKeyKind::Es256:
    return TestPkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  case TestKeyKind::Rs256:
    // The key size is read from variable arguments as a size_t, so the cast is required; a plain
    // int would be undefined behaviour.
    return TestPkey(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));
  case TestKeyKind::Ed25519:
    return TestPkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  }
  return nullptr;
}

inline std::string bn_param(EVP_PKEY *key, const char *name) {
  // Must start as null so that OpenSSL allocates the number; it then belongs to this function and
  // is freed below. The result has no leading zero bytes.
  BIGNUM *bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char *>(out.data()));
  BN_free(bn);
  return out;
}

// The key's public half as a COSE map.
inline std::string cose_key(EVP_PKEY *key, TestKeyKind kind) {
  switch (kind) {
  case TestKeyKind::Es256: {
    std::string point(65, '\0');
    std::size_t size = 0;
    EVP_PKEY_get_octet_string_param(
        key, OSSL_PKEY_PARAM_PUB_KEY,
        reinterpret_cast<unsigned char *>(point.data()), point.size(), &size);
    // Five pairs in label order 1, 3, -1, -2, -3: key type 2, algorithm -7, curve 1, then x and y
    // cut from the point after its marker byte. The count in the head must match the pairs
    // written.
    return cbor_head(5, 5) + cbor_int(1) + cbor_int(2) + cbor_int(3) +
           cbor_int(-7) + cbor_int(-1) + cbor_int(1) + cbor_int(-2) +
           cbor_bytes(point.substr(1, 32)) + cbor_int(-3) +
           cbor_bytes(point.substr(33, 32));
  }
  case TestKeyKind::Rs256:
    return cbor_head(5, 4) + cbor_int(1) + cbor_int(3) + cbor_int(3) +
           cbor_int(-257) + cbor_int(-1) +
           cbor_bytes(bn_param(key, OSSL_PKEY_PARAM_RSA_N)) + cbor_int(-2) +
           cbor_bytes(bn_param(key, OSSL_PKEY_PARAM_RSA_E));
  case TestKeyKind::Ed25519: {
    std::string x(32, '\0');
    // Goes in as the room available and comes back as the length written, 32 for Ed25519.
    std::size_t size = x.size();
    EVP_PKEY_get_raw_public_key(
        key, reinterpret_cast<unsigned char *>(x.data()), &size);
    return cbor_head(5, 4) + cbor_int(1) + cbor_int(1) + cbor_int(3) +
           cbor_int(-8) + cbor_int(-1) + cbor_int(6) + cbor_int(-2) +
           cbor_bytes(x);
  }
  }
  return {};
}

// Ed25519 does its own hashing and takes no digest here, while the other two kinds use SHA-256. It
// also works only in one call over the whole message, which is why the message is not fed in piece
// by piece.
inline std::string sign(EVP_PKEY *key, TestKeyKind kind,
                        std::string_view message) {
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  EVP_DigestSignInit(ctx, nullptr,
                     kind == TestKeyKind::Ed25519 ? nullptr : EVP_sha256(),
                     nullptr, key);
  std::size_t size = 0;
  const auto *data = reinterpret_cast<const unsigned char *>(message.data());
  // With no output buffer, this call just asks for the largest possible size.
  EVP_DigestSign(ctx, nullptr, &size, data, message.size());
  std::string out(size, '\0');
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(out.data()), &size,
                 data, message.size());
  EVP_MD_CTX_free(ctx);
  // An ECDSA signature is DER encoded and varies in length, so it can be shorter than the size
  // first reported; the unused tail has to go.
  out.resize(size);
  return out;
}

} // namespace lc::webauthn::testing
