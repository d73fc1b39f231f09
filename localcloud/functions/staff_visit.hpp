#pragma once
// Opening, closing and enforcing staff visits (see auth/staff_visits.hpp) in
// the functions.
#include <cstdint>
#include <optional>
#include <string>

#include "auth/staff_visits.hpp"
#include "functions/registry.hpp"

namespace lc::functions {

using auth::is_staff_visit;
using auth::kStaffVisitLimitMs;

// The refusal for a staff-visit token whose visit has ended; none for other
// tokens.
std::optional<Reply> staff_visit_refusal(server::Services &s,
                                         const auth::Caller &caller);
// The answer for an owner-only action asked during a staff visit; none
// otherwise.
std::optional<Reply> owner_only_refusal(const auth::Caller &caller);

struct StaffVisit {
  std::string id;
  std::int64_t since_ms = 0;
};
// Opens a visit of the staff member to the owner's account.
StaffVisit open_staff_visit(server::Services &s, const std::string &owner_uid,
                            const std::string &staff_uid,
                            const std::string &staff_email,
                            std::int64_t since_ms);
// A single-use ticket (10 minutes) that staffVisit redeem_ticket exchanges for
// a visit.
std::string issue_staff_ticket(server::Services &s,
                               const std::string &owner_uid,
                               const std::string &staff_uid,
                               const std::string &staff_email,
                               const std::string &admin_url);
inline constexpr std::string_view kStaffTicketPurpose = "staff_visit_ticket";
// Ends the visit (no-op when already ended); answers whether it was open.
bool close_staff_visit(server::Services &s, const std::string &visit_id,
                       const std::string &reason);

} // namespace lc::functions
