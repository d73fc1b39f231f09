// accountFirstSignIn: setup code -> e-mail code -> new password.
#include "functions/first_sign_in.hpp"

#include "auth/access.hpp"
#include "auth/password_policy.hpp"
#include "common/crypto.hpp"
#include "common/log.hpp"
#include "docstore/values.hpp"
#include "functions/families.hpp"
#include "functions/mailbox.hpp"
#include "functions/registry.hpp"
#include "functions/verification_codes.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;
namespace http = server::http;

// A step lives 30 minutes (1,800,000 ms) counted from "start". Resending or confirming an e-mail
// code does not move this limit, so the password must be set within the same half hour.
constexpr std::int64_t kStepTtlMs = 30 * 60 * 1000;
constexpr int kEmailCodeMinutes = 10;
constexpr std::int64_t kResendGapMs = 60 * 1000;
constexpr int kTries = 5;
// One per setup step (the step's hash is the subject).
constexpr CodePolicy kEmailCode{.purpose = "setup-email",
                                .ttl_ms = kEmailCodeMinutes * 60 * 1000,
                                .tries = kTries,
                                .resend_gap_ms = kResendGapMs};

// The e-mail address is the key of setup_codes, so an address has at most one setup code and
// issuing another replaces it. Steps are keyed by their token's hash instead, so one address may
// have several open at once, and finishing removes them all by e-mail. IF NOT EXISTS lets every
// entry point run this before its first query.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS setup_codes (
  email TEXT PRIMARY KEY,
  uid TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  kind TEXT NOT NULL,
  expires_at_ms INTEGER NOT NULL,
  tries_left INTEGER NOT NULL,
  finished INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS first_sign_in_steps (
  step_hash TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  expires_at_ms INTEGER NOT NULL,
  email_verified INTEGER NOT NULL DEFAULT 0
);
)sql";

// One random byte picks one character, so the result has exactly n characters. With the
// 15-character setup alphabet, byte 37 gives 37 % 15 = 7, the character '9'. The loop reads the
// bytes as unsigned char because a negative char would turn into a huge index.
std::string random_from(std::string_view alphabet, std::size_t n) {
  const std::string bytes = crypto::random_bytes(n);
  std::string out;
  for (unsigned char b : bytes)
    out.push_back(alphabet[b % alphabet.size()]);
  return out;
}

// A copy of one setup_codes row as it was when read. Later updates do not show in it, which is why
// start() subtracts the failed try itself when it reports what is left.
struct SetupCode {
  std::string uid, code_hash, kind;
  std::int64_t expires_at_ms = 0;
  int tries_left = 0;
  bool finished = false;
};

std::optional<SetupCode> setup_code_of(server::Services &s,
                                       const std::string &email) {
  return s.store.read([&](store::Database &db) -> std::optional<SetupCode> {
    auto st =
        db.prepare("SELECT uid, code_hash, kind, expires_at_ms, tries_left, "
                   "finished FROM setup_codes WHERE email = ?");
    st.bind(1, email);
    if (!st.step())
      return std::nullopt;
    // The braces fill SetupCode by position, so the SELECT list and the struct's fields must stay
    // in the same order. Columns are read from 0, while bind parameters count from 1.
    return SetupCode{st.text(0),
                     st.text(1),
                     st.text(2),
                     st.integer(3),
                     static_cast<int>(st.integer(4)),
                     st.integer(5) != 0};
  });
}

struct Step {
  std::string email;
  std::int64_t expires_at_ms = 0;
  bool email_verified = false;
};

// Looks a step up by the hash of its token. It does not check the age or the e-mail; first_sign_in
// does that, so any new caller has to as well.
std::optional<Step> step_of(server::Services &s, const std::string &step_hash) {
  return s.store.read([&](store::Database &db) -> std::optional<Step> {
    auto st = db.prepare("SELECT email, expires_at_ms, email_verified FROM "
                         "first_sign_in_steps WHERE step_hash = ?");
    st.bind(1, step_hash);
    if (!st.step())
      return std::nullopt;
    return Step{st.text(0), st.integer(1), st.integer(2) != 0};
  });
}

