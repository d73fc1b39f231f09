// ownerUpsertProfile: keeps the signed-in owner's users/{uid} document and, for
// a new owner with a verified e-mail and no factory yet, creates the factory.
#include "auth/access.hpp"
#include "common/crypto.hpp"
#include "common/log.hpp"
#include "common/time_zone.hpp"
#include "docstore/values.hpp"
#include "functions/families.hpp"
#include "functions/registry.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;

// Both limits are checked before any account lookup or write, so an over-long value leaves the
// stored profile untouched.
constexpr std::size_t kMaxNameChars = 120;
constexpr std::size_t kMaxPhoneChars = 32;

// An empty name gives "My factory", while "Ada" gives "Ada's factory".
std::string factory_name_for(const std::string &display_name) {
  return display_name.empty() ? std::string("My factory")
                              : display_name + "'s factory";
}

Reply owner_upsert_profile(Call &call) {
  auto &s = call.services;
  // The handler dereferences call.caller without a test, so it must be registered in a way that
  // guarantees a signed-in caller.
  const auth::Caller &caller = *call.caller;
  const std::string display_name = trimmed_text(call.input, "display_name");
  const std::string phone = trimmed_text(call.input, "phone");
  if (display_name.size() > kMaxNameChars)
    return fail(status::bad_request,
                "The name is too long; use at most 120 characters.",
                "invalid-argument");
  if (phone.size() > kMaxPhoneChars)
    return fail(status::bad_request, "The phone number is too long.",
                "invalid-argument");

  const auto account = s.identity.users().by_uid(caller.uid);
  if (!account)
    return fail(status::unauthorized, "This account no longer exists.",
                "unauthenticated");

  // No membership at all is allowed, since that is the state of a new owner. Only an existing
  // membership with a role other than "owner" is turned away.
  const auto membership = auth::membership_of(s.store, caller);
  if (membership && membership->role != "owner") {
    auto r = fail(status::forbidden,
                  "Only a factory owner's account can set up a factory.",
                  "permission-denied");
    r.body["setup_state"] = "declined";
    r.body["retryable"] = false;
    return r;
  }
  // This applies to established owners too: without a verified address nothing below runs, not
  // even a change of name or phone.
  if (!account->email_verified) {
    auto r =
        fail(status::forbidden,
             "Verify your e-mail address before Zuvo sets up your factory.",
             "email-not-verified");
    r.body["setup_state"] = "declined";
    r.body["retryable"] = false;
    return r;
  }

  std::string factory_id;
  s.store.write_documents([&](store::DocumentBatch &batch) {
    const std::string user_path = "users/" + caller.uid;
    const auto existing = batch.get(user_path);
    // Two views of one document: `user` holds plain values for reading, `fields` holds the typed
    // form that is written back.
    json user = existing ? docstore::plain_from_fields(existing->fields())
                         : json::object();
    json fields = existing ? existing->fields() : json::object();
    auto put = [&](const char *key, const json &value) {
      fields[key] = docstore::to_typed(value);
    };

    // A missing, null or non-string factory_id counts as none. The variable lives outside the
    // lambda because the log line and the reply need it afterwards.
    factory_id = user.value("factory_id", json()).is_string()
                     ? user["factory_id"].get<std::string>()
                     : std::string();
    const bool pending = user.contains("provisioning_pending") &&
                         user["provisioning_pending"] == true;
    // A pending owner who already has an id keeps it, so a set-up that was begun earlier is
    // completed under the same id instead of gaining a second factory.
    if (factory_id.empty() || pending) {
      if (factory_id.empty())
        factory_id = "f-" + crypto::random_token(12);
      const std::string factory_path = "factory_configs/" + factory_id;
      // An existing factory document is left as it is, so a later change of display name does not
      // rename the factory.
      if (!batch.get(factory_path)) {
        const std::string name = factory_name_for(
            display_name.empty() ? account->display_name : display_name);
        json factory =
            docstore::fields_from_plain({{"factory_id", factory_id},
                                         {"name", name},
                                         {"timezone", kDemoZone},
                                         {"owner_uid", caller.uid},
                                         {"gateway_ids", json::array()}});
        // timestamp_value gives the typed form already, so it is assigned directly and not passed
        // through put.
        factory["created_at"] =
            docstore::timestamp_value(batch.commit_time_us());
        batch.set(factory_path, factory);
        put("factory_name", name);
      }
      put("factory_id", factory_id);
      put("provisioning_pending", false);
      // The contains checks keep values from an earlier run, such as gateways already linked or a
      // finished onboarding.
      if (!fields.contains("gateway_ids"))
        put("gateway_ids", json::array());
      if (!fields.contains("onboarding_complete"))
        put("onboarding_complete", false);
      if (!fields.contains("created_at"))
        fields["created_at"] =
            docstore::timestamp_value(batch.commit_time_us());
    }
    put("uid", caller.uid);
    put("email", account->email);
    if (!fields.contains("role"))
      put("role", "owner");
    // An empty name or phone means "not given": the stored value stays, and this call cannot clear
    // it.
    if (!display_name.empty())
      put("display_name", display_name);
    if (!phone.empty())
      put("phone", phone);
    fields["updated_at"] = docstore::timestamp_value(batch.commit_time_us());
    // The fields started as a copy of the existing document, so entries not named here survive the
    // write.
    batch.set(user_path, fields);
  });
  log::info("functions", "The owner's profile was saved.",
            {{"uid", caller.uid}, {"factory_id", factory_id}});
  return ok({{"setup_state", "ready"}, {"factory_id", factory_id}});
}

} // namespace

void add_owner_profile(Functions &functions) {
  functions.emplace(
      "ownerUpsertProfile",
      FunctionSpec{{server::http::verb::post}, true, owner_upsert_profile});
}
} // namespace lc::functions
