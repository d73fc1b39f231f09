#pragma once
// Staff visits: support staff signed in as a factory's owner, for at most 12
// hours. The visit record is the truth: a visit token stands only while its
// visit is open and young enough, whatever the token or the page says.
#include <cstdint>
#include <string_view>

#include "auth/identity.hpp"
#include "store/store.hpp"

namespace lc::auth {

inline constexpr std::int64_t kStaffVisitLimitMs = 12LL * 60 * 60 * 1000;

inline constexpr std::string_view kStaffVisitSchema = R"sql(
CREATE TABLE IF NOT EXISTS staff_visits (
  id TEXT PRIMARY KEY,
  owner_uid TEXT NOT NULL,
  staff_uid TEXT NOT NULL,
  staff_email TEXT NOT NULL,
  since_ms INTEGER NOT NULL,
  closed_at_ms INTEGER,
  close_reason TEXT
);
)sql";

// Whether the token belongs to a staff visit (a non-empty zuvo_staff_uid
// claim).
bool is_staff_visit(const Caller &caller);
// True for a staff-visit token whose visit is closed or older than the limit;
// false for other tokens.
bool staff_visit_ended(store::Store &store, std::int64_t now_ms,
                       const Caller &caller);
// The check of a caller of the databases: verify_id_token(), and for a staff
// visit's token, its visit still open.
Verified verify_caller(const Identity &identity, store::Store &store,
                       std::string_view token);

} // namespace lc::auth
