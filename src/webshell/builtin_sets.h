// The web-view shell's own command sets that the page reaches through the
// permission list: "app" (identity queries) and "event" (listen and emit).
#pragma once

#include <vector>

#include "commands.h"

namespace zuvo::webshell {

class App;

std::vector<CommandSet> builtin_command_sets(App& app);

}  // namespace zuvo::webshell
