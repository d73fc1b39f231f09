#pragma once
// A report request read into its scope: the machines it covers, each once,
// and the window(s) it reads, in the caller's factory only.
#include <string>
#include <string_view>
#include <variant>

#include "auth/access.hpp"
#include "functions/registry.hpp"
#include "reports/report_scope.hpp"

namespace lc::reports {

// The scope, or the refusal to answer with (400 "VALIDATION", 403/404 for
// what is not the caller's, 422 "NO_DATA" when no machine is left).
std::variant<ReportScope, functions::Reply>
resolve_scope(functions::Call &call, const auth::Membership &member,
              const std::string &report_type, const nlohmann::json &filters);

// 400 {"code": "VALIDATION", "error": sentence}.
functions::Reply invalid_request(std::string sentence);

// "ZUVO-overall-2026-12-14-A-Shift" + extension, in plain ASCII.
std::string report_filename(const ReportScope &scope,
                            std::string_view extension);

} // namespace lc::reports
