/*
 * Builds the tray menu, creates the icon and keeps both current as the page reports a summary or
 * an update. create_tray runs first and stores a handle to the summary row in TrayState. A new
 * summary changes that row in place, while a new version replaces the whole menu and with it the
 * handle. The mutex guards the stored values and the handle, and menus are built outside it.
 * Without a tray the setters still record their values.
 */
#include "tray.h"

#include "identity.h"
#include "resources.h"
#include "shell_flags.h"
#include "webshell/log.h"

namespace zuvo::shell {
using webshell::MenuItemSpec;

// Produces the rows as plain data and touches no state, so creation and rebuild share it. The
// update row exists only when a version is given, and an empty summary is replaced by the
// "Connecting" text.
std::vector<MenuItemSpec> tray_menu(const webshell::AppConfig& config, const std::string& summary,
                                    const std::optional<std::string>& update_version) {
  std::vector<MenuItemSpec> items;
  // The final false disables the row: the heading, like the summary, is there to be read and not
  // chosen.
  items.push_back(MenuItemSpec::item("tray:heading", heading_line(config), {}, false));
  if (update_version) items.push_back(MenuItemSpec::item("update", "Update available \u2014 " + *update_version));
  items.push_back(MenuItemSpec::item("tray:summary", summary.empty() ? "Connecting to your factory\u2026" : summary, {}, false));
  items.push_back(MenuItemSpec::separator());
  items.push_back(MenuItemSpec::item("open", "Open the dashboard"));
  items.push_back(MenuItemSpec::item("view:alerts", "Alerts"));
  items.push_back(MenuItemSpec::item("view:settings", "Settings\u2026"));
  items.push_back(MenuItemSpec::separator());
  items.push_back(MenuItemSpec::item("tour", "Replay the walkthrough"));
  items.push_back(MenuItemSpec::separator());
  items.push_back(MenuItemSpec::item("quit", "Quit " + product_name(config)));
  return items;
}

// Works in two steps, menu and then icon, and either may throw. A failure is logged and ends the
// function, so start-up goes on without a tray.
void create_tray(webshell::App& app) {
  auto& backend = app.backend();
  auto& state = app.state<TrayState>();
  const auto fail = [](const std::exception& e) {
    webshell::log_error(std::string("tray unavailable, continuing without it: ") + e.what());
  };
  std::unique_ptr<webshell::NativeMenu> menu;
  try {
    menu = backend.build_menu(tray_menu(app.config(), {}, std::nullopt));
  } catch (const std::exception& e) {
    return fail(e);
  }
  {
    std::lock_guard lock(state.lock);
    // The handle has to be fetched here, because the menu is moved into the backend below and can
    // no longer be asked.
    state.inner.summary_item = menu->item("tray:summary");
  }
  try {
    webshell::TrayIconSpec spec{kTrayId, tray_icon_png(), heading_line(app.config()) + " \u2014 watching your factory", "open"};
    backend.create_tray(spec, std::move(menu));
  } catch (const std::exception& e) {
    return fail(e);
  }
  // Reached only after both steps succeeded; the early returns leave the flag as it was.
  TRAY_READY.store(true, std::memory_order_release);
}

void set_fleet_summary(webshell::App& app, const std::string& summary) {
  auto& state = app.state<TrayState>();
  {
    std::lock_guard lock(state.lock);
    // The handle is null when no menu was ever built, for instance after a failed build_menu.
    if (state.inner.summary_item) state.inner.summary_item->set_text(summary);
    // Kept for set_update_available, which needs the text when it builds a new menu.
    state.inner.summary = summary;
  }
  if (auto tray = app.backend().tray_by_id(kTrayId)) tray->set_tooltip(product_name(app.config()) + " \u2014 " + summary);
}

void set_update_available(webshell::App& app, const std::optional<std::string>& version) {
  auto& state = app.state<TrayState>();
  std::string summary;
  {
    std::lock_guard lock(state.lock);
    // Skips the rebuild when nothing changed. Two empty optionals compare equal, so a repeated "no
    // update" also stops here.
    if (state.inner.update_version == version) return;
    state.inner.update_version = version;
    // Copied under the lock so that the menu can be built after releasing it.
    summary = state.inner.summary;
  }
  auto tray = app.backend().tray_by_id(kTrayId);
  if (!tray) return;
  try {
    auto menu = app.backend().build_menu(tray_menu(app.config(), summary, version));
    // Taken before the move, as in create_tray, but stored only once the tray has accepted the
    // menu. Until then the state keeps the row that is still displayed.
    auto item = menu->item("tray:summary");
    if (tray->set_menu(std::move(menu))) {
      std::lock_guard lock(state.lock);
      state.inner.summary_item = std::move(item);
    }
  } catch (const std::exception&) {
    // The page never hears of tray failures.
  }
  // Also runs when the rebuild threw, so the dot follows the version even if the menu could not be
  // replaced.
  tray->set_title(version ? std::optional<std::string>("\u25cf") : std::nullopt);
}

// The handlers hold app by reference, so it must outlive the returned commands. The setters and
// tray_present are declared for the main thread.
std::vector<webshell::Command> shell_commands(webshell::App& app) {
  using webshell::ArgKind;
  using webshell::CommandReply;
  using webshell::CommandThread;
  return {
      webshell::sync_command("set_fleet_summary", {{"summary", ArgKind::string}}, CommandThread::main,
                             [&app](const webshell::CommandCall& c) {
                               set_fleet_summary(app, c.args["summary"].get<std::string>());
                               return CommandReply::value();
                             }),
      webshell::sync_command("set_update_available", {{"version", ArgKind::string, true}}, CommandThread::main,
                             [&app](const webshell::CommandCall& c) {
                               // Null stands for "no update" and becomes an empty optional; the
                               // true in the declaration is what lets the argument be null or left
                               // out.
                               const auto& v = c.args["version"];
                               set_update_available(app, v.is_null() ? std::nullopt : std::optional(v.get<std::string>()));
                               return CommandReply::value();
                             }),
      // Closing the window quits where no tray exists; the page says which before the first close.
      webshell::sync_command("tray_present", {}, CommandThread::main,
                             [](const webshell::CommandCall&) { return CommandReply::value(tray_ready()); }),
  };
}

}  // namespace zuvo::shell
