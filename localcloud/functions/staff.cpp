// staffVisit (ticket redemption, close, the page-hide beacon) and staffAccounts
// (the Staff panel's factory status and codes), for the maker's support staff.
#include "auth/access.hpp"
#include "common/crypto.hpp"
#include "common/log.hpp"
#include "docstore/values.hpp"
#include "functions/account_parts.hpp"
#include "functions/families.hpp"
#include "functions/first_sign_in.hpp"
#include "functions/mailbox.hpp"
#include "functions/one_time.hpp"
#include "functions/staff_visit.hpp"
#include "livedb/tree.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;
namespace http = server::http;

// Five minutes in milliseconds: a gateway whose last data is exactly this old still counts as
// online.
constexpr std::int64_t kReportingWithinMs = 5 * 60 * 1000;

// Shared by both checks in redeem_ticket, so a spent ticket and a disabled owner get the same
// answer.
Reply ticket_refused() {
  return fail(status::bad_request,
              "This staff link has been used or has run out. Open the factory "
              "again from the staff console.",
              "ticket_used");
}

Reply redeem_ticket(Call &call) {
  auto &s = call.services;
  const std::string ticket = trimmed_text(call.input, "ticket");
  const auto grant =
      ticket.empty()
          ? std::nullopt
          : redeem_one_time(s, std::string(kStaffTicketPurpose), ticket);
  if (!grant)
    return ticket_refused();
  const auto owner = s.identity.users().by_uid(grant->uid);
  // With false as the last argument, text that does not parse gives a discarded value instead of
  // an exception. That value is not an object, so the test below refuses it.
  const json detail = json::parse(grant->detail, nullptr, false);
  if (!owner || owner->disabled || !detail.is_object())
    return ticket_refused();
  const std::int64_t now = s.clock.now_ms();
  // The visit must be opened before the token is made, because the token carries the visit's id.
  const auto visit =
      open_staff_visit(s, owner->uid, detail.value("staff_uid", ""),
                       detail.value("staff_email", ""), now);
  // The token signs in as the owner; these claims are what marks it as a staff visit. close_visit
  // and make_code later read the visit id from them. The start is given in seconds.
  const json claims = {{"zuvo_staff_uid", detail.value("staff_uid", "")},
                       {"zuvo_staff_email", detail.value("staff_email", "")},
                       {"zuvo_staff_visit", visit.id},
                       {"zuvo_staff_since", visit.since_ms / 1000}};
  return ok({{"token", s.identity.issue_custom_token(owner->uid, claims)},
             {"admin_url", detail.value("admin_url", "")}});
}

// close: the identity token comes as the Bearer header, or in the body for the
// page-hide beacon (a beacon cannot set headers).
Reply close_visit(Call &call) {
  auto &s = call.services;
  // The header wins; the body is read only when it is missing or empty. staffVisit is mounted
  // without a token check, so the token is verified here.
  std::string token = call.request.bearer_token().value_or("");
  if (token.empty())
    token = trimmed_text(call.input, "id_token");
  const auto v = s.identity.verify_id_token(token);
  if (!v)
    return fail(status::unauthorized, v.sentence(), "unauthenticated");
  // Without this an owner's ordinary sign-in would go on to the close below with no visit to name.
  if (!is_staff_visit(*v.caller))
    return fail(status::bad_request, "This sign-in is not a staff visit.",
                "not_a_visit");
  std::string reason = trimmed_text(call.input, "reason");
  // A reason other than these two, or none, is recorded as a plain close.
  if (reason != "handed_over" && reason != "tab_closed")
    reason = "close";
  return ok(
      {{"closed", close_staff_visit(s, v.caller->claim_text("zuvo_staff_visit"),
                                    reason)}});
}

Reply staff_visit(Call &call) {
  const std::string action = trimmed_text(call.input, "action");
  if (action == "redeem_ticket")
    return redeem_ticket(call);
  if (action == "close")
    return close_visit(call);
  // At most 40 characters of the unknown action are repeated in the answer.
  return fail(status::bad_request,
              "The staff action \"" + action.substr(0, 40) +
                  "\" is not available here.",
              "unknown_action");
}

std::string grouped(const std::string &code) {
  std::string out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    // "ABCDEFGH" becomes "ABCD EFGH"; testing i first keeps a space from the front.
    if (i && i % 4 == 0)
      out += ' ';
    out += code[i];
  }
  return out;
}

json gateway_health(server::Services &s, const std::string &factory_id,
                    const std::string &gateway_id) {
  // A gateway without a document keeps the empty object, so its texts come out null and its panel
  // count 0.
  json doc = json::object();
  if (const auto d = s.store.get_document("factory_configs/" + factory_id +
                                          "/gateways/" + gateway_id))
    doc = docstore::plain_from_fields(d->fields());
  // The time of the last data comes from the live tree, the rest from the stored document. If it
  // is missing or not a number, the gateway is offline and last_data_ms is null.
  const json last = s.live.get("live/" + gateway_id + "/t");
  const json out_last =
      last.is_number() ? json(last.get<std::int64_t>()) : json(nullptr);
  const bool online =
      last.is_number() &&
      s.clock.now_ms() - last.get<std::int64_t>() <= kReportingWithinMs;
  const auto text_or_null = [&](const char *k) {
    return doc.contains(k) && doc[k].is_string() ? doc[k] : json(nullptr);
  };
  return {{"gateway_id", gateway_id},
          {"online", online},
          {"last_data_ms", out_last},
          {"panels", doc.contains("machines") && doc["machines"].is_array()
                         ? doc["machines"].size()
                         : 0},
          {"firmware", text_or_null("firmware")},
          {"network", text_or_null("network")},
          {"wifi_ssid", text_or_null("wifi_ssid")}};
}

