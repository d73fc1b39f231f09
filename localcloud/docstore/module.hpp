#pragma once
// The document store: its WebChannel streams, REST API and the server-side
// write endpoint, with the timer that ends idle sessions.
#include <memory>

#include "server/services.hpp"

namespace lc::docstore {

std::unique_ptr<server::ModuleInstance> start_module(server::Services &s);

} // namespace lc::docstore
