/*
 * Ties a staff visit's token to its row in staff_visits: the token itself is checked first, and
 * only one that passes is looked up in the store.
 */
#include "auth/staff_visits.hpp"

namespace lc::auth {

bool is_staff_visit(const Caller &caller) {
  return !caller.claim_text("zuvo_staff_uid").empty();
}

bool staff_visit_ended(store::Store &store, std::int64_t now_ms,
                       const Caller &caller) {
  if (!is_staff_visit(caller))
    return false;
  store.ensure_schema(kStaffVisitSchema);
  // A visit with no matching row counts as ended, because step() finds nothing. An age of exactly
  // the limit still stands.
  return !store.read([&](store::Database &db) {
    auto st = db.prepare("SELECT since_ms FROM staff_visits WHERE id = ? AND "
                         "owner_uid = ? AND closed_at_ms IS NULL");
    st.bind(1, caller.claim_text("zuvo_staff_visit")).bind(2, caller.uid);
    return st.step() && now_ms - st.integer(0) <= kStaffVisitLimitMs;
  });
}

Verified verify_caller(const Identity &identity, store::Store &store,
                       std::string_view token) {
  auto v = identity.verify_id_token(token);
  if (v && staff_visit_ended(store, identity.clock().now_ms(), *v.caller))
    return Verified{std::nullopt, TokenProblem::StaffVisitEnded};
  return v;
}

} // namespace lc::auth
