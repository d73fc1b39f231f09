#pragma once
// Who the caller is inside the factory: read from the caller's users/{uid}
// document and the factory's document. Every protected call decides from this,
// never from the page.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/identity.hpp"
#include "store/store.hpp"

namespace lc::auth {

struct Membership {
  std::string uid;
  std::string role; // trimmed, lower-cased; "owner" when the document has none
  std::string factory_id; // empty when the user has no factory yet
  std::vector<std::string> gateway_ids; // the user's gateways and the factory's
  bool has_gateway(const std::string &id) const;
};

// The caller's membership; none when the caller has no users/{uid} document.
std::optional<Membership> membership_of(store::Store &store,
                                        const Caller &caller);
// Whether a write of this document can change someone's membership: a user's
// document, or a factory's own document (its gateways).
bool is_membership_document(std::string_view path);

} // namespace lc::auth
