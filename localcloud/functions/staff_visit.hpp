#pragma once
// Staff visits: support staff signed in as a factory's owner, for at most 12
// hours. The visit record is the truth: a visit token is refused once its visit
// is closed or too old, whatever the token or the page says.
#include <cstdint>
#include <optional>
#include <string>

#include "functions/registry.hpp"

namespace lc::functions {

inline constexpr std::int64_t kStaffVisitLimitMs = 12LL * 60 * 60 * 1000;

// Whether the token belongs to a staff visit (a non-empty zuvo_staff_uid
// claim).
bool is_staff_visit(const auth::Caller &caller);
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
