/*
 * Builds OpenSSL public keys from decoded COSE maps and checks signatures with them. Both public
 * functions go through read_key, which picks a builder by key type and algorithm together. The
 * builders take size-checked members from the map; the EC and RSA ones share from_params, while
 * Ed25519 uses OpenSSL's raw key call. A null key means failure at any step and ends as nullopt or
 * false. No key is cached, so each call builds its own and frees it on return.
 */
#include "webauthn/cose_key.hpp"

#include <memory>
#include <string>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

namespace lc::webauthn {

namespace {

// COSE key labels and values (RFC 9053).
constexpr std::int64_t kKty = 1;
constexpr std::int64_t kAlg = 3;
constexpr std::int64_t kCrv = -1;
constexpr std::int64_t kX = -2;
constexpr std::int64_t kY = -3;
// The labels -1 and -2 are reused by key type: -1 is the curve above but the modulus here. The
// type must be known before they are read.
constexpr std::int64_t kRsaN = -1;
constexpr std::int64_t kRsaE = -2;
constexpr std::int64_t kKtyOkp = 1;
constexpr std::int64_t kKtyEc2 = 2;
constexpr std::int64_t kKtyRsa = 3;
constexpr std::int64_t kCrvP256 = 1;
constexpr std::int64_t kCrvEd25519 = 6;
constexpr std::size_t kMinRsaBytes = 256; // 2048 bits
constexpr std::size_t kMaxRsaBytes = 512; // 4096 bits

// OpenSSL's objects, each freed by its own function.
template <auto Release> struct Releaser {
  template <class T> void operator()(T *object) const { Release(object); }
};
// unique_ptr skips its deleter for null, so failed OpenSSL allocations can be wrapped first and
// tested afterwards.
template <class T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;
using Pkey = Owned<EVP_PKEY, EVP_PKEY_free>;

// Both bounds are inclusive byte counts. Null stands for a missing label, another kind or a size
// out of range; otherwise the pointer refers into key, which must outlive it.
const std::string *bytes_at(const CborValue &key, std::int64_t label,
                            std::size_t min_size, std::size_t max_size) {
  const auto *value = key.find(label);
  if (!value || value->kind != CborValue::Kind::Bytes)
    return nullptr;
  if (value->bytes.size() < min_size || value->bytes.size() > max_size)
    return nullptr;
  return &value->bytes;
}

// Callers may compare the result directly with a constant, since an empty optional equals none.
std::optional<std::int64_t> integer_at(const CborValue &key,
                                       std::int64_t label) {
  const auto *value = key.find(label);
  return value ? value->integer() : std::nullopt;
}

const auto *as_bytes(const std::string &text) {
  return reinterpret_cast<const unsigned char *>(text.data());
}

// The builder stays the caller's. Values pushed into it must still be alive here, because
// OSSL_PARAM_BLD_to_param is what copies them out; that is why the callers keep their point or
// numbers in locals.
Pkey from_params(const char *type, OSSL_PARAM_BLD *bld) {
  Owned<OSSL_PARAM, OSSL_PARAM_free> params(OSSL_PARAM_BLD_to_param(bld));
  Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0)
    return nullptr;
  // Raw until the call succeeds; then Pkey takes ownership.
  EVP_PKEY *key = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <=
      0)
    return nullptr;
  return Pkey(key);
}

Pkey ec_key(const CborValue &key) {
  const auto *x = bytes_at(key, kX, 32, 32);
  const auto *y = bytes_at(key, kY, 32, 32);
  if (!x || !y || integer_at(key, kCrv) != kCrvP256)
    return nullptr;
  // 0x04 marks an uncompressed point, giving 1 + 32 + 32 = 65 bytes. The exact coordinate sizes
  // required above keep x and y from shifting into each other.
  const std::string point = "\x04" + *x + *y;
  Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free> bld(OSSL_PARAM_BLD_new());
  if (!bld ||
      !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME,
                                       "prime256v1", 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                        point.data(), point.size())) {
    return nullptr;
  }
  // Building checks that the point lies on the curve.
  return from_params("EC", bld.get());
}

