// The web-view shell's own command sets that the page reaches through the
// permission list: "app" (identity queries), "event" (listen and emit) and
// "resources" (letting go of what the page holds by number).
#pragma once

#include <vector>

#include "commands.h"

namespace zuvo::webshell {

class App;

std::vector<CommandSet> builtin_command_sets(App& app);

}  // namespace zuvo::webshell
