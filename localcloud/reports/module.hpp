#pragma once
// The report functions with their job workers, and the loopback endpoint
// /_local/reports/mode that forces direct answers or jobs, holds jobs and
// fails the next one (so that tests reach every status).
#include <memory>

#include "server/services.hpp"

namespace lc::reports {

std::unique_ptr<server::ModuleInstance> start_module(server::Services &s);

} // namespace lc::reports