Reply finished_reply(const std::string &kind) {
  auto r = fail(status::conflict,
                "This account is already set up. Sign in with its password.",
                "already_finished");
  r.body["kind"] = kind;
  return r;
}

Reply step_expired() {
  return fail(status::gone,
              "This step ran out of time. Start again with your setup code.",
              "step_expired");
}

// Sends a fresh e-mail code for the step; answers the wait when one was just
// sent.
std::optional<std::int64_t> send_email_code(server::Services &s,
                                            const std::string &step_hash,
                                            const std::string &email) {
  // The step hash is the subject of the code, so the resend gap and the tries belong to this one
  // step and not to the address. A step opened by a new "start" has its own.
  const CodeIssue issued = issue_code(s, kEmailCode, step_hash);
  if (issued.throttled())
    return issued.retry_after_ms;
  send_mail(s, {email, "setup_email_code", "Your Zuvo e-mail code",
                "Your e-mail code is " + issued.code + ". It works for " +
                    std::to_string(kEmailCodeMinutes) + " minutes.",
                "", issued.code});
  return std::nullopt;
}

// Answers with all three keys in every case, so callers can index them without checking. A missing
// user document, a missing field or a value that is not text gives an empty string. Only the
// display name has a second source, the account record.
json profile_fields(server::Services &s, const std::string &uid) {
  const auto doc = s.store.get_document("users/" + uid);
  const json user =
      doc ? docstore::plain_from_fields(doc->fields()) : json::object();
  auto text = [&](const char *k) {
    return user.contains(k) && user[k].is_string() ? user[k].get<std::string>()
                                                   : std::string();
  };
  std::string display = text("display_name");
  if (display.empty())
    if (const auto account = s.identity.users().by_uid(uid))
      display = account->display_name;
  return {{"factory_name", text("factory_name")},
          {"display_name", display},
          {"role", text("role")}};
}

