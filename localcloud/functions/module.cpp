// Plugs the HTTP functions router into the local cloud, with the developer
// helpers that start the account flows (setup code, staff-visit ticket, phone
// hand-off, a passkey hand-off from another network).
#include "functions/module.hpp"

#include <functional>

#include "common/crypto.hpp"
#include "common/json_input.hpp"
#include "docstore/values.hpp"
#include "factory/spare_gateways.hpp"
#include "functions/families.hpp"
#include "functions/first_sign_in.hpp"
#include "functions/gateway_radio.hpp"
#include "functions/mailbox.hpp"
#include "functions/maintenance.hpp"
#include "functions/passkey_handoffs.hpp"
#include "functions/phone_handoff.hpp"
#include "functions/registry.hpp"
#include "functions/staff_visit.hpp"
#include "store/store.hpp"

namespace {
namespace http = lc::server::http;
using lc::functions::trimmed_text;
using nlohmann::json;

lc::server::Response answer(http::status st, json body) {
  return lc::server::json_response(st, std::move(body));
}
lc::server::Response refused(const std::string &sentence) {
  return answer(http::status::bad_request,
                {{"ok", false}, {"error", sentence}});
}

// A POST endpoint under the local admin key taking a JSON object.
void mount_dev(lc::server::Services &s, const char *path,
               std::function<lc::server::Response(const json &)> fn) {
  s.router.add(lc::server::Match::exact(path, {http::verb::post}),
               [&s, fn](const lc::server::Incoming &in) {
                 if (!lc::server::is_local_admin(s, in))
                   return answer(
                       http::status::forbidden,
                       {{"ok", false},
                        {"error", "This endpoint needs the local admin key."}});
                 const json body = lc::parse_json(in.body());
                 return fn(body.is_object() ? body : json::object());
               });
}

// The account named by "uid" or "email".
std::optional<lc::auth::UserRecord> account_of(lc::server::Services &s,
                                               const json &body) {
  if (const auto uid = trimmed_text(body, "uid"); !uid.empty())
    return s.identity.users().by_uid(uid);
  return s.identity.users().by_email(
      lc::auth::normalize_email(trimmed_text(body, "email")));
}

void mount_dev_endpoints(lc::server::Services &s) {
  // {email, display_name, kind} -> a setup code for the first sign-in.
  mount_dev(s, "/_local/auth/setup-code", [&s](const json &body) {
    const std::string email = trimmed_text(body, "email");
    if (email.find('@') == std::string::npos)
      return refused("Give the account's e-mail address.");
    const std::string code = lc::functions::issue_setup_code(
        s, email, trimmed_text(body, "display_name"),
        trimmed_text(body, "kind"));
    return answer(http::status::ok, {{"ok", true}, {"code", code}});
  });
  // {uid|email of the owner, staff_uid, staff_email, admin_url} -> a
  // staff-visit ticket.
  mount_dev(s, "/_local/staff/visit-ticket", [&s](const json &body) {
    const auto owner = account_of(s, body);
    if (!owner)
      return refused("No account has that uid or e-mail address.");
    std::string staff_uid = trimmed_text(body, "staff_uid");
    if (staff_uid.empty())
      staff_uid = "local-staff";
    std::string staff_email = trimmed_text(body, "staff_email");
    if (staff_email.empty())
      staff_email = "staff@localcloud.invalid";
    const std::string ticket = lc::functions::issue_staff_ticket(
        s, owner->uid, staff_uid, staff_email, trimmed_text(body, "admin_url"));
    return answer(http::status::ok,
                  {{"ok", true},
                   {"ticket", ticket},
                   {"fragment", "zuvo_staff_visit=" + ticket}});
  });
  // {uid|email} -> a phone hand-off id.
  mount_dev(s, "/_local/auth/phone-handoff", [&s](const json &body) {
    const auto user = account_of(s, body);
    if (!user)
      return refused("No account has that uid or e-mail address.");
    const std::string id = lc::functions::issue_phone_handoff(s, user->uid);
    return answer(
        http::status::ok,
        {{"ok", true}, {"handoff_id", id}, {"fragment", "zuvo_handoff=" + id}});
  });
  // {reuse: true} -> a spare gateway no factory has claimed yet, else a new
  // one with panels of both types: {gateway_id, label}.
  mount_dev(s, "/_local/gateways/spare", [&s](const json &body) {
    const auto free_spare = [&]() -> std::string {
      for (const auto &doc : s.store.list_collection("gateway_registry")) {
        const json reg = lc::docstore::plain_from_fields(doc.fields());
        if (!reg.contains("claimed_by") &&
            reg.value("revoked", false) == false &&
            !lc::factory::panels_from_json(reg.value("panels", json())).empty())
          return reg.value("gateway_id", "");
      }
      return {};
    };
    std::string id = body.value("reuse", false) == true ? free_spare() : "";
    if (id.empty()) {
      // Six letters and digits, the form of a label's id.
      constexpr std::string_view kChars = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
      id = "GWN";
      for (unsigned char c : lc::crypto::random_bytes(3))
        id.push_back(kChars[c % kChars.size()]);
      bool added = false;
      s.store.write_documents([&](lc::store::DocumentBatch &b) {
        if (b.get("gateway_registry/" + id))
          return;
        b.set("gateway_registry/" + id,
              lc::docstore::fields_from_plain(
                  {{"gateway_id", id},
                   {"revoked", false},
                   {"panels", lc::factory::panels_json(
                                  lc::factory::generated_spare_panels(id))}}));
        added = true;
      });
      if (!added)
        return refused("That spare gateway exists already; ask again.");
    }
    return answer(
        http::status::ok,
        {{"ok", true}, {"gateway_id", id}, {"label", "ZUVO-GTWY-" + id}});
  });
  // {h: the passkey page's key} -> that browser counts as on another network,
  // so the app must type the code the page shows.
  mount_dev(s, "/_local/auth/passkey-other-network", [&s](const json &body) {
    if (!lc::functions::mark_handoff_other_network(s, trimmed_text(body, "h")))
      return refused("No live passkey hand-off has that key.");
    return answer(http::status::ok, {{"ok", true}});
  });
}

} // namespace

namespace lc::functions {
namespace {
// What runs beside the functions: the maintenance reminders and the simulated
// gateways' answers.
class FunctionsModule : public server::ModuleInstance {
public:
  explicit FunctionsModule(server::Services &s)
      : firing_(s, true), radios_(s) {}

private:
  MaintenanceFiring firing_;
  GatewayRadioClock radios_;
};
} // namespace

Functions all_functions() {
  Functions all;
  add_owner_profile(all);
  add_account_email(all);
  add_account_security(all);
  add_account_signin(all);
  add_first_sign_in(all);
  add_factory_admin(all);
  add_onboarding(all);
  add_staff(all);
  add_phone_handoff(all);
  add_fleet_history(all);
  add_machine_registry(all);
  add_shift_functions(all);
  add_operators(all);
  add_worker_metrics(all);
  add_maintenance(all);
  add_orders_crud(all);
  add_sensor_incidents(all);
  add_performance_overview(all);
  return all;
}

std::unique_ptr<server::ModuleInstance> start_module(server::Services &s) {
  mount_functions(s, all_functions());
  mount_mailbox(s);
  mount_account_pages(s);
  mount_passkey_page(s);
  mount_dev_endpoints(s);
  return std::make_unique<FunctionsModule>(s);
}
} // namespace lc::functions
