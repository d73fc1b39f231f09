// consumeMobileDashboardHandoff: a phone exchanges a hand-off id for a sign-in.
#include "functions/phone_handoff.hpp"

#include "common/log.hpp"
#include "functions/families.hpp"
#include "functions/one_time.hpp"
#include "functions/registry.hpp"

namespace lc::functions {
namespace {
using server::http::status;
namespace http = server::http;

// issue_phone_handoff and consume must pass the same purpose, or an id made by one is not found by
// the other.
constexpr std::string_view kPurpose = "phone_handoff";

Reply consume(Call &call) {
  auto &s = call.services;
  const std::string id = trimmed_text(call.input, "handoffId");
  // An empty id never reaches the one-time store; it falls through to the same refusal as an id
  // that cannot be redeemed.
  const auto grant =
      id.empty() ? std::nullopt : redeem_one_time(s, std::string(kPurpose), id);
  const auto user =
      grant ? s.identity.users().by_uid(grant->uid) : std::nullopt;
  // A refused grant, a deleted account and a disabled one share this answer, so the phone is not
  // told which it was.
  if (!user || user->disabled)
    return fail(status::bad_request,
                "This phone link has been used or has run out. Make a new one "
                "on the computer.",
                "handoff_used");
  log::info("auth", "A phone hand-off was used.", {{"uid", user->uid}});
  return ok({{"token", s.identity.issue_custom_token(
                           user->uid, nlohmann::json::object())}});
}

} // namespace

void add_phone_handoff(Functions &functions) {
  // false leaves out the token check: the phone has no sign-in yet, and the id stands in for one.
  functions.emplace("consumeMobileDashboardHandoff",
                    FunctionSpec{{http::verb::post}, false, consume});
}

std::string issue_phone_handoff(server::Services &s, const std::string &uid) {
  return issue_one_time(s, std::string(kPurpose), uid, 5 * 60 * 1000);
}

} // namespace lc::functions
