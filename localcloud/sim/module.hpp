#pragma once
// The simulated factory (unless --no-sim) and its scenario endpoints; on a
// fresh data folder it back-fills its weeks of history while it starts.
#include <memory>

#include "server/services.hpp"

namespace lc::sim {

std::unique_ptr<server::ModuleInstance> start_module(server::Services &s);

} // namespace lc::sim
