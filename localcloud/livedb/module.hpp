#pragma once
// The realtime database: its WebSocket, REST reads and the developer write
// endpoint.
#include <memory>

#include "server/services.hpp"

namespace lc::livedb {

std::unique_ptr<server::ModuleInstance> start_module(server::Services &s);

} // namespace lc::livedb
