// The page's opener ("plugin:opener|open_url"): an address goes to the system
// only when it matches one of the configured patterns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "webshell/commands.h"
#include "webshell/services.h"

namespace zuvo::opener {

// `*` stands for any run of characters (also none); everything else is literal.
bool matches_pattern(std::string_view pattern, std::string_view url);
bool allowed(const std::vector<std::string>& patterns, std::string_view url);

webshell::CommandSet make_opener_commands(webshell::OpenerService& opener, std::vector<std::string> patterns);

}  // namespace zuvo::opener
