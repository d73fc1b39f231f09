#pragma once
// What the fleet functions share: the caller's factory membership, the checks
// that a gateway, a panel and a factory belong to it, the factory's documents
// and zone, and the simulator's history tables.
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "auth/access.hpp"
#include "common/time_zone.hpp"
#include "factory/shift_calendar.hpp"
#include "functions/registry.hpp"
#include "functions/registry_store.hpp"
#include "history/history_db.hpp"

namespace lc::functions {

// The caller's membership in a factory, or the refusal to answer with.
std::variant<auth::Membership, Reply> factory_member(Call &call);
// The membership when the request's factory (`factory_id`, when given) is the
// caller's.
std::variant<auth::Membership, Reply> member_of_requested_factory(Call &call);
// Refuses gateways of other factories, and panels the gateway does not have.
std::optional<Reply> check_gateway(Call &call, const auth::Membership &m,
                                   const std::string &gateway);
std::optional<Reply> check_panel(Call &call, const auth::Membership &m,
                                 const std::string &gateway,
                                 const std::string &node);
// The plain fields of a document (an empty object when missing).
nlohmann::json plain_document(Call &call, const std::string &path);
TimeZone factory_zone(Call &call, const std::string &factory_id);
// The factory's saved shift timetable (the default shifts when none is saved).
factory::ShiftTimetable factory_timetable(Call &call,
                                          const std::string &factory_id);
std::shared_ptr<history::HistoryDb> fleet_history(Call &call);
// A whole number of epoch milliseconds from a query text, or none.
std::optional<std::int64_t> ms_param(const nlohmann::json &input,
                                     const char *key);
Reply owner_only(const std::string &sentence);
// The panels to read for one machine over [from, to]: the registry machine's
// chapters when the request names a `machine_id`, else the one panel; or the
// refusal.
std::variant<std::vector<PanelSegment>, Reply>
machine_panels(Call &call, const auth::Membership &m,
               const std::string &gateway, const std::string &node,
               std::int64_t from, std::int64_t to);

} // namespace lc::functions
