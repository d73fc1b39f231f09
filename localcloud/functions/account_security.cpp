// accountSecurity: the account page's actions for the signed-in user.
#include "auth/access.hpp"
#include "auth/password_policy.hpp"
#include "common/crypto.hpp"
#include "common/log.hpp"
#include "functions/account_parts.hpp"
#include "functions/families.hpp"
#include "functions/passkey_handoffs.hpp"
#include "functions/passkeys.hpp"
#include "functions/registry.hpp"
#include "functions/staff_visit.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;
namespace http = server::http;

// A password may be changed without the current one this soon after signing
// in.
constexpr std::int64_t kPasswordWithoutProofS = 5 * 60;
// The page may first offer a passkey up to 8 minutes after a sign-in, and may
// then use the options it fetched for the offer for their whole reuse window:
// until then adding one needs no further proof.
constexpr std::int64_t kPasskeyOfferWindowS = 8 * 60;
// The reuse window is kept in milliseconds, so it is divided down to seconds before being added to
// the offer window.
constexpr std::int64_t kPasskeyWithoutProofS =
    kPasskeyOfferWindowS + kPasskeyOptionsReuseMs / 1000;
constexpr int kRecentShown = 20;

// A log that is only added to here: ids rise with each insert, so they serve both as newest-first
// order and to find the first report of a device. The index covers the lookup by account. Both
// statements may run again on a store that has the table, because reading and recording each
// ensure the schema first.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS sign_in_reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uid TEXT NOT NULL,
  device_id TEXT NOT NULL,
  device TEXT NOT NULL,
  at_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sign_in_reports_uid ON sign_in_reports(uid, id);
)sql";

// Signed in (by any means) within the last `within_s` seconds.
bool signed_in_within(const Call &call, std::int64_t within_s) {
  // A session without an auth_time counts as signed in at second 0, so it falls outside the window
  // and has to give proof. The limit itself still passes: with 300 seconds allowed, a sign-in at
  // 1000 is recent at 1300 and no longer at 1301.
  const auto auth_time = call.caller->claims.value("auth_time", json(0));
  return auth_time.is_number_integer() &&
         call.services.clock.now_ms() / 1000 - auth_time.get<std::int64_t>() <=
             within_s;
}

Reply status_action(Call &call, const auth::Membership &m) {
  return ok({{"role", m.role},
             {"recovery", recovery_status(call.services, call.caller->uid)}});
}

// Proof of the current password comes first, then the password rules, then the comparison with the
// old one; hashing and saving come last, so a refused request changes nothing. The hash is made
// before the update, which leaves the callback with plain assignments only.
Reply change_password(Call &call) {
  auto &s = call.services;
  auto user = s.identity.users().by_uid(call.caller->uid);
  if (!user)
    return fail(status::unauthorized, "This account no longer exists.",
                "unauthenticated");
  const auto np = call.input.find("new_password");
  if (np == call.input.end() || !np->is_string())
    return fail(status::bad_request, "Give the new password.",
                "invalid-argument");
  const std::string new_password = np->get<std::string>();
  // Read from the claims of the session making this call, so erasing the stored claim further down
  // does not change the value used here. Comparing with true makes a claim of another type count
  // as not set.
  const bool must_change =
      call.caller->claims.value("zuvo_must_change", json(false)) == true;
  // Without a current_password string the age of the sign-in decides. Four minutes after signing
  // in the change goes on; after six minutes it goes on only for a must-change account that has no
  // password hash, since there is nothing such an account could retype.
  const auto cp = call.input.find("current_password");
  if (cp != call.input.end() && cp->is_string()) {
    // A current password that is given is always checked, even right after signing in: a wrong one
    // is refused and does not fall back on the time window.
    if (!crypto::check_password(user->password_hash, cp->get<std::string>()))
      return fail(status::bad_request, "The current password is not right.",
                  "current_password_wrong");
  } else if (!signed_in_within(call, kPasswordWithoutProofS) &&
             (!must_change || !user->password_hash.empty())) {
    // A must-change sign-in gets five minutes to choose without retyping
    // the password it just used; after that it is asked like any other.
    return fail(status::bad_request,
                "Enter your current password to change it.",
                "current_password_missing");
  }
  if (const auto refusal = auth::password_refusal(
          new_password, auth::password_context_of(s.store, *user)))
    return fail(status::bad_request, *refusal, "password_refused");
  // An account without a stored hash has no old password to compare with, so this check is skipped
  // for it.
  if (user->password_hash.size() &&
      crypto::check_password(user->password_hash, new_password))
    return fail(status::bad_request,
                "Choose a password you have not used here before.",
                "password_refused");

  const bool sign_out_others =
      call.input.value("sign_out_others", json(false)) == true;
  const std::string hash = crypto::hash_password(new_password);
  // Read after the hash is made, so the cut-off for old sessions also lies after sign-ins from
  // earlier seconds of that work.
  const std::int64_t now_s = s.clock.now_ms() / 1000;
  // A securing or a disable during the hash ends this session: its password
  // must not outlive that.
  const auto saved = s.identity.users().update(
      user->uid,
      [&](auth::UserRecord &u) {
        u.password_hash = hash;
        // The claim goes in the same save as the new password, so the account cannot end up with a
        // new password while still marked as having to choose one.
        u.custom_claims.erase("zuvo_must_change");
        // Every session from before now, this one included, must sign in
        // again; the page signs in with the new password right after.
        if (sign_out_others || must_change)
          u.valid_since_s = now_s;
        return true;
      },
      &*user);
  // Any outcome but Saved is answered as an ended session, and neither the log line nor the
  // success answer follows.
  if (saved != auth::UserUpdate::Saved)
    return fail(status::unauthorized, kSignedOutMeanwhileText,
                "unauthenticated");
  log::info("auth", "A password was changed.",
            {{"uid", user->uid}, {"signed_out_others", sign_out_others}});
  return ok({{"signed_out_others", sign_out_others}});
}

