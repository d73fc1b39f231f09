#pragma once
// Who may read and write which documents. A signed-in user reaches their own user document
// (and what lies under it), their factory's documents and their gateways' telemetry; the
// news editions are readable by every signed-in user; everything else is denied.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lc::docstore {

struct Caller {
  std::string uid;  // empty: not signed in
  nlohmann::json claims = nlohmann::json::object();
};

// The parts of the caller's user record the rules look at.
struct Membership {
  std::string factoryId;
  std::vector<std::string> gatewayIds;
};
// Reads `factory_id` (else `factoryId`) and `gateway_ids` (else `gateways`) from a user
// document's typed fields.
Membership membershipFromUserFields(const nlohmann::json& fields);

enum class Access { Read, Write };

// `path` is a document path, or a collection path for a query. `membership` is asked for
// lazily (it costs a read of the user document).
bool allowed(const Caller& caller, const std::string& path, Access access,
             const std::function<Membership()>& membership);

}  // namespace lc::docstore
