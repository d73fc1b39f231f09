/*
 * Runs the two WebAuthn ceremonies, registration and assertion, against answers built by a
 * software authenticator, with no browser or device involved. Client data JSON and authenticator
 * data are made first, then wrapped or signed, and handed to verify_registration or
 * verify_assertion together with the expected challenge and relying party. A passkey made by the
 * first call supplies the stored key for the second. The refusal tests start from a good answer
 * and spoil one part, so the Refusal value shows which check caught it. Shared constants describe
 * the good case.
 */
#include <gtest/gtest.h>

#include "common/crypto.hpp"
#include "webauthn/ceremony.hpp"
#include "webauthn/tests/software_authenticator.hpp"

namespace {

using namespace lc::webauthn;
using namespace lc::webauthn::testing;

// The raw 16 bytes, not their encoded form: client_data_json base64url-encodes them for the JSON,
// while the verify functions are given this string as it is.
const std::string kChallenge = "sixteen byte chl";
const std::string kOrigin = "http://localhost:5179";
// The id must match the default rp_id of Authenticator::auth_data, whose hash the verifier
// compares. Origins are judged by the localhost_origin function rather than by a fixed string, so
// the port may vary.
const RelyingParty kParty{"localhost", localhost_origin};

// The defaults describe a good answer, so a test names just the part it spoils. The extra text
// goes in raw after the origin value and therefore has to begin with a comma, as in
// ,"crossOrigin":true.
std::string client_data(std::string_view type,
                        std::string_view challenge = kChallenge,
                        std::string_view origin = kOrigin,
                        std::string_view extra = "") {
  return client_data_json(type, challenge, origin, extra);
}

// Good answers carry both flags; passing one of them alone gives the "no user presence" and "no
// user verification" cases.
constexpr std::uint8_t kUpUv = kFlagUserPresent | kFlagUserVerified;

struct KindCase {
  TestKeyKind kind;
  const char *name;
};
const std::vector<KindCase> kKinds = {{TestKeyKind::Es256, "ES256"},
                                      {TestKeyKind::Rs256, "RS256"},
                                      {TestKeyKind::Ed25519, "Ed25519"}};

TEST(Ceremony, MakesAndUsesAPasskeyOfEachKind) {
  for (const auto &k : kKinds) {
    SCOPED_TRACE(k.name);
    const Authenticator authenticator{k.kind};
    // The attested-data flag is not passed here because auth_data adds it when its third argument
    // is true. The backed-up flag is what the synced expectation below depends on.
    const auto made =
        verify_registration({client_data("webauthn.create"),
                             authenticator.attestation(authenticator.auth_data(
                                 kUpUv | kFlagBackedUp, 0, true))},
                            kChallenge, kParty);
    // An assertion, not an expectation: without an accepted registration there is no key to build
    // the stored passkey from. It ends the whole test, so later kinds are not tried.
    ASSERT_EQ(made.refusal, Refusal::None);
    EXPECT_EQ(made.passkey.credential_id, authenticator.credential_id);
    EXPECT_EQ(made.passkey.aaguid, authenticator.aaguid);
    EXPECT_TRUE(made.passkey.synced);

    // The stored key is the one the verifier took out of the attestation, so the sign-in that
    // follows also proves that the key survived the trip. Its count is 0, and the answer's 5 is
    // higher, which makes 5 the new count.
    const StoredPasskey stored{made.passkey.cose_key, made.passkey.sign_count,
                               "user-1"};
    const auto used = verify_assertion(
        authenticator.assertion(kUpUv, 5, client_data("webauthn.get")),
        kChallenge, kParty, stored);
    EXPECT_EQ(used.refusal, Refusal::None);
    EXPECT_EQ(used.sign_count, 5u);
  }
}

TEST(Ceremony, ReadsBackupStateAndExtensions) {
  const Authenticator authenticator{TestKeyKind::Es256};
  // Extension output follows the COSE key and is a CBOR map: here one pair, the text "credProtect"
  // with the integer 2. The flag and the bytes must come together, as the second half of this test
  // shows.
  auto data = authenticator.auth_data(kUpUv | kFlagExtensions, 0, true) +
              cbor_head(5, 1) + cbor_text("credProtect") + cbor_int(2);
  const auto made = verify_registration(
      {client_data("webauthn.create"), authenticator.attestation(data)},
      kChallenge, kParty);
  EXPECT_EQ(made.refusal, Refusal::None);
  EXPECT_FALSE(made.passkey.synced);
  // Bytes after the key with no extensions flag are junk.
  data = authenticator.auth_data(kUpUv, 0, true) + "x";
  EXPECT_EQ(verify_registration({client_data("webauthn.create"),
                                 authenticator.attestation(data)},
                                kChallenge, kParty)
                .refusal,
            Refusal::AuthData);
}

// Each case changes one thing in a registration that would otherwise pass, so a different Refusal
// means the checks ran in another order or one was missed.
TEST(Ceremony, RefusesEachFaultOfARegistration) {
  const Authenticator a{TestKeyKind::Es256};
  const auto good_data = a.auth_data(kUpUv, 0, true);
  struct Case {
    const char *name;
    Registration answer;
    Refusal refusal;
  };
  // Two cases rest on byte counts. Authenticator data has 37 fixed bytes, then 16 of aaguid, 2 of
  // length and 15 of credential id, so a cut at 60 falls inside the id. The bad CBOR announces
  // three pairs and ends after the first key; its literal is split because the f of "fmt" would
  // otherwise be read as part of the hex escape.
  const std::vector<Case> cases = {
      {"junk JSON",
       {"{not json", a.attestation(good_data)},
       Refusal::ClientData},
      {"client data without origin",
       {R"({"type":"webauthn.create","challenge":"c2l4"})",
        a.attestation(good_data)},
       Refusal::ClientData},
      {"a get answer",
       {client_data("webauthn.get"), a.attestation(good_data)},
       Refusal::Type},
      {"another challenge",
       {client_data("webauthn.create", "another challenge"),
        a.attestation(good_data)},
       Refusal::Challenge},
      {"an https origin",
       {client_data("webauthn.create", kChallenge, "https://localhost:5179"),
        a.attestation(good_data)},
       Refusal::Origin},
      {"another host",
       {client_data("webauthn.create", kChallenge,
                    "http://localhost.evil.example"),
        a.attestation(good_data)},
       Refusal::Origin},
      {"a cross-origin frame",
       {client_data("webauthn.create", kChallenge, kOrigin,
                    R"(,"crossOrigin":true)"),
        a.attestation(good_data)},
       Refusal::Origin},
      {"bad CBOR",
       {client_data("webauthn.create"), "\xa3\x63"
                                        "fmt"},
       Refusal::Attestation},
      {"a packed attestation",
       {client_data("webauthn.create"), a.attestation(good_data, "packed")},
       Refusal::Attestation},
      {"authenticator data cut short",
       {client_data("webauthn.create"), a.attestation(good_data.substr(0, 60))},
       Refusal::AuthData},
      {"another relying party",
       {client_data("webauthn.create"),
        a.attestation(a.auth_data(kUpUv, 0, true, "evil.example"))},
       Refusal::RpIdHash},
      {"no user presence",
       {client_data("webauthn.create"),
        a.attestation(a.auth_data(kFlagUserVerified, 0, true))},
       Refusal::UserPresent},
      {"no user verification",
       {client_data("webauthn.create"),
        a.attestation(a.auth_data(kFlagUserPresent, 0, true))},
       Refusal::UserVerified},
      {"no credential data",
       {client_data("webauthn.create"),
        a.attestation(a.auth_data(kUpUv, 0, false))},
       Refusal::Key},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verify_registration(c.answer, kChallenge, kParty).refusal,
              c.refusal);
  }
}