// The method is fixed here and not taken from the input. Passkey sign-ins do not come this way:
// passkey_verify records them itself through the same record_sign_in.
Reply report(Call &call, const auth::Membership &) {
  record_sign_in(call.services, call.caller->uid, device_of(call.input),
                 "password");
  return ok();
}

Reply sign_in_methods(Call &call, const auth::Membership &m) {
  auto &s = call.services;
  const std::string this_device = device_of(call.input).value("id", "");
  s.store.ensure_schema(kSchema);
  json recent = s.store.read([&](store::Database &db) {
    // The subquery marks a row as new_device when it holds the lowest id for that account and
    // device. If a device was reported in rows 3, 7 and 9, only row 3 is marked. It looks at the
    // whole history and not just the rows returned, so an old device does not turn new when its
    // first report drops off the list.
    auto st =
        db.prepare("SELECT device_id, device, at_ms, (SELECT MIN(id) FROM "
                   "sign_in_reports r2 WHERE r2.uid = r.uid "
                   "AND r2.device_id = r.device_id) = r.id FROM "
                   "sign_in_reports r WHERE uid = ? ORDER BY id DESC LIMIT ?");
    st.bind(1, call.caller->uid).bind(2, kRecentShown);
    json out = json::array();
    while (st.step()) {
      // With exceptions turned off, text that does not parse gives a value that is not an object.
      // The row is then still listed, with the defaults below, and one bad row does not fail the
      // whole answer.
      const json d = json::parse(st.text(1), nullptr, false);
      const std::string kind = d.is_object() ? d.value("kind", "") : "";
      out.push_back(
          {{"device", d.is_object() ? d.value("os", "other") : "other"},
           {"app", kind == "desktop" ? "Zuvo desktop app" : "Browser"},
           {"method",
            d.is_object() ? d.value("method", "password") : "password"},
           {"at", format_rfc3339(st.integer(2))},
           {"this_device", !this_device.empty() && st.text(0) == this_device},
           {"new_device", st.integer(3) != 0}});
    }
    return out;
  });
  // add_needs_proof uses the same window as add_refusal, so the page can ask for the password or
  // code before it calls passkey_add_start. The owner test behind passwordless matches that
  // function's role test too.
  return ok(
      {{"email", call.caller->email},
       {"passwordless", m.role == "owner"},
       {"passkeys", passkey_list(s, call.caller->uid)},
       {"passkey_limit", kPasskeyLimit},
       {"add_needs_proof", !signed_in_within(call, kPasskeyWithoutProofS)},
       {"rp_id", s.options.passkey_rp_id},
       {"recent", recent}});
}

