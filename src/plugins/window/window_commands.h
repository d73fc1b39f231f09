// The page's window commands ("plugin:window|…"): queries and controls of the
// calling window, sizes and positions in physical pixels.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "webshell/commands.h"
#include "webshell/window.h"

namespace zuvo::window {

// The window with that label, or null when it is not open.
using WindowLookup = std::function<webshell::Window*(std::string_view label)>;

// {name, position:{x,y}, size:{width,height}, workArea:{position, size}, scaleFactor}
nlohmann::json monitor_json(const webshell::MonitorInfo& monitor);

webshell::CommandSet make_window_commands(WindowLookup lookup);

}  // namespace zuvo::window