Reply start(Call &call, const std::string &email) {
  auto &s = call.services;
  const std::string code = trimmed_text(call.input, "code");
  auto sc = setup_code_of(s, email);
  // Checked before the code itself, so a finished account gets the same answer whatever code is
  // typed, and no try is used up.
  if (sc && sc->finished)
    return finished_reply(sc->kind);
  // Codes are issued from an upper-case alphabet and hashed that way, so the typed text is raised
  // to upper case first: "hk23mrwx" matches "HK23MRWX".
  std::string upper;
  for (char c : code)
    upper.push_back(
        static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  const bool usable =
      sc && sc->expires_at_ms > s.clock.now_ms() && sc->tries_left > 0;
  // The && keeps sc from being read when there is no row. The label "setup-code:" plus the
  // normalized e-mail must be built exactly as in issue_setup_code, or no code would ever match.
  const bool right =
      usable &&
      crypto::equal(sc->code_hash, keyed_hash(s, "setup-code:" + email, upper));
  if (!right) {
    // Only a code that could still have worked loses a try, so the counter stops at 0. An unknown
    // address and an expired or used-up code get the same message as a wrong code.
    if (usable)
      s.store.transact([&](store::Database &db) {
        auto st = db.prepare("UPDATE setup_codes SET tries_left = tries_left - "
                             "1 WHERE email = ?");
        st.bind(1, email);
        st.run();
      });
    auto r = fail(status::bad_request,
                  "That e-mail address and setup code do not match. Check both "
                  "and try again.",
                  "setup_code_wrong");
    // sc was read before the update, hence the - 1: the first wrong code of five answers 4, the
    // fifth answers 0.
    r.body["tries_left"] = usable ? sc->tries_left - 1 : 0;
    return r;
  }
  // The plain token goes only to the client; the table keeps its keyed hash. Later actions hash
  // the token they receive under the same "setup-step" label to find this row.
  const std::string step_token = crypto::random_token(24);
  const std::string step_hash = keyed_hash(s, "setup-step", step_token);
  s.store.transact([&](store::Database &db) {
    auto st = db.prepare("INSERT INTO first_sign_in_steps(step_hash, email, "
                         "expires_at_ms) VALUES(?,?,?)");
    st.bind(1, step_hash).bind(2, email).bind(3, s.clock.now_ms() + kStepTtlMs);
    st.run();
  });
  send_email_code(s, step_hash, email); // a new step: never throttled
  const json profile = profile_fields(s, sc->uid);
  return ok({{"step_token", step_token},
             {"email", email},
             {"kind", sc->kind},
             {"resend_in_s", kResendGapMs / 1000},
             {"email_code_minutes", kEmailCodeMinutes},
             {"factory_name", profile["factory_name"]},
             {"display_name", profile["display_name"]}});
}

// Handles all actions of the sign-in. "start" trades the setup code for a step token; the others
// must bring that token and the same e-mail. "verify_email" marks the step as confirmed, and
// "set_password" accepts only a confirmed step and then closes the setup.
Reply first_sign_in(Call &call) {
  auto &s = call.services;
  s.store.ensure_schema(kSchema);
  const std::string action = trimmed_text(call.input, "action");
  const std::string email =
      auth::normalize_email(trimmed_text(call.input, "email"));
  if (email.find('@') == std::string::npos)
    return fail(status::bad_request, "Enter a valid email address.",
                "invalid-email");
  if (action == "start")
    return start(call, email);
  if (action != "resend" && action != "verify_email" &&
      action != "set_password")
    return fail(status::bad_request,
                "The setup action \"" + action.substr(0, 40) +
                    "\" is not available here.",
                "unknown_action");

  // Finishing deletes the steps, so this check has to come before the step lookup. Otherwise a
  // repeated "set_password" would be told that its step ran out, not that the account is already
  // set up.
  const auto sc = setup_code_of(s, email);
  if (sc && sc->finished)
    return finished_reply(sc->kind);
  const std::string step_hash =
      keyed_hash(s, "setup-step", trimmed_text(call.input, "step_token"));
  const auto step = step_of(s, step_hash);
  const std::int64_t now = s.clock.now_ms();
  // The token must belong to the e-mail sent with it, and a step is over at the exact millisecond
  // of its expiry. The setup code's own expiry is not looked at again, so a step begun just before
  // it still has its full 30 minutes.
  if (!sc || !step || step->email != email || step->expires_at_ms <= now)
    return step_expired();

  if (action == "resend") {
    if (const auto wait_ms = send_email_code(s, step_hash, email)) {
      auto r = fail(status::too_many_requests,
                    "A code was just sent. Wait a little, then ask again.",
                    "too_many_tries");
      // Rounds up to whole seconds so the client does not ask too early: 1,500 ms gives 2,499 /
      // 1000 = 2 s, and 1 ms gives 1 s.
      r.body["retry_after_s"] = (*wait_ms + 999) / 1000;
      return r;
    }
    return ok({{"resend_in_s", kResendGapMs / 1000}});
  }
  if (action == "verify_email") {
    const CodeCheck check = verify_code(s, kEmailCode, step_hash,
                                        trimmed_text(call.input, "email_code"));
    if (check.verdict == CodeVerdict::Expired)
      return fail(status::bad_request,
                  "This e-mail code has expired. Ask for a new one.",
                  "email_code_expired");
    if (check.verdict == CodeVerdict::Wrong) {
      auto r = fail(status::bad_request,
                    "That e-mail code is not right. Check the latest e-mail.",
                    "email_code_wrong");
      r.body["tries_left"] = check.tries_left;
      return r;
    }
    // The confirmation is kept on the step row because "set_password" arrives as a separate
    // request and reads it from there. The user record is marked as well, since the row disappears
    // when setup ends.
    s.store.transact([&](store::Database &db) {
      auto st = db.prepare("UPDATE first_sign_in_steps SET email_verified = 1 "
                           "WHERE step_hash = ?");
      st.bind(1, step_hash);
      st.run();
    });
    s.identity.users().update(sc->uid, [](auth::UserRecord &u) {
      u.email_verified = true;
      return true;
    });
    return ok();
  }
  // set_password
  if (!step->email_verified)
    return fail(status::bad_request, "Confirm the e-mail code first.",
                "email_not_verified");
  auto user = s.identity.users().by_uid(sc->uid);
  if (!user)
    return step_expired();
  // The password is taken as typed, without the trimming the other inputs get. A missing or
  // non-text value becomes an empty string and goes through the same policy check.
  const auto np = call.input.find("password");
  const std::string password = np != call.input.end() && np->is_string()
                                   ? np->get<std::string>()
                                   : std::string();
  const json profile = profile_fields(s, sc->uid);
  if (const auto refusal = auth::password_refusal(
          password, {profile["role"], email, profile["factory_name"],
                     profile["display_name"]}))
    return fail(status::bad_request, *refusal, "password_refused");
  const std::string hash = crypto::hash_password(password);
  s.identity.users().update(user->uid, [&](auth::UserRecord &u) {
    u.password_hash = hash;
    // Only ever moves forward: a later time already stored is kept. The clock's milliseconds are
    // cut to whole seconds, so 1,700,000,000,999 becomes 1,700,000,000.
    u.valid_since_s = std::max(u.valid_since_s, now / 1000);
    u.failed_attempts = 0;
    u.locked_until_ms = 0;
    u.custom_claims.erase("zuvo_must_change");
    return true;
  });
  // Runs after the password is stored, so a failure before this point leaves the setup code
  // unspent. One transaction marks the code as finished and drops every open step of the address,
  // including those from other "start" calls.
  s.store.transact([&](store::Database &db) {
    auto st = db.prepare("UPDATE setup_codes SET finished = 1 WHERE email = ?");
    st.bind(1, email);
    st.run();
    auto del = db.prepare("DELETE FROM first_sign_in_steps WHERE email = ?");
    del.bind(1, email);
    del.run();
  });
  withdraw_code(s, kEmailCode, step_hash);
  log::info("auth", "A first sign-in was completed.",
            {{"uid", user->uid}, {"kind", sc->kind}});
  return ok({{"kind", sc->kind}});
}

} // namespace