Reply factory_status(Call &call, const auth::Membership &m,
                     const auth::UserRecord &owner) {
  auto &s = call.services;
  const bool must_change =
      owner.custom_claims.value("zuvo_must_change", json(false)) == true;
  const auto code_until = setup_code_active_until(s, owner.email);
  std::string state = "not_handed_over";
  // The order decides: a password that need not be changed means handed over, even while a code is
  // active. After make_code the change is due, so the state is code_made while the code lasts and
  // not_handed_over once it has run out, until the owner's claim is cleared.
  if (!owner.password_hash.empty() && !must_change)
    state = "handed_over";
  else if (code_until)
    state = "code_made";
  json gateways = json::array();
  for (const auto &id : m.gateway_ids)
    gateways.push_back(gateway_health(s, m.factory_id, id));
  return ok({{"handover_state", state},
             {"code_active_until",
              code_until ? json(format_rfc3339(*code_until)) : json(nullptr)},
             {"gateways", gateways}});
}

// Making a code signs every device of the owner out (this visit too) and ends
// the visit.
Reply make_code(Call &call, const auth::UserRecord &owner) {
  auto &s = call.services;
  // Any reason but "recovery", a missing one included, makes a handover code.
  const bool recovery = trimmed_text(call.input, "reason") == "recovery";
  const std::string code = issue_setup_code(s, owner.email, owner.display_name,
                                            recovery ? "recovery" : "handover");
  const std::int64_t now = s.clock.now_ms();
  // The && keeps a handover from touching the recovery address.
  const bool backup_removed = recovery && remove_recovery_address(s, owner.uid);
  // Recovery clears the password, so the old one stops working at once; a handover leaves it in
  // place. Both require a new password.
  s.identity.users().update(owner.uid, [&](auth::UserRecord &u) {
    if (recovery)
      u.password_hash.clear();
    u.custom_claims["zuvo_must_change"] = true;
    // At 10,500 ms this gives 11, so a token issued earlier in second 10 is older than the limit
    // too. max keeps a limit that is already later from moving back.
    u.valid_since_s = std::max(u.valid_since_s, now / 1000 + 1);
    return true;
  });
  // The claims are read from the caller already held by this call, so they are still at hand after
  // the sign-out above.
  close_staff_visit(s, call.caller->claim_text("zuvo_staff_visit"),
                    "code_made");
  const std::string staff = call.caller->claim_text("zuvo_staff_email");
  json fields = {{"code", grouped(code)},
                 {"expires_at", format_rfc3339(now + kSetupCodeTtlMs)},
                 {"reason", recovery ? "recovery" : "handover"},
                 {"devices_signed_out", true},
                 {"backup_email_removed", backup_removed}};
  // The recovery mail tells the owner about the code but does not contain it; the code is only in
  // this reply. The handover mail does carry it, which code_emailed reports.
  if (recovery) {
    send_mail(s, {owner.email, "staff_code_made",
                  "Zuvo made a temporary code for your account",
                  "Zuvo staff (" + staff +
                      ") made a temporary code for your account. Your old "
                      "password no longer works; "
                      "sign in with the code under \"Got a code from Zuvo?\" "
                      "and choose a new password.",
                  "", ""});
  } else {
    send_mail(s, {owner.email, "handover_code", "Your Zuvo sign-in code",
                  "Your factory is ready. Sign in with this code under \"Got a "
                  "code from Zuvo?\": " +
                      grouped(code),
                  "", code});
    fields["code_emailed"] = true;
  }
  // The entry names the account and the staff member, but leaves the code out.
  log::info("staff", "A staff visit made an owner code.",
            {{"uid", owner.uid}, {"staff", staff}, {"recovery", recovery}});
  return ok(fields);
}

Reply staff_accounts(Call &call) {
  // The caller can be read without a null test because staffAccounts is mounted with the token
  // check.
  if (!is_staff_visit(*call.caller))
    return fail(status::forbidden,
                "Only a Zuvo staff visit can use the Staff panel.",
                "staff_only");
  auto &s = call.services;
  const auto m = auth::membership_of(s.store, *call.caller);
  // A visit's token is issued for the owner's uid, so the caller's own record is the owner's.
  const auto owner = s.identity.users().by_uid(call.caller->uid);
  // Both are dereferenced below, so one missing is enough to refuse.
  if (!m || !owner)
    return fail(status::forbidden, "This account has no factory yet.",
                "no-profile");
  const std::string action = trimmed_text(call.input, "action");
  if (action == "factory_status")
    return factory_status(call, *m, *owner);
  if (action == "make_code")
    return make_code(call, *owner);
  return fail(status::bad_request,
              "The staff action \"" + action.substr(0, 40) +
                  "\" is not available here.",
              "unknown_action");
}

} // namespace

void add_staff(Functions &functions) {
  // No token is asked for: a ticket is redeemed before there is a sign-in, and the page-hide
  // beacon can send its token only in the body.
  functions.emplace("staffVisit",
                    FunctionSpec{{http::verb::post}, false, staff_visit});
  functions.emplace("staffAccounts",
                    FunctionSpec{{http::verb::post}, true, staff_accounts});
}
} // namespace lc::functions
