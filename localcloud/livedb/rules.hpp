#pragma once
// Who may read and write which realtime path. Reads: the live node of each of
// the caller's gateways ("live/{gateway}/..."), and the caller's own
// "users/{uid}/..." subtree; writes: only that own subtree. Everything else
// (the root, other factories' gateways, paths above a gateway) is denied.
#include <optional>
#include <string>

#include "auth/access.hpp"

namespace lc::livedb {

bool may_read(const std::optional<auth::Membership> &who,
              const std::string &path);
bool may_write(const std::optional<auth::Membership> &who,
               const std::string &path);

} // namespace lc::livedb