// Adding a passkey long after signing in needs the password or an e-mailed
// code first: an unattended session must not be able to plant one.
std::optional<Reply> add_refusal(Call &call, const auth::Membership &m,
                                 const auth::UserRecord &user, bool proving) {
  // Both steps of adding a passkey pass through here. The start sets proving; the finish does not,
  // so there only the role and the limit are checked again and the user is not asked for proof a
  // second time.
  auto &s = call.services;
  if (m.role != "owner")
    return fail(status::forbidden, "Only factory owners can add passkeys.",
                "permission-denied");
  // Counted at the start and again at the finish, so a passkey added in between still counts
  // towards the limit.
  if (static_cast<int>(passkeys_of(s, user.uid).size()) >= kPasskeyLimit)
    return fail(status::bad_request,
                "This account has the most passkeys it can have.",
                "passkey_limit");
  if (!proving || signed_in_within(call, kPasskeyWithoutProofS))
    return std::nullopt;
  const std::string code = trimmed_text(call.input, "code");
  const auto password = call.input.find("password");
  // Either proof is enough. The password is tried first, and when it is right the code is not
  // checked at all. An account without a password hash can only prove itself with a code.
  const bool proved =
      (password != call.input.end() && password->is_string() &&
       !user.password_hash.empty() &&
       crypto::check_password(user.password_hash,
                              password->get<std::string>())) ||
      (!code.empty() && sign_in_code_proves(s, user.email, code));
  if (proved)
    return std::nullopt;
  return fail(status::bad_request,
              "Confirm it's you with your password or an e-mailed code first.",
              "proof_needed");
}

Reply passkey_add_start(Call &call, const auth::Membership &m) {
  auto &s = call.services;
  const auto user = s.identity.users().by_uid(call.caller->uid);
  if (!user)
    return fail(status::unauthorized, "This account no longer exists.",
                "unauthenticated");
  if (auto refused = add_refusal(call, m, *user, true))
    return *refused;
  // Only the exact word "browser" starts a hand-off; any other value, or none, gets options for
  // the page that asked. Both ways lie behind the proof check above, so a hand-off for adding
  // cannot start without it.
  const std::string via = trimmed_text(call.input, "via");
  if (via == "browser") {
    json out = start_passkey_handoff(s, call.request, "add", user->uid,
                                     device_of(call.input));
    out["via"] = "browser";
    return ok(out);
  }
  const auto made = creation_options(s, *user);
  return ok({{"via", "here"},
             {"challenge_id", made.challenge_id},
             {"options", made.options}});
}

Reply passkey_add_finish(Call &call, const auth::Membership &m) {
  auto &s = call.services;
  const auto user = s.identity.users().by_uid(call.caller->uid);
  if (!user)
    return fail(status::unauthorized, "This account no longer exists.",
                "unauthenticated");
  if (auto refused = add_refusal(call, m, *user, false))
    return *refused;
  // The challenge_id is the one handed out with the creation options. A missing response is passed
  // on as null, and every refusal gets the same text without its cause.
  if (!register_passkey(s, *user, trimmed_text(call.input, "challenge_id"),
                        call.input.value("response", json()),
                        device_words(device_of(call.input))))
    return fail(status::bad_request, kPasskeyRefusedText, "passkey_refused");
  // The last argument tells an added passkey (true) from a removed one (false). The mail goes out
  // only once the change has been made.
  mail_passkey_change(s, user->email, true);
  return ok();
}

Reply passkey_remove(Call &call) {
  auto &s = call.services;
  const std::string id = trimmed_text(call.input, "id");
  if (id.empty() || !remove_passkey(s, call.caller->uid, id))
    return fail(status::not_found,
                "That passkey is not on this account any more.",
                "passkey_gone");
  mail_passkey_change(s, call.caller->email, false);
  log::info("auth", "A passkey was removed.", {{"uid", call.caller->uid}});
  // The list is read again after the removal, so the page can redraw from this answer without
  // another call.
  return ok({{"passkeys", passkey_list(s, call.caller->uid)}});
}

// The address comes from the session and not from the input, so a caller cannot have the code sent
// elsewhere. The code falls under the same policy as a sign-in code, so requests here and in
// code_start for one address share its limits. add_refusal checks it later through
// sign_in_code_proves.
Reply confirm_code_send(Call &call) {
  if (auto refused = send_sign_in_code(
          call.services, auth::normalize_email(call.caller->email)))
    return *refused;
  return ok(
      {{"sent_to", call.caller->email}, {"resend_in_s", kSignInCodeResendS}});
}

