/*
 * Keeps the accounts' passkeys in one table and runs two browser exchanges over it: adding a
 * passkey and signing in with one. Each exchange takes two calls. An options function issues a
 * one-time challenge and returns its id with the JSON for the browser; the matching check then
 * takes that id and the browser's answer. The check unpacks the answer, redeems the challenge,
 * passes the bytes to webauthn and writes to the table only when nothing was refused. The
 * remaining functions list and remove rows and supply the origin, device and mail texts around
 * these exchanges.
 */
#include "functions/passkeys.hpp"

#include <map>

#include "common/clock.hpp"
#include "common/crypto.hpp"
#include "common/json_input.hpp"
#include "common/log.hpp"
#include "functions/mailbox.hpp"
#include "functions/one_time.hpp"
#include "store/store.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;

// The id is the key across all accounts, so one credential can belong to one account only. Binary
// keys are kept as base64url text. The index serves the lookups and removals by uid.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS passkeys (
  id TEXT PRIMARY KEY,
  uid TEXT NOT NULL,
  cose_key TEXT NOT NULL,
  sign_count INTEGER NOT NULL,
  aaguid TEXT NOT NULL,
  synced INTEGER NOT NULL,
  created_on TEXT NOT NULL,
  created_at_ms INTEGER NOT NULL,
  last_used_ms INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS passkeys_uid ON passkeys(uid);
)sql";

// Options the page fetched ahead may be pressed at the end of its reuse
// window; the challenge then outlives the prompt by a minute, for a slow
// network.
constexpr std::int64_t kChallengeTtlMs =
    kPasskeyOptionsReuseMs + kPasskeyTimeoutMs + 60'000;
// Issuing and redeeming have to pass the same purpose, so each of the two exchanges keeps to its
// own constant.
constexpr const char *kGetPurpose = "passkey_get";
constexpr const char *kCreatePurpose = "passkey_create";

// Reads by position, so the indexes here must follow the order of kColumns; a column added there
// needs its line here and its place in the INSERT. A key that does not decode becomes an empty
// string instead of failing the whole read.
StoredPasskeyRow row_of(const store::Statement &st) {
  StoredPasskeyRow r;
  r.id = st.text(0);
  r.uid = st.text(1);
  r.cose_key = crypto::base64url_decode(st.text(2)).value_or("");
  r.sign_count = static_cast<std::uint32_t>(st.integer(3));
  r.aaguid = st.text(4);
  r.synced = st.integer(5) != 0;
  r.created_on = st.text(6);
  r.created_at_ms = st.integer(7);
  r.last_used_ms = st.integer(8);
  return r;
}

constexpr const char *kColumns = "id, uid, cose_key, sign_count, aaguid, "
                                 "synced, created_on, created_at_ms, "
                                 "last_used_ms";

// Searches without a uid because at sign-in the account is not known yet: it is the row found here
// that names it.
std::optional<StoredPasskeyRow> passkey_by_id(server::Services &s,
                                              const std::string &id) {
  s.store.ensure_schema(kSchema);
  return s.store.read([&](store::Database &db) {
    auto st = db.prepare(std::string("SELECT ") + kColumns +
                         " FROM passkeys WHERE id = ?");
    st.bind(1, id);
    return st.step() ? std::optional(row_of(st)) : std::nullopt;
  });
}

// The challenge lives for 150,000 + 60,000 + 60,000 = 270,000 ms, four and a half minutes. With no
// uid, as at sign-in, the challenge id stands in as the owner of the one-time entry. The id is
// also stored as its detail, which redeem_challenge compares later.
PasskeyOptions issue_challenge(server::Services &s, const char *purpose,
                               const std::string &uid) {
  const std::string challenge_id = crypto::random_token(12);
  // The secret's text is the challenge's bytes; its hash alone is stored.
  const std::string secret =
      issue_one_time(s, purpose, uid.empty() ? challenge_id : uid,
                     kChallengeTtlMs, challenge_id);
  // The browser echoes this challenge in its client data, where challenge_in decodes it back to
  // the secret's text, the form redeem_one_time is given.
  return {challenge_id,
          {{"challenge", crypto::base64url_encode(secret)},
           {"timeout", kPasskeyTimeoutMs}}};
}

// The binary member of an encoded credential, or nothing when it is missing
// or not base64url.
std::optional<std::string> bytes_at(const json &object, const char *key) {
  const auto it = object.find(key);
  // The limit applies to the encoded text before any decoding, so at most 65,536 characters, or
  // 49,152 bytes once decoded, are ever produced for one member.
  if (it == object.end() || !it->is_string() ||
      it->get_ref<const std::string &>().size() > 65536)
    return std::nullopt;
  return crypto::base64url_decode(it->get<std::string>());
}

