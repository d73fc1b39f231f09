/*
 * Takes passkeys through their whole life against the functions, with a software authenticator
 * answering in place of a real device: adding, signing in, removing, and passing the job to a
 * browser page. Each ceremony has two halves: a start call hands out options with a challenge and
 * its id, and a later call returns the authenticator's answer to that challenge. The fixture keeps
 * one owner, one authenticator and one clock offset for a test, so time limits are met by moving
 * the clock. A handoff adds two parties, the app that polls with a secret and the page that works
 * with the key from the link.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/json_input.hpp"
#include "docstore/values.hpp"
#include "functions/mailbox.hpp"
#include "functions/passkey_handoffs.hpp"
#include "functions/staff_visit.hpp"
#include "functions/tests/function_test_fixture.hpp"
#include "webauthn/tests/software_authenticator.hpp"

namespace {
using nlohmann::json;
namespace http = lc::server::http;
namespace wa = lc::webauthn;
using lc::crypto::base64url_decode;
using lc::crypto::base64url_encode;

// The tests expect this same text whichever check turned the answer down, so the reply does not
// tell the caller which one it was.
constexpr const char *kRefused =
    "That passkey could not be checked. Try again, or sign in another way.";
// The options ask for user verification as required, so a good answer carries both flags; presence
// alone is one of the refused cases.
constexpr std::uint8_t kUpUv = wa::kFlagUserPresent | wa::kFlagUserVerified;
// In WebAuthn the origin includes scheme and port, while the relying party id is the bare host,
// here localhost.
const std::string kOrigin = "http://localhost:5179";
// The browser and os given here come back in the passkey list as "Chrome on Linux".
const json kDevice = {{"id", "device-0123456789ab"},
                      {"kind", "web"},
                      {"os", "linux"},
                      {"browser", "chrome"}};

// An owner of a factory with a passkey-capable authenticator at hand.
class PasskeyFunctionsTest
    : public lc::functions::test_support::FunctionFixture {
public:
  PasskeyFunctionsTest() : FunctionFixture("lc-passkey-") {}
  void SetUp() override {
    FunctionFixture::SetUp();
    owner = users_->create("owner@example.com", "pw-123456", "Owner",
                           clock_.now_ms() - 5000, "owner-1");
    store_->write_documents([](lc::store::DocumentBatch &b) {
      b.set("users/owner-1", lc::docstore::fields_from_plain(
                                 {{"role", "owner"}, {"factory_id", "f1"}}));
      b.set("factory_configs/f1",
            lc::docstore::fields_from_plain({{"name", "Mill"}}));
    });
    // This has to equal the user id that the creation options carry, because a sign-in answer with
    // another handle is refused.
    authenticator.user_handle = "owner-1";
  }

  // An empty token stands for a caller who is not signed in, as in the accountSignIn and
  // passkeyPage calls.
  json post(const std::string &fn, const std::string &tok, const json &body,
            int expected) {
    return call(http::verb::post, "/functions/" + fn, tok, body.dump(),
                expected);
  }
  // Take the token before moving the clock when a test measures time since sign-in.
  std::string fresh_token() { return token(owner); }
  // The clock takes a total offset and not a step, so the sum is kept here: 299 s and then 1 s
  // sets 299,000 ms and then 300,000 ms.
  void advance_s(std::int64_t seconds) {
    skew_ms += seconds * 1000;
    clock_.set_skew_ms(skew_ms);
  }

  // Options carry the challenge as base64url, and the client data builder is given the decoded
  // bytes. The options must hold a valid base64url challenge.
  static std::string challenge_of(const json &options) {
    return *base64url_decode(options["challenge"].get<std::string>());
  }
  // Sign-in client data that names the options' challenge beside an array
  // nested past what any outside JSON may hold.
  static std::string deep_client_data(const json &options) {
    // Ten levels past the limit, with as many closing brackets as opening ones, so the text is
    // well formed and depth is the only thing wrong with it.
    constexpr std::size_t kLevels = lc::kMaxJsonDepth + 10;
    return wa::testing::client_data_json(
        "webauthn.get", challenge_of(options), kOrigin,
        ",\"x\":" + std::string(kLevels, '[') + std::string(kLevels, ']'));
  }
  // Builds the answer to creation options. The backed-up flag is what the passkey list later
  // reports as synced. The attestation is made without the client data, since the options ask for
  // attestation "none", which carries no signature over it.
  json creation(const json &options, const std::string &origin = kOrigin) {
    const std::string client = wa::testing::client_data_json(
        "webauthn.create", challenge_of(options), origin);
    const std::string attestation = authenticator.attestation(
        authenticator.auth_data(kUpUv | wa::kFlagBackedUp, 0, true));
    return credential({{"clientDataJSON", base64url_encode(client)},
                       {"attestationObject", base64url_encode(attestation)},
                       {"transports", {"internal"}}});
  }
  // The defaults give a good answer apart from the counter, which the caller picks. Origin, flags
  // and relying party go in before signing, so a test that changes one of them still gets a
  // signature that matches its data, and the refusal must come from the check on that value.
  json assertion(const json &options, std::uint32_t count,
                 const std::string &origin = kOrigin,
                 std::uint8_t flags = kUpUv,
                 const std::string &rp_id = "localhost") {
    const auto a = authenticator.assertion(
        flags, count,
        wa::testing::client_data_json("webauthn.get", challenge_of(options),
                                      origin),
        rp_id);
    return credential(
        {{"clientDataJSON", base64url_encode(a.client_data_json)},
         {"authenticatorData", base64url_encode(a.authenticator_data)},
         {"signature", base64url_encode(a.signature)},
         {"userHandle", base64url_encode(a.user_handle)}});
  }
  // The credential id is read at the time of the call, so a test can change it on the
  // authenticator to act as a second passkey.
  json credential(const json &response) {
    const std::string id = base64url_encode(authenticator.credential_id);
    return {{"id", id},
            {"rawId", id},
            {"type", "public-key"},
            {"clientExtensionResults", json::object()},
            {"response", response}};
  }
  // Adds the authenticator's passkey to the owner's account from this page.
  void add_here() {
    // A token from a sign-in just now falls inside the time in which adding asks for no proof, so
    // the start call needs neither password nor code.
    const std::string t = fresh_token();
    const auto started = post(
        "accountSecurity", t,
        {{"action", "passkey_add_start"}, {"via", "here"}, {"device", kDevice}},
        200);
    post("accountSecurity", t,
         {{"action", "passkey_add_finish"},
          {"challenge_id", started["challenge_id"]},
          {"response", creation(started["options"])},
          {"device", kDevice}},
         200);
  }
  json sign_in_options() {
    return post("accountSignIn", "", {{"action", "passkey_options"}}, 200);
  }
  json methods(const std::string &t) {
    return post("accountSecurity", t,
                {{"action", "sign_in_methods"}, {"device", kDevice}}, 200);
  }
  // The key follows "#h=", three characters long, so a link ending in "#h=ab12" gives "ab12".
  // Browsers do not send the part after # to the server, so the page has to pass the key on
  // itself, as the h field.
  std::string page_key(const json &start) {
    const std::string url = start["url"];
    return url.substr(url.find("#h=") + 3);
  }
  // The page is not signed in; the key alone tells the function which handoff it is working on.
  json page(const std::string &key, json body, int expected) {
    body["h"] = key;
    return post("passkeyPage", "", body, expected);
  }

  lc::auth::UserRecord owner;
  // An ES256 key matches algorithm -7, the first one the creation options offer.
  wa::testing::Authenticator authenticator{wa::testing::TestKeyKind::Es256};
  std::int64_t skew_ms = 0;
};

// Follows one passkey from an empty list to a sign-in, then sends the same sign-in answer a second
// time.
TEST_F(PasskeyFunctionsTest, AddsAPasskeyHereAndSignsInWithIt) {
  const std::string t = fresh_token();
  const auto before = methods(t);
  EXPECT_EQ(before["passwordless"], true);
  EXPECT_EQ(before["passkeys"], json::array());
  EXPECT_EQ(before["passkey_limit"], 10);
  EXPECT_EQ(before["add_needs_proof"], false);
  EXPECT_EQ(before["rp_id"], "localhost");

  const auto started =
      post("accountSecurity", t,
           {{"action", "passkey_add_start"}, {"via", "here"}}, 200);
  EXPECT_EQ(started["via"], "here");
  const json &o = started["options"];
  EXPECT_EQ(o["rp"]["id"], "localhost");
  EXPECT_EQ(base64url_decode(o["user"]["id"].get<std::string>()), "owner-1");
  EXPECT_EQ(o["user"]["name"], "owner@example.com");
  std::vector<int> algs;
  for (const auto &p : o["pubKeyCredParams"])
    algs.push_back(p["alg"]);
  // These are COSE numbers: -7 is ES256, -8 EdDSA and -257 RS256. WebAuthn reads the list as an
  // order of preference, so the order is checked too.
  EXPECT_EQ(algs, (std::vector<int>{-7, -8, -257}));
  // Sign-in options name no credentials, so the authenticator must store the passkey itself to be
  // able to find it later.
  EXPECT_EQ(o["authenticatorSelection"]["residentKey"], "required");
  EXPECT_EQ(o["authenticatorSelection"]["userVerification"], "required");
  EXPECT_EQ(o["attestation"], "none");
  EXPECT_EQ(o["timeout"], 60000);
  EXPECT_EQ(o["excludeCredentials"], json::array());
  post("accountSecurity", t,
       {{"action", "passkey_add_finish"},
        {"challenge_id", started["challenge_id"]},
        {"response", creation(o)},
        {"device", kDevice}},
       200);
  EXPECT_EQ(
      lc::functions::list_mail(*services_, "owner@example.com")[0]["kind"],
      "passkey_added");

  const auto after = methods(t);
  ASSERT_EQ(after["passkeys"].size(), 1u);
  const json &row = after["passkeys"][0];
  EXPECT_EQ(row["id"], base64url_encode(authenticator.credential_id));
  EXPECT_EQ(row["synced"], true);
  EXPECT_EQ(row["created_on"], "Chrome on Linux");
  EXPECT_EQ(row["provider"], "");
  EXPECT_TRUE(row["last_used_at"].is_null());
  // The next add leaves this authenticator out.
  const auto again =
      post("accountSecurity", t,
           {{"action", "passkey_add_start"}, {"via", "here"}}, 200);
  // The new passkey is now listed as excluded, which makes an authenticator that holds it decline
  // to create another for this account.
  ASSERT_EQ(again["options"]["excludeCredentials"].size(), 1u);
  EXPECT_EQ(again["options"]["excludeCredentials"][0]["id"], row["id"]);

  const auto options = sign_in_options();
  EXPECT_EQ(options["options"]["rpId"], "localhost");
  EXPECT_EQ(options["options"]["timeout"], 60000);
  // No account is known at this point; the passkey the user picks tells the function who is
  // signing in.
  EXPECT_EQ(options["options"]["allowCredentials"], json::array());
  EXPECT_EQ(options["options"]["userVerification"], "required");
  // Kept in a variable so that the replay at the end sends exactly the same bytes.
  const json answer = assertion(options["options"], 1);
  const auto signed_in = post("accountSignIn", "",
                              {{"action", "passkey_verify"},
                               {"challenge_id", options["challenge_id"]},
                               {"response", answer},
                               {"device", kDevice}},
                              200);
  EXPECT_EQ(signed_in["email"], "owner@example.com");
  // Signing in returns a custom token; reading it back proves that it was issued for the passkey's
  // owner.
  const auto custom =
      identity_->read_custom_token(signed_in["token"].get<std::string>());
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->first, "owner-1");
  // The older token still reads the list, which now shows the passkey sign-in and its time of use.
  const auto listed = methods(t);
  EXPECT_EQ(listed["recent"][0]["method"], "passkey");
  EXPECT_FALSE(listed["passkeys"][0]["last_used_at"].is_null());
  // The same answer again: its challenge is used up.
  EXPECT_EQ(post("accountSignIn", "",
                 {{"action", "passkey_verify"},
                  {"challenge_id", options["challenge_id"]},
                  {"response", answer}},
                 400)["error"],
            kRefused);
}

// Options the page fetched ahead and reused to the end of its window, then a
// prompt answered just before its timeout.
TEST_F(PasskeyFunctionsTest, OptionsStayGoodForTheReuseWindowAndThePrompt) {
  // 150 s of reuse plus 59 s of the 60 s prompt gives 209 s. The challenge has to outlive that;
  // the refusal test finds it expired at 271 s.
  constexpr std::int64_t kLatestAnswerS = 150 + 59;
  const std::string t = fresh_token();
  const auto started =
      post("accountSecurity", t,
           {{"action", "passkey_add_start"}, {"via", "here"}}, 200);
  advance_s(kLatestAnswerS);
  post("accountSecurity", t,
       {{"action", "passkey_add_finish"},
        {"challenge_id", started["challenge_id"]},
        {"response", creation(started["options"])}},
       200);

  // These options are fetched after the first move of the clock, so their age starts at zero and
  // again reaches 209 s, not 418 s.
  const auto options = sign_in_options();
  advance_s(kLatestAnswerS);
  post("accountSignIn", "",
       {{"action", "passkey_verify"},
        {"challenge_id", options["challenge_id"]},
        {"response", assertion(options["options"], 1)}},
       200);
}

// Client data past the input limit reads as no client data at all: refused
// before its challenge is looked up, so the real answer still signs in.
TEST_F(PasskeyFunctionsTest, ClientDataTooDeepLeavesTheChallengeUnspent) {
  add_here();
  const auto options = sign_in_options();
  auto deep = assertion(options["options"], 1);
  deep["response"]["clientDataJSON"] =
      base64url_encode(deep_client_data(options["options"]));
  const json verify = {{"action", "passkey_verify"},
                       {"challenge_id", options["challenge_id"]}};
  json bad = verify;
  bad["response"] = deep;
  EXPECT_EQ(post("accountSignIn", "", bad, 400)["error"], kRefused);
  // The same challenge id and the same counter as in the refused try. Success shows that the
  // refusal neither spent the challenge nor recorded the counter.
  json good = verify;
  good["response"] = assertion(options["options"], 1);
  post("accountSignIn", "", good, 200);
}

// Runs a table of answers that are each wrong in a chosen way, against a real passkey on the
// account, and ends with the signature counter, which needs an accepted sign-in first.
TEST_F(PasskeyFunctionsTest, RefusesEveryBadSignInAnswer) {
  add_here();
  struct Case {
    const char *name;
    std::function<json(PasskeyFunctionsTest &, const json &options)> answer;
    // Runs after the answer is made and before it is sent, so moving the clock ages a challenge
    // that has already been signed.
    std::function<void(PasskeyFunctionsTest &)> before = nullptr;
    std::string challenge_id = {}; // empty: the options' own
  };
  const std::vector<Case> cases = {
      {"not an object",
       [](PasskeyFunctionsTest &, const json &) { return json("junk"); }},
      {"no response",
       [](PasskeyFunctionsTest &t, const json &o) {
         auto c = t.assertion(o, 1);
         c.erase("response");
         return c;
       }},
      {"client data not base64url",
       [](PasskeyFunctionsTest &t, const json &o) {
         // Edited after signing, like the other cases that overwrite a response field, so the
         // function receives text that cannot be decoded.
         auto c = t.assertion(o, 1);
         c["response"]["clientDataJSON"] = "***";
         return c;
       }},
      {"client data not JSON",
       [](PasskeyFunctionsTest &t, const json &o) {
         auto c = t.assertion(o, 1);
         c["response"]["clientDataJSON"] = base64url_encode("{not json");
         return c;
       }},
      {"another origin",
       [](PasskeyFunctionsTest &t, const json &o) {
         return t.assertion(o, 1, "https://evil.example");
       }},
      {"another relying party",
       [](PasskeyFunctionsTest &t, const json &o) {
         // The authenticator data holds a hash of the relying party id, so this answer is properly
         // signed but for another site.
         return t.assertion(o, 1, kOrigin, kUpUv, "evil.example");
       }},
      {"not user verified",
       [](PasskeyFunctionsTest &t, const json &o) {
         return t.assertion(o, 1, kOrigin, wa::kFlagUserPresent);
       }},
      {"bad signature",
       [](PasskeyFunctionsTest &t, const json &o) {
         auto c = t.assertion(o, 1);
         std::string sig =
             *base64url_decode(c["response"]["signature"].get<std::string>());
         // Flipping one bit keeps the length unchanged, and the result is still valid base64url,
         // so the answer gets as far as the signature check.
         sig[sig.size() / 2] ^= 1;
         c["response"]["signature"] = base64url_encode(sig);
         return c;
       }},
      {"unknown credential",
       [](PasskeyFunctionsTest &t, const json &o) {
         auto c = t.assertion(o, 1);
         // Only rawId changes; id still names the real passkey, so the two disagree.
         c["rawId"] = base64url_encode("someone else's key");
         return c;
       }},
      {"another user's handle",
       [](PasskeyFunctionsTest &t, const json &o) {
         // A WebAuthn signature covers the authenticator data and the client data hash but not the
         // user handle. The signature therefore still matches, and only comparing the handle with
         // the passkey's account can catch the swap.
         auto c = t.assertion(o, 1);
         c["response"]["userHandle"] = base64url_encode("owner-2");
         return c;
       }},
      {"client data nested too deep",
       [](PasskeyFunctionsTest &t, const json &o) {
         auto c = t.assertion(o, 1);
         c["response"]["clientDataJSON"] =
             base64url_encode(deep_client_data(o));
         return c;
       }},
      {"expired challenge",
       [](PasskeyFunctionsTest &t, const json &o) { return t.assertion(o, 1); },
       [](PasskeyFunctionsTest &t) { t.advance_s(271); }},
      {"another challenge id",
       [](PasskeyFunctionsTest &t, const json &o) { return t.assertion(o, 1); },
       nullptr, "made-up"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own challenge, so one spent by an earlier case cannot be the reason for a
    // refusal. The counter can stay at 1 throughout because no answer in the table is accepted.
    const auto options = sign_in_options();
    const json answer = c.answer(*this, options["options"]);
    if (c.before)
      c.before(*this);
    const auto r =
        post("accountSignIn", "",
             {{"action", "passkey_verify"},
              {"challenge_id", c.challenge_id.empty() ? options["challenge_id"]
                                                      : json(c.challenge_id)},
              {"response", answer}},
             400);
    EXPECT_EQ(r["error"], kRefused);
    EXPECT_FALSE(r.contains("token"));
  }
  // A counter that does not grow past the last one seen.
  const auto first = sign_in_options();
  post("accountSignIn", "",
       {{"action", "passkey_verify"},
        {"challenge_id", first["challenge_id"]},
        {"response", assertion(first["options"], 7)}},
       200);
  // The accepted sign-in left the counter at 7, so an answer with 7 again is refused although its
  // challenge is new; 8 would be the lowest to pass. A repeated count can mean that the key was
  // copied.
  const auto cloned = sign_in_options();
  EXPECT_EQ(post("accountSignIn", "",
                 {{"action", "passkey_verify"},
                  {"challenge_id", cloned["challenge_id"]},
                  {"response", assertion(cloned["options"], 7)}},
                 400)["error"],
            kRefused);
}

// A refused creation must leave no trace: the list stays empty and no mail announces a passkey
// that was not added.
TEST_F(PasskeyFunctionsTest, RefusesABadNewPasskeyAndKeepsTheAccount) {
  const std::string t = fresh_token();
  const auto started =
      post("accountSecurity", t,
           {{"action", "passkey_add_start"}, {"via", "here"}}, 200);
  EXPECT_EQ(
      post("accountSecurity", t,
           {{"action", "passkey_add_finish"},
            {"challenge_id", started["challenge_id"]},
            {"response", creation(started["options"], "https://evil.example")}},
           400)["error"],
      kRefused);
  EXPECT_EQ(methods(t)["passkeys"], json::array());
  EXPECT_TRUE(
      lc::functions::list_mail(*services_, "owner@example.com").empty());
}

// The page may first offer a passkey 8 minutes after a sign-in and then use
// the options it fetched for 150 s: all that time the add needs no proof.
TEST_F(PasskeyFunctionsTest, AddingNeedsNoProofWhileThePageMayOfferIt) {
  const std::string t = fresh_token();
  const json here = {{"action", "passkey_add_start"}, {"via", "here"}};
  const json browser = {{"action", "passkey_add_start"}, {"via", "browser"}};
  // 479 s after the sign-in, the last second before the page's 8 minutes are up.
  advance_s(8 * 60 - 1);
  EXPECT_EQ(methods(t)["add_needs_proof"], false);
  EXPECT_EQ(post("accountSecurity", t, here, 200)["via"], "here");
  // Now 479 + 151 = 630 s, which is exactly 8 minutes plus 150 s. The limit itself still counts as
  // inside, for either way of adding.
  advance_s(150 + 1);
  EXPECT_EQ(methods(t)["add_needs_proof"], false);
  EXPECT_EQ(post("accountSecurity", t, browser, 200)["via"], "browser");
  // At 631 s the time is over. The list and the start call have to agree, since the page goes by
  // the first and the second enforces it.
  advance_s(1);
  EXPECT_EQ(methods(t)["add_needs_proof"], true);
  EXPECT_EQ(post("accountSecurity", t, here, 400)["code"], "proof_needed");
}

// After 660 s, past the 630 s limit, a start needs the account's password or a mailed code. A
// wrong password gets the same proof_needed code as no password at all.
TEST_F(PasskeyFunctionsTest, AddingLongAfterSigningInNeedsProof) {
  const std::string t = fresh_token();
  advance_s(11 * 60);
  EXPECT_EQ(methods(t)["add_needs_proof"], true);
  const json start = {{"action", "passkey_add_start"}, {"via", "here"}};
  EXPECT_EQ(post("accountSecurity", t, start, 400)["code"], "proof_needed");
  json wrong = start;
  wrong["password"] = "not-it";
  EXPECT_EQ(post("accountSecurity", t, wrong, 400)["code"], "proof_needed");
  json right = start;
  right["password"] = "pw-123456";
  EXPECT_EQ(post("accountSecurity", t, right, 200)["via"], "here");

  post("accountSecurity", t, {{"action", "confirm_code_send"}}, 200);
  // The proof travels in the start call itself, so a copy of that body with the code added is
  // enough. The code is read from the first mail in the list.
  json by_code = start;
  by_code["code"] =
      lc::functions::list_mail(*services_, "owner@example.com")[0]["code"];
  EXPECT_EQ(post("accountSecurity", t, by_code, 200)["via"], "here");
}

TEST_F(PasskeyFunctionsTest, RemovesOneOrEveryPasskey) {
  add_here();
  const std::string t = fresh_token();
  const std::string id = methods(t)["passkeys"][0]["id"];
  EXPECT_EQ(post("accountSecurity", t,
                 {{"action", "passkey_remove"}, {"id", id}}, 200)["passkeys"],
            json::array());
  // The add before this sent a mail too, so finding the removal at index 0 shows that the list
  // runs newest first.
  EXPECT_EQ(
      lc::functions::list_mail(*services_, "owner@example.com")[0]["kind"],
      "passkey_removed");
  // Removing the same passkey twice is an error with its own code, not a silent success.
  EXPECT_EQ(post("accountSecurity", t,
                 {{"action", "passkey_remove"}, {"id", id}}, 404)["code"],
            "passkey_gone");

  add_here();
  // A new credential id makes the next add a second passkey, so secure_now has two to remove.
  authenticator.credential_id = "credential-0002";
  add_here();
  EXPECT_EQ(post("accountSecurity", t, {{"action", "secure_now"}},
                 200)["passkeys_removed"],
            2);
}

// A whole handoff: the app starts it and polls, the page opens the link, enters the number the app
// was given and answers the challenge, and the next poll collects the token.
TEST_F(PasskeyFunctionsTest, SignsInThroughTheBrowserHandoff) {
  add_here();
  const auto start =
      post("accountSignIn", "",
           {{"action", "handoff_start"}, {"device", kDevice}}, 200);
  // Checked by hand: std::regex trips GCC 12's uninitialised warning under
  // the sanitizers.
  const std::string key = page_key(start);
  EXPECT_EQ(start["url"], "http://localhost/passkey.html#h=" + key);
  EXPECT_EQ(key.size(), 32U);
  EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  })) << key;
  EXPECT_GE(start["number"], 0);
  EXPECT_LE(start["number"], 99);
  EXPECT_EQ(start["expires_in_s"], 300);
  // The secret must stay out of the link. Whoever sees the link can work the page, but collecting
  // the result takes the secret held by the app.
  EXPECT_EQ(start["url"].get<std::string>().find(start["secret"]),
            std::string::npos);
  const json poll = {{"action", "handoff_poll"},
                     {"handoff_id", start["handoff_id"]},
                     {"secret", start["secret"]},
                     {"device", kDevice}};
  EXPECT_EQ(post("accountSignIn", "", poll, 200)["state"], "waiting");
  EXPECT_EQ(page(key, {{"action", "open"}}, 200)["purpose"], "sign_in");
  EXPECT_EQ(post("accountSignIn", "", poll, 200)["state"], "open");

  const int number = start["number"];
  // Adding one modulo 100 stays in the range 0 to 99 and cannot equal the right number; 99 becomes
  // 0. One wrong entry leaves two tries and does not end the handoff.
  EXPECT_EQ(page(key, {{"action", "number"}, {"number", (number + 1) % 100}},
                 400)["tries_left"],
            2);
  // The challenge is handed out only in reply to the right number, so the sign-in cannot be
  // answered before this step.
  const auto step = page(key, {{"action", "number"}, {"number", number}}, 200);
  page(key,
       {{"action", "finish"},
        {"challenge_id", step["challenge_id"]},
        {"response", assertion(step["options"], 1)}},
       200);
  const auto done = post("accountSignIn", "", poll, 200);
  EXPECT_EQ(done["state"], "done");
  EXPECT_EQ(done["purpose"], "sign_in");
  EXPECT_EQ(done["email"], "owner@example.com");
  EXPECT_TRUE(identity_->read_custom_token(done["token"].get<std::string>()));
  // The token is handed over once.
  EXPECT_EQ(post("accountSignIn", "", poll, 410)["ok"], false);

  // A wrong secret reads as not found (404), whereas the right secret on a finished handoff reads
  // as gone (410).
  json wrong_secret = poll;
  wrong_secret["secret"] = "guess";
  EXPECT_EQ(post("accountSignIn", "", wrong_secret, 404)["ok"], false);
}

// Covers three ways for a handoff to end without a sign-in: too many wrong numbers, a cancel from
// the app, and time running out.
TEST_F(PasskeyFunctionsTest, HandoffFailsRunsOutAndIsCancelled) {
  const auto poll_of = [](const json &start) {
    return json{{"action", "handoff_poll"},
                {"handoff_id", start["handoff_id"]},
                {"secret", start["secret"]}};
  };
  const auto typo =
      post("accountSignIn", "", {{"action", "handoff_start"}}, 200);
  page(page_key(typo), {{"action", "open"}}, 200);
  const int wrong = (typo["number"].get<int>() + 1) % 100;
  // The third wrong number ends the handoff. The app's poll still answers 200 and reports
  // "failed", while the page gets 410 when it opens the link again.
  for (int left : {2, 1, 0})
    EXPECT_EQ(page(page_key(typo), {{"action", "number"}, {"number", wrong}},
                   400)["tries_left"],
              left);
  EXPECT_EQ(post("accountSignIn", "", poll_of(typo), 200)["state"], "failed");
  EXPECT_EQ(page(page_key(typo), {{"action", "open"}}, 410)["code"],
            "handoff_failed");

  const auto cancelled =
      post("accountSignIn", "", {{"action", "handoff_start"}}, 200);
  post("accountSignIn", "",
       {{"action", "handoff_cancel"},
        {"handoff_id", cancelled["handoff_id"]},
        {"secret", cancelled["secret"]}},
       200);
  // Unlike a failed handoff, a cancelled one is gone for the app's poll as well as for the page.
  EXPECT_EQ(post("accountSignIn", "", poll_of(cancelled), 410)["ok"], false);
  page(page_key(cancelled), {{"action", "open"}}, 410);

  const auto slow =
      post("accountSignIn", "", {{"action", "handoff_start"}}, 200);
  // At 299 s of the 300 one second is left; at exactly 300 s the handoff has expired for both
  // sides.
  advance_s(299);
  EXPECT_EQ(post("accountSignIn", "", poll_of(slow), 200)["expires_in_s"], 1);
  advance_s(1);
  EXPECT_EQ(post("accountSignIn", "", poll_of(slow), 410)["ok"], false);
  page(page_key(slow), {{"action", "open"}}, 410);
  // An id that was never issued gives 404, to be told apart from the 410 of one that has ended.
  EXPECT_EQ(post("accountSignIn", "",
                 {{"action", "handoff_poll"},
                  {"handoff_id", "nope"},
                  {"secret", "nope"}},
                 404)["ok"],
            false);
}

// When the page is on another network, finishing there does not complete the sign-in. The page
// shows a six-digit code, and the app must send it back before it gets a result.
TEST_F(PasskeyFunctionsTest, ABrowserOnAnotherNetworkConfirmsByCode) {
  add_here();
  const auto start =
      post("accountSignIn", "", {{"action", "handoff_start"}}, 200);
  const std::string key = page_key(start);
  // Marked before the page opens the link. The rest of the test depends on it, so a failure here
  // stops the test.
  ASSERT_TRUE(lc::functions::mark_handoff_other_network(*services_, key));
  page(key, {{"action", "open"}}, 200);
  const auto step =
      page(key, {{"action", "number"}, {"number", start["number"]}}, 200);
  const auto shown = page(key,
                          {{"action", "finish"},
                           {"challenge_id", step["challenge_id"]},
                           {"response", assertion(step["options"], 1)}},
                          200);
  EXPECT_EQ(shown["state"], "confirm");
  const std::string code = shown["code"];
  ASSERT_EQ(code.size(), 6u);
  json confirm = {{"action", "handoff_confirm"},
                  {"handoff_id", start["handoff_id"]},
                  {"secret", start["secret"]}};
  EXPECT_EQ(post("accountSignIn", "",
                 {{"action", "handoff_poll"},
                  {"handoff_id", start["handoff_id"]},
                  {"secret", start["secret"]}},
                 200)["state"],
            "confirm");
  // Chooses a wrong code that is sure to differ: 000000, or 111111 if the real one is 000000.
  confirm["code"] = code == "000000" ? "111111" : "000000";
  const auto mismatch = post("accountSignIn", "", confirm, 400);
  EXPECT_EQ(mismatch["code"], "confirm_mismatch");
  EXPECT_EQ(mismatch["tries_left"], 2);
  confirm["code"] = code;
  // The confirm call returns the finished sign-in itself, so no further poll is needed.
  const auto done = post("accountSignIn", "", confirm, 200);
  EXPECT_EQ(done["purpose"], "sign_in");
  EXPECT_EQ(done["email"], "owner@example.com");
}

// The signed-in app starts this handoff through accountSecurity but polls accountSignIn without a
// token, like a sign-in; the secret is what lets it see the result.
TEST_F(PasskeyFunctionsTest, AddsAPasskeyThroughTheBrowser) {
  const std::string t = fresh_token();
  const auto start =
      post("accountSecurity", t,
           {{"action", "passkey_add_start"},
            {"via", "browser"},
            {"device", {{"kind", "desktop"}, {"os", "windows"}}}},
           200);
  EXPECT_EQ(start["via"], "browser");
  const std::string key = page_key(start);
  EXPECT_EQ(page(key, {{"action", "open"}}, 200)["purpose"], "add");
  const auto step =
      page(key, {{"action", "number"}, {"number", start["number"]}}, 200);
  EXPECT_EQ(step["options"]["attestation"], "none");
  page(key,
       {{"action", "finish"},
        {"challenge_id", step["challenge_id"]},
        {"response", creation(step["options"])}},
       200);
  const auto done = post("accountSignIn", "",
                         {{"action", "handoff_poll"},
                          {"handoff_id", start["handoff_id"]},
                          {"secret", start["secret"]}},
                         200);
  EXPECT_EQ(done["state"], "done");
  EXPECT_EQ(done["purpose"], "add");
  // The app is signed in already, so adding a passkey hands out no new token.
  EXPECT_FALSE(done.contains("token"));
  // The name comes from the device sent with the start call, the app that asked, since the page
  // sent no device of its own.
  EXPECT_EQ(methods(t)["passkeys"][0]["created_on"],
            "Zuvo desktop app on Windows");
}

TEST_F(PasskeyFunctionsTest, AStaffVisitCannotTouchPasskeys) {
  const std::string ticket = lc::functions::issue_staff_ticket(
      *services_, "owner-1", "st-9", "helper@zuvo.test", "");
  const auto r = post("staffVisit", "",
                      {{"action", "redeem_ticket"}, {"ticket", ticket}}, 200);
  // The claims from the redeemed ticket go into the new ID token. Without them it would be an
  // ordinary token of the owner, and the test would not be about a visit.
  const auto claims =
      identity_->read_custom_token(r["token"].get<std::string>())->second;
  const std::string visit = identity_->issue_id_token(
      owner, "custom", clock_.now_ms() / 1000, claims);
  // The finish and remove calls lack the fields they need, so a 403 also shows that the visit is
  // turned away before the body is checked.
  for (const char *action :
       {"passkey_add_start", "passkey_add_finish", "passkey_remove"}) {
    SCOPED_TRACE(action);
    post("accountSecurity", visit, {{"action", action}, {"via", "here"}}, 403);
  }
}

// A must-change sign-in may choose its password without the old one only in
// its first five minutes.
TEST_F(PasskeyFunctionsTest,
       MustChangeAsksForTheCurrentPasswordAfterFiveMinutes) {
  auto user = *users_->by_uid("owner-1");
  user.custom_claims["zuvo_must_change"] = true;
  users_->save(user);
  // Reads the user again on each call, so the token reflects the record as last saved, and counts
  // as a password sign-in at the current second.
  const auto signed_in_now = [&] {
    return identity_->issue_id_token(*users_->by_uid("owner-1"), "password",
                                     clock_.now_ms() / 1000);
  };
  const json change = {{"action", "change_password"},
                       {"new_password", "Brand-new-secret-42"}};
  const std::string t = signed_in_now();
  // 301 s, one second past the five minutes.
  advance_s(5 * 60 + 1);
  EXPECT_EQ(post("accountSecurity", t, change, 400)["code"],
            "current_password_missing");
  json with_current = change;
  with_current["current_password"] = "pw-123456";
  post("accountSecurity", t, with_current, 200);

  // Fetched anew because the password has just changed; saving the earlier copy could put the old
  // state back. The flag is set again for a second round, this time with a sign-in that is only
  // just made and no current password.
  auto again = *users_->by_uid("owner-1");
  again.custom_claims["zuvo_must_change"] = true;
  again.valid_since_s = 0;
  users_->save(again);
  json next = change;
  next["new_password"] = "Another-new-secret-43";
  post("accountSecurity", signed_in_now(), next, 200);
}

} // namespace
