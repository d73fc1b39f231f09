/*
 * Describes the menu bar as data, hands it to the backend, and acts on the ids that come back when
 * an item is chosen. `menu_bar` and `about_info` derive their content from the configuration, and
 * `build_menu_bar` passes both on in two separately guarded steps. An item's id is the link
 * between the halves: `handle_menu` deals with "open" and "quit" itself and forwards other ids to
 * the page as the payload of `kMenuEvent`, so renaming an id here also changes what the page
 * receives.
 */
#include "menu_bar.h"

#include <array>
#include <string>
#include <utility>

#include "identity.h"
#include "main_window.h"
#include "shell_flags.h"
#include "webshell/log.h"

namespace zuvo::shell {
using webshell::MenuItemSpec;
using webshell::StandardItem;

namespace {

// The order matters: an entry's position gives its shortcut digit in the View menu. "view:live"
// gets 1 and "view:settings" gets 9; a tenth entry would produce "CmdOrCtrl+10", which is no
// single key.
constexpr std::array<std::pair<const char*, const char*>, 9> kScreens{{
    {"view:live", "Live floor"},
    {"view:fleet", "Machines"},
    {"view:alerts", "Alerts"},
    {"view:orders", "Orders"},
    {"view:workers", "Workers"},
    {"view:maintenance", "Maintenance"},
    {"view:reports", "Reports"},
    {"view:performance", "Performance"},
    {"view:settings", "Settings"},
}};

}  // namespace

std::vector<webshell::SubmenuSpec> menu_bar(const webshell::AppConfig& config) {
  const std::string& product = product_name(config);
  std::vector<webshell::SubmenuSpec> bar;
  // "view:settings" appears here and again in the View menu with another shortcut; the shared id
  // makes both choices take the same path.
  bar.push_back({"Zuvo Vizedov Arozov",
                 {MenuItemSpec::standard_item(StandardItem::about, "About " + product), MenuItemSpec::separator(),
                  MenuItemSpec::item("check-updates", "Check for Updates\u2026"), MenuItemSpec::separator(),
                  MenuItemSpec::item("view:settings", "Settings\u2026", "CmdOrCtrl+,"), MenuItemSpec::separator(),
                  MenuItemSpec::standard_item(StandardItem::hide), MenuItemSpec::standard_item(StandardItem::hide_others),
                  MenuItemSpec::standard_item(StandardItem::show_all), MenuItemSpec::separator(),
                  MenuItemSpec::item("quit", "Quit " + product, "CmdOrCtrl+Q")}});
  bar.push_back({"Edit",
                 {MenuItemSpec::standard_item(StandardItem::undo), MenuItemSpec::standard_item(StandardItem::redo),
                  MenuItemSpec::separator(), MenuItemSpec::standard_item(StandardItem::cut),
                  MenuItemSpec::standard_item(StandardItem::copy), MenuItemSpec::standard_item(StandardItem::paste),
                  MenuItemSpec::standard_item(StandardItem::select_all)}});
  webshell::SubmenuSpec view{"View", {MenuItemSpec::item("search", "Search machines and screens\u2026", "CmdOrCtrl+K"),
                                      MenuItemSpec::separator()}};
  for (std::size_t i = 0; i < kScreens.size(); ++i)
    view.items.push_back(MenuItemSpec::item(kScreens[i].first, kScreens[i].second, "CmdOrCtrl+" + std::to_string(i + 1)));
  // Appended after the loop so that these items follow the nine screens.
  view.items.insert(view.items.end(),
                    {MenuItemSpec::separator(), MenuItemSpec::item("tv", "Floor display", "Shift+CmdOrCtrl+F"),
                     MenuItemSpec::standard_item(StandardItem::fullscreen), MenuItemSpec::separator(),
                     MenuItemSpec::item("zoom-in", "Bigger", "CmdOrCtrl+="),
                     MenuItemSpec::item("zoom-out", "Smaller", "CmdOrCtrl+-"),
                     MenuItemSpec::item("zoom-reset", "Actual size", "CmdOrCtrl+0"), MenuItemSpec::separator(),
                     MenuItemSpec::item("theme", "Switch light and dark", "Shift+CmdOrCtrl+L")});
  bar.push_back(std::move(view));
  bar.push_back({"Window",
                 {MenuItemSpec::standard_item(StandardItem::minimize), MenuItemSpec::standard_item(StandardItem::zoom),
                  MenuItemSpec::separator(), MenuItemSpec::standard_item(StandardItem::close_window)}});
  bar.push_back({"Help",
                 {MenuItemSpec::item("shortcuts", "Keyboard shortcuts"), MenuItemSpec::item("tour", "Replay the walkthrough")}});
  return bar;
}

webshell::AboutInfo about_info(const webshell::AppConfig& config) {
  return {product_name(config), config.identity.version, heading_line(config), config.identity.notice};
}

// Neither step lets a std::exception out, so the rest of the set-up hook still runs when the menu
// bar fails. A failed build returns early because there is then nothing to install.
void build_menu_bar(webshell::App& app) {
  try {
    app.backend().build_menu_bar(menu_bar(app.config()), about_info(app.config()));
  } catch (const std::exception& e) {
    webshell::log_error(std::string("menu bar could not be built: ") + e.what());
    return;
  }
  try {
    app.backend().install_menu_bar();
  } catch (const std::exception& e) {
    webshell::log_error(std::string("menu bar unavailable, continuing without it: ") + e.what());
  }
}

void handle_menu(webshell::App& app, std::string_view id) {
  if (id == "open") return reveal(app);
  if (id == "quit") {
    // The flag must be set before the exit starts: `on_window_event` reads it, and would otherwise
    // turn a close request into a hide while the tray icon exists.
    QUITTING.store(true, std::memory_order_release);
    return app.exit(0);
  }
  // The window is brought up first, so the page's response to the choice is in view.
  reveal(app);
  app.emit(kMenuEvent, std::string(id));
}

}  // namespace zuvo::shell