// The challenge's bytes the client data carries; none when it is not client
// data.
std::optional<std::string> challenge_in(const std::string &client_data_json) {
  const json client = lc::parse_json(client_data_json);
  if (!client.is_object())
    return std::nullopt;
  const auto it = client.find("challenge");
  if (it == client.end() || !it->is_string())
    return std::nullopt;
  return crypto::base64url_decode(it->get<std::string>());
}

// Uses up the challenge; true when it was issued under this id (for this
// account when one is given) and has not run out.
bool redeem_challenge(server::Services &s, const char *purpose,
                      const std::string &challenge_id,
                      const std::string &challenge, const std::string &uid) {
  // Redeeming comes before the comparisons, so a challenge sent with the wrong id or for the wrong
  // account is spent as well and cannot be tried again with another id.
  const auto grant = redeem_one_time(s, purpose, challenge);
  return grant && grant->detail == challenge_id &&
         (uid.empty() || grant->uid == uid);
}

struct CredentialParts {
  std::string id;
  json response;
};

std::optional<CredentialParts> parts_of(const json &credential) {
  if (!credential.is_object() || credential.value("type", "") != "public-key")
    return std::nullopt;
  const auto raw = bytes_at(credential, "rawId");
  const auto response = credential.find("response");
  if (!raw || raw->empty() || response == credential.end() ||
      !response->is_object())
    return std::nullopt;
  // The id is encoded afresh from the raw bytes, as register_passkey does before storing it, so
  // both sides compare the same spelling. The credential's own "id" member is not read.
  return CredentialParts{crypto::base64url_encode(*raw), *response};
}

// Records the reason as a number for the log alone; the callers return the same empty or false
// result as for every other failed check. Answers that fail before the webauthn step are not
// logged here.
void refused(const char *what, webauthn::Refusal refusal) {
  log::info("auth", what, {{"refusal", static_cast<int>(refusal)}});
}

} // namespace

std::vector<StoredPasskeyRow> passkeys_of(server::Services &s,
                                          const std::string &uid) {
  s.store.ensure_schema(kSchema);
  return s.store.read([&](store::Database &db) {
    auto st = db.prepare(std::string("SELECT ") + kColumns +
                         " FROM passkeys WHERE uid = ? ORDER BY created_at_ms");
    st.bind(1, uid);
    std::vector<StoredPasskeyRow> out;
    while (st.step())
      out.push_back(row_of(st));
    return out;
  });
}

json passkey_list(server::Services &s, const std::string &uid) {
  json out = json::array();
  for (const auto &p : passkeys_of(s, uid)) {
    // The settings are keyed by the aaguid as stored, in lower-case hex. An unlisted one gives an
    // empty provider name, and a passkey that was never used gives null for last_used_at.
    const auto provider = s.options.passkey_providers.find(p.aaguid);
    out.push_back(
        {{"id", p.id},
         {"provider", provider == s.options.passkey_providers.end()
                          ? std::string()
                          : provider->second},
         {"synced", p.synced},
         {"created_on", p.created_on},
         {"created_at", format_rfc3339(p.created_at_ms)},
         {"last_used_at",
          p.last_used_ms ? json(format_rfc3339(p.last_used_ms)) : json()}});
  }
  return out;
}

bool remove_passkey(server::Services &s, const std::string &uid,
                    const std::string &id) {
  s.store.ensure_schema(kSchema);
  return s.store.transact([&](store::Database &db) {
    // Matching on the uid as well keeps one account from deleting another's passkey: a foreign id
    // changes no row and answers false, just like an unknown one.
    auto st = db.prepare("DELETE FROM passkeys WHERE uid = ? AND id = ?");
    st.bind(1, uid).bind(2, id);
    st.run();
    return db.changes() > 0;
  });
}

int remove_passkeys(server::Services &s, const std::string &uid) {
  s.store.ensure_schema(kSchema);
  return s.store.transact([&](store::Database &db) {
    auto st = db.prepare("DELETE FROM passkeys WHERE uid = ?");
    st.bind(1, uid);
    st.run();
    return static_cast<int>(db.changes());
  });
}

// With no origins configured, the check falls to webauthn::localhost_origin.
webauthn::RelyingParty relying_party(const server::Services &s) {
  const auto &origins = s.options.passkey_origins;
  if (origins.empty())
    return {s.options.passkey_rp_id, webauthn::localhost_origin};
  // The origin must equal a configured one character for character, so a different port or a
  // trailing slash does not match. The lambda refers to the list inside the services, so the
  // returned value must not outlive them.
  return {s.options.passkey_rp_id, [&origins](std::string_view origin) {
            for (const auto &o : origins)
              if (o == origin)
                return true;
            return false;
          }};
}