// Every session ends (this one too), the old password stops working, and a
// reset link goes out so the owner can choose a new one.
Reply secure_now(Call &call) {
  auto &s = call.services;
  auto user = s.identity.users().by_uid(call.caller->uid);
  if (!user)
    return fail(status::unauthorized, "This account no longer exists.",
                "unauthenticated");
  // The random password is not kept, only its hash, so no password opens the account until the
  // reset link has been used to set one.
  const std::string hash = crypto::hash_password(crypto::random_token(32));
  // One second ahead, so that sessions begun in the current second end as well: at 1000.4 seconds
  // the cut-off is 1001, and a sign-in stamped 1000 lies before it.
  const std::int64_t revoked_s = s.clock.now_ms() / 1000 + 1;
  // passkey_verify signs in without a password, so replacing the hash alone would leave that way
  // in open.
  const int passkeys_removed = remove_passkeys(s, user->uid);
  s.identity.users().update(user->uid, [&](auth::UserRecord &u) {
    u.password_hash = hash;
    // The cut-off only moves forward. If 1005 is stored and 1001 is computed, 1005 stays, and
    // sessions that had been ended do not become valid again.
    u.valid_since_s = std::max(u.valid_since_s, revoked_s);
    return true;
  });
  // The account is already secured at this point, so a mail that fails is logged and not thrown
  // on. The page learns of it from emailed and can tell the user that no link is on its way.
  bool emailed = false;
  try {
    mail_password_reset(s, origin_of(call.request), *user);
    emailed = true;
  } catch (const std::exception &e) {
    log::warn("auth",
              "The reset e-mail after securing an account could not be sent.",
              {{"what", e.what()}});
  }
  log::info("auth", "An account was secured.", {{"uid", user->uid}});
  return ok({{"passkeys_removed", passkeys_removed}, {"emailed", emailed}});
}

// Membership is looked up once, before the action is read, so even an unknown action needs a
// profile.
Reply account_security(Call &call) {
  const auto m = auth::membership_of(call.services.store, *call.caller);
  if (!m)
    return fail(status::forbidden,
                "This account has no profile yet. Sign in again.",
                "no-profile");
  const std::string action = trimmed_text(call.input, "action");
  if (action == "status")
    return status_action(call, *m);
  // The prefix test covers a new action named passkey_ without further work; any other action that
  // needs this check has to be named here. status is answered above and does not pass through it.
  if (action == "change_password" || action == "secure_now" ||
      action.starts_with("passkey_"))
    if (auto refused = owner_only_refusal(*call.caller))
      return *refused;
  if (action == "change_password")
    return change_password(call);
  if (action == "secure_now")
    return secure_now(call);
  if (action == "confirm_code_send")
    return confirm_code_send(call);
  if (is_recovery_action(action))
    return recovery_action(call, action);
  if (action == "report")
    return report(call, *m);
  if (action == "sign_in_methods")
    return sign_in_methods(call, *m);
  if (action == "passkey_add_start")
    return passkey_add_start(call, *m);
  if (action == "passkey_add_finish")
    return passkey_add_finish(call, *m);
  if (action == "passkey_remove")
    return passkey_remove(call);
  // The action is the caller's own text, so at most 40 bytes of it are repeated in the answer.
  return fail(status::bad_request,
              "The account action \"" + action.substr(0, 40) +
                  "\" is not available here.",
              "unknown_action");
}

} // namespace

// The method is stored inside the device JSON, where sign_in_methods reads it back, while the id
// also gets a column of its own so that SQL can compare it. device must be a JSON object. One
// without an id is stored with an empty id, which is never shown as this device.
void record_sign_in(server::Services &s, const std::string &uid,
                    const json &device, const std::string &method) {
  json noted = device;
  noted["method"] = method;
  s.store.ensure_schema(kSchema);
  s.store.transact([&](store::Database &db) {
    auto st = db.prepare("INSERT INTO sign_in_reports(uid, device_id, device, "
                         "at_ms) VALUES(?,?,?,?)");
    st.bind(1, uid)
        .bind(2, device.value("id", ""))
        .bind(3, noted.dump())
        .bind(4, s.clock.now_ms());
    st.run();
  });
}

void add_account_security(Functions &functions) {
  // The actions read call.caller without testing it, so this entry has to stay one that requires a
  // signed-in caller.
  functions.emplace("accountSecurity",
                    FunctionSpec{{http::verb::post}, true, account_security});
}
} // namespace lc::functions
