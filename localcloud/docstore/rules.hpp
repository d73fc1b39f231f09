#pragma once
// Who may read and write which documents. A signed-in user reaches their own
// user document (and what lies under it), their factory's documents and their
// gateways' telemetry; the news editions are readable by every signed-in user;
// everything else is denied. Writes are narrower than reads: what a user's
// rights rest on (the membership fields of the user document, the factory's
// settings that the cloud functions guard) changes only through those
// functions. A client may write the factory's alert limits (any member), the
// machine and gateway names (the owner), and its own notification preferences;
// the gateways' telemetry is read-only to every client.
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lc::docstore {

struct Caller {
  std::string uid; // empty: not signed in
  nlohmann::json claims = nlohmann::json::object();
  // When the identity token runs out; none without a token.
  std::optional<std::chrono::steady_clock::time_point> expires = std::nullopt;
  // The maker's support staff signed in as the factory's owner.
  bool staff_visit = false;
};

// The parts of the caller's user record the rules look at.
struct Membership {
  std::string factory_id;
  std::vector<std::string> gateway_ids;
  std::string role =
      "owner"; // trimmed, lower-cased; "owner" when the user record has none
};
// Reads `factory_id` (else `factoryId`), `gateway_ids` (else `gateways`) and
// `role` from a user document's typed fields.
Membership membership_from_user_fields(const nlohmann::json &fields);

enum class Access { Read, Write };

// `path` is a document path, or a collection path for a query. `membership` is
// asked for lazily (it costs a read of the user document).
bool allowed(const Caller &caller, const std::string &path, Access access,
             const std::function<Membership()> &membership);

// Whether a write of the document at `path` that changes the top-level fields
// `changed` (every field of the document when it is created or deleted) is
// allowed.
bool allowed_write(const Caller &caller, const std::string &path,
                   const std::set<std::string> &changed,
                   const std::function<Membership()> &membership);

// The top-level fields whose values differ between two versions of a document's
// typed fields (none: the document does not exist).
std::set<std::string>
changed_fields(const std::optional<nlohmann::json> &before,
               const std::optional<nlohmann::json> &after);

} // namespace lc::docstore
