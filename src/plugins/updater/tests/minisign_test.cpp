#include "plugins/updater/minisign.h"

#include <gtest/gtest.h>

#include <string>

namespace zuvo::updater {
namespace {

Digest digest_of(const std::string &bytes) {
  StreamingDigest d;
  // In two pieces, as a download arrives.
  d.add(bytes.data(), bytes.size() / 2);
  d.add(bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2);
  return d.finish();
}

TEST(Minisign, VerdictsForGenuineAndTamperedSignatures) {
  const auto key = generate_key_pair();
  const auto other = generate_key_pair();
  const std::string package = "the new executable's bytes";
  const auto digest = digest_of(package);
  const std::string comment =
      "timestamp:1765000000 file:zuvo-vizedov-arozov version:1.0.7";
  const auto good = sign_digest(key, digest, comment);

  auto flipped = digest;
  flipped[5] ^= 1;
  auto changed_comment = good;
  changed_comment.trusted_comment =
      "timestamp:1765000000 file:zuvo-vizedov-arozov version:1.0.8";
  auto unhashed = good;
  unhashed.prehashed = false;
  auto relabelled = sign_digest(other, digest, comment);
  relabelled.key_id = key.id; // another key's signature under this key's id

  struct Case {
    const char *name;
    Signature signature;
    Digest digest;
    std::string offered;
    Verdict expected;
  };
  const Case cases[] = {
      {"good", good, digest, "1.0.7", Verdict::genuine},
      {"another key", sign_digest(other, digest, comment), digest, "1.0.7",
       Verdict::foreign_key},
      {"another key under this id", relabelled, digest, "1.0.7",
       Verdict::forged},
      {"a flipped byte", good, flipped, "1.0.7", Verdict::forged},
      {"a changed trusted comment", changed_comment, digest, "1.0.8",
       Verdict::comment_forged},
      {"an older package offered as new", good, digest, "1.0.8",
       Verdict::other_version},
      {"the unhashed form", unhashed, digest, "1.0.7", Verdict::unhashed},
  };
  const auto public_key = parse_public_key(public_key_text(key));
  ASSERT_TRUE(public_key);
  for (const auto &c : cases) {
    // Through the text form, as the feed carries it.
    const auto parsed = parse_signature(signature_text(c.signature));
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(verify(*public_key, *parsed, c.digest, c.offered), c.expected)
        << c.name;
  }
}

TEST(Minisign, ReadsTheConfiguredKeyInBase64AndRefusesMalformedText) {
  const auto key = generate_key_pair();
  const auto text = public_key_text(key);
  const auto encoded = to_base64(
      reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
  const auto parsed = parse_public_key(encoded);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->id, key.id);
  EXPECT_EQ(parsed->key, key.public_key);
  // The shipped configuration's key is a real minisign key.
  EXPECT_TRUE(
      parse_public_key("dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzl"
                       "GOEYwNUQ2MEMzRTM2MQpSV1JoNDhOZ1hmRDRlZUd5ajUxR25IOUNjcE"
                       "N2TmxXU0ovV0FkUE1SdVZ4TlJzUDcvdWdNTllHYwo="));

  for (const char *bad :
       {"", "not base64 at all!", "untrusted comment: x\nAAAA\n",
        "untrusted comment: x\n"})
    EXPECT_FALSE(parse_public_key(bad)) << bad;
  const auto signature =
      signature_text(sign_digest(key, digest_of("x"), "version:1.0.7"));
  for (const std::string &bad :
       {std::string(), signature.substr(0, signature.size() / 2),
        std::string("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n")})
    EXPECT_FALSE(parse_signature(bad)) << bad;
}

TEST(Minisign, SecretKeyTextRoundTrips) {
  const auto key = generate_key_pair();
  const auto back = parse_secret_key(secret_key_text(key));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, key.id);
  EXPECT_EQ(back->public_key, key.public_key);
  EXPECT_FALSE(parse_secret_key(public_key_text(key)));
}

TEST(Minisign, VersionIsReadOnlyAsAWholeLabel) {
  EXPECT_EQ(comment_version("timestamp:1 file:zuvo version:1.0.7"), "1.0.7");
  EXPECT_EQ(comment_version("version:2.0.0 file:x"), "2.0.0");
  EXPECT_EQ(comment_version("file:oldversion:9.9.9 version:1.0.7"), "1.0.7");
  EXPECT_EQ(comment_version("file:oldversion:9.9.9"), "");
}

} // namespace
} // namespace zuvo::updater