TEST(Ceremony, RefusesEachFaultOfAnAssertion) {
  const Authenticator a{TestKeyKind::Es256};
  const Authenticator other{TestKeyKind::Es256};
  // The stored count of 7 is the base for the counter cases: good answers send 8, while 7 and 3
  // must both be refused.
  const StoredPasskey stored{a.cose(), 7, "user-1"};
  const auto get = client_data("webauthn.get");
  struct Case {
    const char *name;
    Assertion answer;
    Refusal refusal;
  };
  // Changes the answer after it was signed. Junk client data and cut authenticator data also break
  // the signature, yet their cases expect ClientData and AuthData, so those checks have to report
  // before the signature check does.
  auto with = [&](auto change) {
    auto answer = a.assertion(kUpUv, 8, get);
    change(answer);
    return answer;
  };
  // The added space in one case leaves the JSON's meaning alone and changes just its bytes, so
  // nothing but the signature can reveal it. The user handle is outside the signed bytes and needs
  // its own comparison.
  const std::vector<Case> cases = {
      {"junk JSON", with([](Assertion &x) { x.client_data_json = "[]"; }),
       Refusal::ClientData},
      {"a create answer", a.assertion(kUpUv, 8, client_data("webauthn.create")),
       Refusal::Type},
      {"a replayed challenge",
       a.assertion(kUpUv, 8, client_data("webauthn.get", "old challenge")),
       Refusal::Challenge},
      {"another origin",
       a.assertion(
           kUpUv, 8,
           client_data("webauthn.get", kChallenge, "http://127.0.0.1:5179")),
       Refusal::Origin},
      {"another relying party", a.assertion(kUpUv, 8, get, "evil.example"),
       Refusal::RpIdHash},
      {"no user presence", a.assertion(kFlagUserVerified, 8, get),
       Refusal::UserPresent},
      {"no user verification", a.assertion(kFlagUserPresent, 8, get),
       Refusal::UserVerified},
      {"short authenticator data",
       with([](Assertion &x) { x.authenticator_data.resize(20); }),
       Refusal::AuthData},
      {"another key's signature", other.assertion(kUpUv, 8, get),
       Refusal::Signature},
      {"client data changed after signing",
       with([&](Assertion &x) { x.client_data_json = get + " "; }),
       Refusal::Signature},
      {"a counter that stood still", a.assertion(kUpUv, 7, get),
       Refusal::SignCount},
      {"a counter that went back", a.assertion(kUpUv, 3, get),
       Refusal::SignCount},
      {"another user's handle",
       with([](Assertion &x) { x.user_handle = "user-2"; }),
       Refusal::UserHandle},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verify_assertion(c.answer, kChallenge, kParty, stored).refusal,
              c.refusal);
  }
  // An authenticator without a counter sends 0 every time; a missing user
  // handle is no refusal.
  auto quiet = a.assertion(kUpUv, 0, get);
  quiet.user_handle.clear();
  EXPECT_EQ(verify_assertion(quiet, kChallenge, kParty, stored).refusal,
            Refusal::None);
  // With a stored count of 0, a first count of 3 is an ordinary step up; the same 3 was refused
  // above against a stored 7.
  EXPECT_EQ(verify_assertion(a.assertion(kUpUv, 3, get), kChallenge, kParty,
                             {a.cose(), 0, "user-1"})
                .refusal,
            Refusal::None);
}

TEST(Ceremony, LocalhostOrigins) {
  struct Case {
    const char *origin;
    bool allowed;
  };
  // Scheme and host must match exactly and nothing may follow the port. A colon calls for digits
  // after it, so an empty port and 51x9 fail, while leaving out the port altogether is fine.
  const std::vector<Case> cases = {
      {"http://localhost", true},        {"http://localhost:5179", true},
      {"http://localhost:65535", true},  {"https://localhost:5179", false},
      {"http://localhost:", false},      {"http://localhost:51x9", false},
      {"http://localhost.evil", false},  {"http://127.0.0.1:5179", false},
      {"http://localhost:5179/", false}, {"zuvo://localhost", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(localhost_origin(c.origin), c.allowed) << c.origin;
}

} // namespace