void add_first_sign_in(Functions &functions) {
  functions.emplace("accountFirstSignIn",
                    FunctionSpec{{http::verb::post}, false, first_sign_in});
}

std::string issue_setup_code(server::Services &s, const std::string &raw_email,
                             const std::string &display_name,
                             const std::string &kind) {
  s.store.ensure_schema(kSchema);
  const std::string email = auth::normalize_email(raw_email);
  auto user = s.identity.users().by_email(email);
  if (!user)
    user = s.identity.users().create(email, "", display_name, s.clock.now_ms());
  // Eight characters out of 15 give 15^8, about 2.56 billion codes. The plain code exists only in
  // the return value, so a caller that loses it has to issue a new one.
  const std::string code = random_from(kSetupCodeAlphabet, 8);
  s.store.transact([&](store::Database &db) {
    auto st =
        db.prepare("INSERT OR REPLACE INTO setup_codes(email, uid, code_hash, "
                   "kind, expires_at_ms, tries_left, finished) "
                   "VALUES(?,?,?,?,?,?,0)");
    // Replacing the row also resets finished to 0 and the tries to five, so a recovery code
    // reopens an account that was already set up. With the e-mail in the label, the same code
    // hashes differently for another address.
    st.bind(1, email)
        .bind(2, user->uid)
        .bind(3, keyed_hash(s, "setup-code:" + email, code));
    // Any kind other than "recovery" is stored as "handover".
    st.bind(4, kind == "recovery" ? "recovery" : "handover")
        .bind(5, s.clock.now_ms() + kSetupCodeTtlMs)
        .bind(6, kTries);
    st.run();
  });
  return code;
}

// A code whose tries are used up also counts as inactive, even before its expiry. These conditions
// mirror the ones start() applies, so both agree on what is usable.
std::optional<std::int64_t> setup_code_active_until(server::Services &s,
                                                    const std::string &email) {
  s.store.ensure_schema(kSchema);
  const auto code = setup_code_of(s, auth::normalize_email(email));
  if (!code || code->finished || code->tries_left <= 0 ||
      code->expires_at_ms <= s.clock.now_ms())
    return std::nullopt;
  return code->expires_at_ms;
}

} // namespace lc::functions