std::string web_app_origin(const server::Services &s,
                           const server::Incoming &in) {
  if (!s.options.passkey_origins.empty())
    return s.options.passkey_origins.front();
  // An IP address cannot be a relying party: the page is sent to "localhost"
  // at the port the caller used.
  const std::string host = in.header("Host");
  // Searching from the right finds the port behind a bracketed IPv6 address too: "[::1]:8080"
  // gives "8080".
  const auto colon = host.rfind(':');
  const std::string port =
      colon == std::string::npos ? std::string() : host.substr(colon + 1);
  const bool digits = !port.empty() && port.size() <= 5 &&
                      port.find_first_not_of("0123456789") == std::string::npos;
  return "http://localhost" + (digits ? ":" + port : std::string());
}

json device_of(const json &input) {
  const auto it = input.find("device");
  if (it == input.end() || !it->is_object())
    return json::object();
  json d = json::object();
  // Copies an allow-list of members and silently drops those that are not strings or exceed 64
  // bytes, so callers get an object whose members are all short strings, possibly none.
  for (const char *k : {"id", "kind", "os", "browser", "app_version"})
    if (it->contains(k) && (*it)[k].is_string() &&
        (*it)[k].get<std::string>().size() <= 64)
      d[k] = (*it)[k];
  return d;
}

// Expects what device_of returns: value() throws when a member is present but not a string.
// Unknown systems and browsers are left out, so client text never reaches the result.
std::string device_words(const json &device) {
  static const std::map<std::string, std::string> kOs = {
      {"windows", "Windows"},
      {"mac", "Mac"},
      {"linux", "Linux"},
      {"ios", "iPhone or iPad"},
      {"android", "Android"}};
  static const std::map<std::string, std::string> kBrowsers = {
      {"chrome", "Chrome"},
      {"edge", "Edge"},
      {"firefox", "Firefox"},
      {"safari", "Safari"}};
  const auto os = kOs.find(device.value("os", ""));
  const auto browser = kBrowsers.find(device.value("browser", ""));
  // A "desktop" kind wins over any browser given. An empty object yields just "Browser".
  std::string what = device.value("kind", "") == "desktop"
                         ? "Zuvo desktop app"
                         : (browser == kBrowsers.end() ? std::string("Browser")
                                                       : browser->second);
  return os == kOs.end() ? what : what + " on " + os->second;
}

PasskeyOptions sign_in_options(server::Services &s) {
  auto made = issue_challenge(s, kGetPurpose, "");
  made.options["rpId"] = s.options.passkey_rp_id;
  // An empty list lets the browser offer any passkey it holds for this relying party, so the user
  // need not type an account first.
  made.options["allowCredentials"] = json::array();
  made.options["userVerification"] = "required";
  return made;
}

PasskeyOptions creation_options(server::Services &s,
                                const auth::UserRecord &user) {
  auto made = issue_challenge(s, kCreatePurpose, user.uid);
  // Listing the passkeys the account already has lets an authenticator that holds one of them
  // decline to make a second.
  json exclude = json::array();
  for (const auto &p : passkeys_of(s, user.uid))
    exclude.push_back({{"type", "public-key"}, {"id", p.id}});
  json params = json::array();
  // These are COSE algorithm identifiers, offered in order of preference.
  for (const int alg : {-7, -8, -257})
    params.push_back({{"type", "public-key"}, {"alg", alg}});
  made.options["rp"] = {{"id", s.options.passkey_rp_id}, {"name", "Zuvo"}};
  // The user id given here is what the authenticator returns as userHandle at sign-in, where it is
  // passed on beside the stored uid.
  made.options["user"] = {{"id", crypto::base64url_encode(user.uid)},
                          {"name", user.email},
                          {"displayName", user.display_name.empty()
                                              ? user.email
                                              : user.display_name}};
  made.options["pubKeyCredParams"] = params;
  made.options["excludeCredentials"] = exclude;
  // Sign-in sends no credential list, so the passkey must be discoverable on the authenticator.
  // That is why a resident key is required, in both the newer and the older spelling.
  made.options["authenticatorSelection"] = {{"residentKey", "required"},
                                            {"requireResidentKey", true},
                                            {"userVerification", "required"}};
  made.options["attestation"] = "none";
  return made;
}

