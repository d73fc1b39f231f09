// The menu bar and `handle_menu`, the one dispatcher of every menu choice.
#pragma once

#include <string_view>
#include <vector>

#include "webshell/app.h"
#include "webshell/menu.h"

namespace zuvo::shell {

inline constexpr const char* kMenuEvent = "zuvo://menu";

std::vector<webshell::SubmenuSpec> menu_bar(const webshell::AppConfig& config);
webshell::AboutInfo about_info(const webshell::AppConfig& config);

// Second step of the set-up hook; failures are lines on standard error.
void build_menu_bar(webshell::App& app);

// "open" reveals, "quit" exits, every other id reveals and reaches the page.
void handle_menu(webshell::App& app, std::string_view id);

}  // namespace zuvo::shell
