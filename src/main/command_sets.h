// The command sets in the order they are registered (and initialised) at build time.
#pragma once

#include <vector>

#include "webshell/app.h"

namespace zuvo::shell {

std::vector<webshell::Plugin> command_sets();

}  // namespace zuvo::shell