std::optional<std::string>
check_passkey_sign_in(server::Services &s, const std::string &challenge_id,
                      const json &response) {
  const auto parts = parts_of(response);
  if (!parts)
    return std::nullopt;
  const auto client = bytes_at(parts->response, "clientDataJSON");
  const auto data = bytes_at(parts->response, "authenticatorData");
  const auto signature = bytes_at(parts->response, "signature");
  const auto challenge = client ? challenge_in(*client) : std::nullopt;
  // All members are checked before redeem_challenge, which runs last, so an answer lacking one of
  // them does not use up the challenge. No uid is given, as the account is still unknown.
  if (!challenge || !data || !signature ||
      !redeem_challenge(s, kGetPurpose, challenge_id, *challenge, ""))
    return std::nullopt;
  const auto stored = passkey_by_id(s, parts->id);
  if (!stored)
    return std::nullopt;
  // An absent or null handle becomes empty. One that is present but unreadable becomes a single
  // byte 1, so that it is not mistaken for an absent one.
  const std::string handle =
      parts->response.contains("userHandle") &&
              !parts->response["userHandle"].is_null()
          ? bytes_at(parts->response, "userHandle").value_or("\x01")
          : "";
  const auto result = webauthn::verify_assertion(
      {*client, *data, *signature, handle}, *challenge, relying_party(s),
      {stored->cose_key, stored->sign_count, stored->uid});
  if (result.refusal != webauthn::Refusal::None) {
    refused("A passkey sign-in was refused.", result.refusal);
    return std::nullopt;
  }
  // The new counter is saved only after the assertion was accepted, since the next sign-in is
  // verified against it. A refused answer leaves the row as it was.
  s.store.transact([&](store::Database &db) {
    auto st = db.prepare(
        "UPDATE passkeys SET sign_count = ?, last_used_ms = ? WHERE id = ?");
    st.bind(1, static_cast<std::int64_t>(result.sign_count))
        .bind(2, s.clock.now_ms())
        .bind(3, stored->id);
    st.run();
  });
  return stored->uid;
}

bool register_passkey(server::Services &s, const auth::UserRecord &user,
                      const std::string &challenge_id, const json &response,
                      const std::string &created_on) {
  const auto parts = parts_of(response);
  if (!parts)
    return false;
  const auto client = bytes_at(parts->response, "clientDataJSON");
  const auto attestation = bytes_at(parts->response, "attestationObject");
  const auto challenge = client ? challenge_in(*client) : std::nullopt;
  // Passing the uid ties the challenge to the account that asked for the options, so another
  // account cannot complete it.
  if (!challenge || !attestation ||
      !redeem_challenge(s, kCreatePurpose, challenge_id, *challenge, user.uid))
    return false;
  const auto result = webauthn::verify_registration(
      {*client, *attestation}, *challenge, relying_party(s));
  if (result.refusal != webauthn::Refusal::None) {
    refused("A new passkey was refused.", result.refusal);
    return false;
  }
  const auto &made = result.passkey;
  const std::string id = crypto::base64url_encode(made.credential_id);
  // The id the browser reported must be the one inside the verified attestation. An id already
  // stored, under whichever account, is refused here instead of failing on the primary key.
  if (id != parts->id || passkey_by_id(s, id))
    return false;
  s.store.transact([&](store::Database &db) {
    // Nine columns take eight bound values and a literal 0 for last_used_ms, which passkey_list
    // shows as never used. The table exists by now because passkey_by_id ensured the schema.
    auto st = db.prepare(std::string("INSERT INTO passkeys(") + kColumns +
                         ") VALUES(?,?,?,?,?,?,?,?,0)");
    st.bind(1, id)
        .bind(2, user.uid)
        .bind(3, crypto::base64url_encode(made.cose_key))
        .bind(4, static_cast<std::int64_t>(made.sign_count))
        .bind(5, crypto::hex_encode(made.aaguid))
        .bind(6, made.synced ? 1 : 0)
        .bind(7, created_on)
        .bind(8, s.clock.now_ms());
    st.run();
  });
  log::info("auth", "A passkey was added.", {{"uid", user.uid}});
  return true;
}

// Neither register_passkey nor the removal functions send this mail, so it is up to their caller.
void mail_passkey_change(server::Services &s, const std::string &email,
                         bool added) {
  if (added)
    send_mail(s, {email, "passkey_added", "Passkey added",
                  "A passkey was added to your Zuvo account. You can now sign "
                  "in with it instead of your password. If it was not you, "
                  "open Account security and press Secure my account.",
                  "", ""});
  else
    send_mail(s, {email, "passkey_removed", "Passkey removed",
                  "A passkey was removed from your Zuvo account. It can no "
                  "longer sign in. If it was not you, open Account security "
                  "and press Secure my account.",
                  "", ""});
}

} // namespace lc::functions
