/*
 * Decides whether a request made with a staff token may go on, and keeps the record of each visit
 * in the staff_visits table. A ticket carries the staff member's details until it is exchanged,
 * opening a visit inserts its row, and closing stamps that row once. The two refusals return
 * nothing when they have no objection, so a Reply is there only when the request must stop.
 */
#include "functions/staff_visit.hpp"

#include "common/crypto.hpp"
#include "common/log.hpp"
#include "functions/one_time.hpp"
#include "store/store.hpp"

namespace lc::functions {
namespace {
using server::http::status;
} // namespace

std::optional<Reply> staff_visit_refusal(server::Services &s,
                                         const auth::Caller &caller) {
  if (!auth::staff_visit_ended(s.store, s.clock.now_ms(), caller))
    return std::nullopt;
  return fail(status::unauthorized,
              "This staff visit has ended. Open the factory again from the "
              "staff console.",
              "signed_out");
}

// Looks at the caller alone and not at the store, so it does not tell a live visit from an ended
// one; staff_visit_refusal answers that.
std::optional<Reply> owner_only_refusal(const auth::Caller &caller) {
  if (!is_staff_visit(caller))
    return std::nullopt;
  return fail(status::forbidden,
              "Only the owner can do this. It stays his to do.", "owner_only");
}

StaffVisit open_staff_visit(server::Services &s, const std::string &owner_uid,
                            const std::string &staff_uid,
                            const std::string &staff_email,
                            std::int64_t since_ms) {
  // The insert below needs the staff_visits table, so the schema is ensured before the transaction
  // starts.
  s.store.ensure_schema(auth::kStaffVisitSchema);
  StaffVisit visit{crypto::random_token(16), since_ms};
  s.store.transact([&](store::Database &db) {
    auto st = db.prepare("INSERT INTO staff_visits(id, owner_uid, staff_uid, "
                         "staff_email, since_ms) VALUES(?,?,?,?,?)");
    st.bind(1, visit.id)
        .bind(2, owner_uid)
        .bind(3, staff_uid)
        .bind(4, staff_email)
        .bind(5, since_ms);
    st.run();
  });
  log::info("staff", "A staff visit began.",
            {{"owner_uid", owner_uid},
             {"staff_uid", staff_uid},
             {"visit", visit.id}});
  return visit;
}

bool close_staff_visit(server::Services &s, const std::string &visit_id,
                       const std::string &reason) {
  s.store.ensure_schema(auth::kStaffVisitSchema);
  bool closed = false;
  s.store.transact([&](store::Database &db) {
    // The IS NULL test lets only the first close write: a second one changes no row, keeps the
    // earlier time and reason, and returns false without a log line.
    auto st =
        db.prepare("UPDATE staff_visits SET closed_at_ms = ?, close_reason = ? "
                   "WHERE id = ? AND closed_at_ms IS NULL");
    st.bind(1, s.clock.now_ms()).bind(2, reason).bind(3, visit_id);
    st.run();
    closed = db.changes() > 0;
  });
  if (closed)
    log::info("staff", "A staff visit ended.",
              {{"visit", visit_id}, {"reason", reason}});
  return closed;
}

std::string issue_staff_ticket(server::Services &s,
                               const std::string &owner_uid,
                               const std::string &staff_uid,
                               const std::string &staff_email,
                               const std::string &admin_url) {
  const nlohmann::json detail = {{"staff_uid", staff_uid},
                                 {"staff_email", staff_email},
                                 {"admin_url", admin_url}};
  // The staff fields travel as JSON text in the ticket's detail; 10 * 60 * 1000 is 600,000 ms.
  return issue_one_time(s, std::string(kStaffTicketPurpose), owner_uid,
                        10 * 60 * 1000, detail.dump());
}

} // namespace lc::functions
