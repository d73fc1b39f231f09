/*
 * Checks that COSE public keys are read and used correctly, and that keys of the wrong shape are
 * turned away. The first test makes a real key of each kind, writes it as CBOR, reads it back and
 * verifies signatures with it, good and spoiled. The second builds key maps by hand with one wrong
 * part each. Both go through read_key, so the key code is given parsed CBOR values, not raw bytes.
 */
#include <gtest/gtest.h>

#include "webauthn/cose_key.hpp"
#include "webauthn/tests/test_keys.hpp"

namespace {

using namespace lc::webauthn;
using namespace lc::webauthn::testing;

struct KeyCase {
  TestKeyKind kind;
  CoseAlgorithm algorithm;
  const char *name;
};

const std::vector<KeyCase> kKeyCases = {
    {TestKeyKind::Es256, CoseAlgorithm::Es256, "ES256"},
    {TestKeyKind::Rs256, CoseAlgorithm::Rs256, "RS256"},
    {TestKeyKind::Ed25519, CoseAlgorithm::EdDsa, "Ed25519"},
};

// A parse failure is recorded but does not stop the test; the caller goes on with an empty value.
// This matters for the refusal cases: a key that was not even valid CBOR would fail here instead
// of passing as a refused key.
CborValue read_key(const std::string &bytes) {
  auto value = read_cbor(bytes);
  EXPECT_TRUE(value);
  return value ? *value : CborValue{};
}

TEST(CoseKey, ChecksSignaturesOfEachAlgorithm) {
  for (const auto &c : kKeyCases) {
    SCOPED_TRACE(c.name);
    const auto key = make_key(c.kind);
    ASSERT_TRUE(key);
    const auto cose = read_key(cose_key(key.get(), c.kind));
    EXPECT_EQ(cose_key_algorithm(cose), c.algorithm);
    const std::string message = "authenticator data and the client data's hash";
    const auto signature = sign(key.get(), c.kind, message);
    EXPECT_TRUE(verify_signature(cose, message, signature));
    EXPECT_FALSE(verify_signature(cose, message + "!", signature));
    auto bent = signature;
    // Flips the lowest bit of the middle byte and keeps the length, so the refusal cannot come
    // from a size check alone. The cast is needed because the xor gives an int.
    bent[bent.size() / 2] = static_cast<char>(bent[bent.size() / 2] ^ 0x01);
    EXPECT_FALSE(verify_signature(cose, message, bent));
    EXPECT_FALSE(verify_signature(cose, message, ""));
    EXPECT_FALSE(verify_signature(cose, message, signature.substr(0, 10)));
    // Another key of the same kind signed it.
    const auto other = make_key(c.kind);
    EXPECT_FALSE(
        verify_signature(cose, message, sign(other.get(), c.kind, message)));
  }
}

TEST(CoseKey, RefusesKeysOfTheWrongShape) {
  const auto ec = make_key(TestKeyKind::Es256);
  const auto ec_cose = cose_key(ec.get(), TestKeyKind::Es256);
  // An uncompressed P-256 point is 65 bytes: a marker byte, 32 bytes of x, then 32 of y. Hence the
  // offsets 1 and 33 below.
  std::string point(65, '\0');
  std::size_t size = 0;
  EVP_PKEY_get_octet_string_param(
      ec.get(), OSSL_PKEY_PARAM_PUB_KEY,
      reinterpret_cast<unsigned char *>(point.data()), point.size(), &size);
  const auto x = point.substr(1, 32);
  const auto y = point.substr(33, 32);
  // Labels 1, 3, -1, -2 and -3 stand for key type, algorithm, curve, x and y. A good key would be
  // ec_map(2, -7, 1, x, y), and each use below departs from that in one argument.
  auto ec_map = [&](std::int64_t kty, std::int64_t alg, std::int64_t crv,
                    const std::string &px, const std::string &py) {
    return cbor_head(5, 5) + cbor_int(1) + cbor_int(kty) + cbor_int(3) +
           cbor_int(alg) + cbor_int(-1) + cbor_int(crv) + cbor_int(-2) +
           cbor_bytes(px) + cbor_int(-3) + cbor_bytes(py);
  };
  auto off_curve = y;
  // x stays as it was, so the changed y no longer satisfies the curve equation. Both coordinates
  // still have the right length, which leaves the point itself as the only thing wrong.
  off_curve[31] = static_cast<char>(off_curve[31] ^ 0x01);
  const auto rsa = make_key(TestKeyKind::Rs256);
  // The modulus is 256 bytes long. Two cases use its first 128 bytes, a number of 1024 bits; one
  // of them puts 128 zero bytes in front, so the string has full length while the number does not.
  const auto n = bn_param(rsa.get(), OSSL_PKEY_PARAM_RSA_N);

  struct Case {
    const char *name;
    std::string cose;
  };
  const std::vector<Case> cases = {
      {"not a map", cbor_bytes(ec_cose)},
      {"an EC key named EdDSA", ec_map(2, -8, 1, x, y)},
      {"an EC key on another curve", ec_map(2, -7, 2, x, y)},
      {"an EC key of another type", ec_map(1, -7, 1, x, y)},
      {"a short x", ec_map(2, -7, 1, x.substr(1), y)},
      {"a point off the curve", ec_map(2, -7, 1, x, off_curve)},
      {"an unknown algorithm", ec_map(2, -35, 1, x, y)},
      {"no algorithm", cbor_head(5, 1) + cbor_int(1) + cbor_int(2)},
      {"an RSA key of 1024 bits",
       cbor_head(5, 4) + cbor_int(1) + cbor_int(3) + cbor_int(3) +
           cbor_int(-257) + cbor_int(-1) + cbor_bytes(n.substr(0, 128)) +
           cbor_int(-2) + cbor_bytes("\x01\x00\x01")},
      {"an RSA key padded to length with zeros",
       cbor_head(5, 4) + cbor_int(1) + cbor_int(3) + cbor_int(3) +
           cbor_int(-257) + cbor_int(-1) +
           cbor_bytes(std::string(128, '\0') + n.substr(0, 128)) +
           cbor_int(-2) + cbor_bytes("\x01\x00\x01")},
      {"an Ed25519 key on another curve",
       cbor_head(5, 4) + cbor_int(1) + cbor_int(1) + cbor_int(3) +
           cbor_int(-8) + cbor_int(-1) + cbor_int(7) + cbor_int(-2) +
           cbor_bytes(x)},
  };
  const std::string message = "m";
  // Made with the real EC key. Several cases keep its true x and y, so this signature could verify
  // if the wrong label beside them were ignored.
  const auto signature = sign(ec.get(), TestKeyKind::Es256, message);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto cose = read_key(c.cose);
    EXPECT_EQ(cose_key_algorithm(cose), std::nullopt);
    // The signature check has to refuse the key by itself, without relying on a caller to ask for
    // the algorithm first.
    EXPECT_FALSE(verify_signature(cose, message, signature));
  }
}

} // namespace
