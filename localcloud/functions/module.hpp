#pragma once
// The HTTP functions, the mailbox, the account pages and the developer helpers
// that start the account flows.
#include <memory>

#include "server/services.hpp"

namespace lc::functions {

std::unique_ptr<server::ModuleInstance> start_module(server::Services &s);

} // namespace lc::functions
