#pragma once
// The authentication API and its developer endpoints (/_local/health, test
// accounts and tokens).
#include <memory>

#include "server/services.hpp"

namespace lc::auth {

std::unique_ptr<server::ModuleInstance> start_module(server::Services &s);

} // namespace lc::auth
