#pragma once
// Phone hand-offs: a single-use id that opens the dashboard on a phone as the
// account.
#include <string>

#include "server/services.hpp"

namespace lc::functions {

// A hand-off id for the account, valid for 5 minutes.
std::string issue_phone_handoff(server::Services &s, const std::string &uid);

} // namespace lc::functions