Pkey rsa_key(const CborValue &key) {
  const auto *n = bytes_at(key, kRsaN, kMinRsaBytes, kMaxRsaBytes);
  const auto *e = bytes_at(key, kRsaE, 1, 8);
  if (!n || !e)
    return nullptr;
  Owned<BIGNUM, BN_free> bn_n(
      BN_bin2bn(as_bytes(*n), static_cast<int>(n->size()), nullptr));
  Owned<BIGNUM, BN_free> bn_e(
      BN_bin2bn(as_bytes(*e), static_cast<int>(e->size()), nullptr));
  Owned<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free> bld(OSSL_PARAM_BLD_new());
  // The byte string's length alone proves little, as leading zeros count in it: 256 bytes starting
  // with 0x00 hold a number of at most 255 bytes, refused here.
  if (!bn_n || !bn_e || !bld ||
      BN_num_bytes(bn_n.get()) < static_cast<int>(kMinRsaBytes) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get())) {
    return nullptr;
  }
  return from_params("RSA", bld.get());
}

Pkey ed25519_key(const CborValue &key) {
  const auto *x = bytes_at(key, kX, 32, 32);
  if (!x || integer_at(key, kCrv) != kCrvEd25519)
    return nullptr;
  // A failed call returns null, which read_key treats like any other unusable key.
  return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                          as_bytes(*x), x->size()));
}

struct ReadKey {
  CoseAlgorithm algorithm;
  Pkey key;
};

// Type and algorithm must agree: an EC2 key labelled RS256 matches no branch and leaves pkey null,
// just as a failing builder does. The cast at the end is sound because only the three enum values
// reach it.
std::optional<ReadKey> read_key(const CborValue &key) {
  if (key.kind != CborValue::Kind::Map)
    return std::nullopt;
  const auto kty = integer_at(key, kKty);
  const auto alg = integer_at(key, kAlg);
  if (!kty || !alg)
    return std::nullopt;
  Pkey pkey;
  if (*kty == kKtyEc2 &&
      *alg == static_cast<std::int64_t>(CoseAlgorithm::Es256)) {
    pkey = ec_key(key);
  } else if (*kty == kKtyOkp &&
             *alg == static_cast<std::int64_t>(CoseAlgorithm::EdDsa)) {
    pkey = ed25519_key(key);
  } else if (*kty == kKtyRsa &&
             *alg == static_cast<std::int64_t>(CoseAlgorithm::Rs256)) {
    pkey = rsa_key(key);
  }
  if (!pkey)
    return std::nullopt;
  return ReadKey{static_cast<CoseAlgorithm>(*alg), std::move(pkey)};
}

} // namespace

// Builds the whole key just to name its algorithm, so a result also means that OpenSSL accepted
// the key.
std::optional<CoseAlgorithm> cose_key_algorithm(const CborValue &key) {
  auto read = read_key(key);
  if (!read)
    return std::nullopt;
  return read->algorithm;
}

bool verify_signature(const CborValue &key, std::string_view message,
                      std::string_view signature) {
  auto read = read_key(key);
  if (!read || signature.empty())
    return false;
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> ctx(EVP_MD_CTX_new());
  if (!ctx)
    return false;
  // Ed25519 hashes inside the signature scheme; the other two sign SHA-256.
  const EVP_MD *digest =
      read->algorithm == CoseAlgorithm::EdDsa ? nullptr : EVP_sha256();
  // Set by EVP_DigestVerifyInit and owned by ctx, so it must not be freed here.
  EVP_PKEY_CTX *key_ctx = nullptr;
  if (EVP_DigestVerifyInit(ctx.get(), &key_ctx, digest, nullptr,
                           read->key.get()) <= 0) {
    return false;
  }
  // RS256 means PKCS #1 v1.5 padding, set explicitly between init and verify.
  if (read->algorithm == CoseAlgorithm::Rs256 &&
      EVP_PKEY_CTX_set_rsa_padding(key_ctx, RSA_PKCS1_PADDING) <= 0) {
    return false;
  }
  // The one-shot call is needed because Ed25519 has no incremental update. Only 1 is success:
  // errors may be negative, which would convert to true without the comparison.
  return EVP_DigestVerify(
             ctx.get(),
             reinterpret_cast<const unsigned char *>(signature.data()),
             signature.size(),
             reinterpret_cast<const unsigned char *>(message.data()),
             message.size()) == 1;
}

} // namespace lc::webauthn
