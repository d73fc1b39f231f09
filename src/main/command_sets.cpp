/*
 * Wires the shell's command sets to the running app. Each small function takes what its plugin
 * needs from the app's services, backend and config and returns the finished CommandSet;
 * command_sets lists these functions by name in a table. Nothing is set up when the table is
 * built, only when a row's function is called with an app. The two report sets are the exception
 * to their independence: both obtain their state from report_state.
 */
#include "command_sets.h"

#include "identity.h"
#include "local_cloud.h"
#include "main_window.h"
#include "plugins/autostart/autostart.h"
#include "plugins/dialog/dialog_commands.h"
#include "plugins/fs/fs_commands.h"
#include "plugins/notification/notification_commands.h"
#include "plugins/opener/opener_commands.h"
#include "plugins/process/process_commands.h"
#include "plugins/updater/updater_commands.h"
#include "plugins/window/window_commands.h"
#include "report_files_set.hpp"
#include "report_print_set.hpp"
#include "webshell/single_instance.h"

namespace zuvo::shell {
namespace {

// A second launch hands over to the running copy, which comes forward, and ends.
webshell::CommandSet single_instance(webshell::App& app) {
  // The callback holds the app by reference, so the app must outlive the guard.
  std::shared_ptr<webshell::SingleInstance> guard =
      webshell::SingleInstance::acquire(app.config().identity.package_name, app.backend(), [&app] { reveal(app); });
  // No guard means another copy is already running; the exception ends this launch with exit code
  // 0, so it does not count as a failure.
  if (!guard) throw webshell::ExitRequest{0};
  // This set has no commands. The empty function exists for its capture: it keeps the guard alive
  // as long as the set holds it, and without it the guard would be released on return.
  return {"single-instance", {}, [guard] {}};
}

webshell::CommandSet dialog_set(webshell::App& app) {
  // The dialog set and the fs set are given the same file_scope, so a change to where one gets it
  // must be made for the other too.
  return dialog::make_dialog_commands(app.services().dialogs, app.services().file_scope);
}

webshell::CommandSet fs_set(webshell::App& app) { return fs::make_fs_commands(app.services().file_scope); }

webshell::CommandSet notification_set(webshell::App& app) {
  return notification::make_notification_commands(app.backend().notifications());
}

webshell::CommandSet opener_set(webshell::App& app) {
  return opener::make_opener_commands(app.services().opener, app.config().opener_allowed_urls);
}

webshell::CommandSet launch_at_login(webshell::App& app) {
  const auto& config = app.config();
  // The entry's path is built from the package name, while the product name is passed separately.
  // The program to start is the executable running now.
  return autostart::make_autostart_commands(
      {autostart::entry_path(config.identity.package_name), product_name(config), process::running_executable()});
}

webshell::CommandSet updater_set(webshell::App& app) {
  const auto& config = app.config();
  // Used twice: copied into the transport first, then moved into the settings. The transport has
  // to be made before the move, or it would get an empty list.
  std::vector<std::string> origins = local_update_origins(config);
  auto transport = updater::make_curl_transport({origins});
  // Filled by position, so the order here must follow the fields of UpdaterSettings; several
  // neighbours are strings, and swapping them would still compile.
  updater::UpdaterSettings settings{config.update_endpoints,
                                    config.update_pubkey,
                                    config.identity.version,
                                    "linux",
                                    updater::machine_arch(),
                                    {std::move(origins)},
                                    updater::update_cache_dir(config.identity.identifier),
                                    process::running_executable()};
  return updater::make_updater_commands(app.backend(), app, app.resources(), std::move(settings),
                                        std::move(transport));
}

webshell::CommandSet process_set(webshell::App& app) {
  // The exit callback refers to the app and must not be called after it is gone. The relaunch
  // arguments are derived from those this process was started with.
  return process::make_process_commands(
      app.backend(), [&app](int code) { app.exit(code); },
      {process::running_executable(), process::relaunch_arguments(process::own_arguments())});
}

// The window commands belong to the web-view shell itself; they come after the rows of the table.
webshell::CommandSet window_set(webshell::App& app) {
  // Looks the window up by its label at each call, so the set does not hold on to a window found
  // at set-up.
  return window::make_window_commands([&app](std::string_view label) { return app.window(label); });
}

// Both report sets share one session state, made by whichever of them is set up first.
std::shared_ptr<report_files::ReportFilesPlugin> report_state(webshell::App& app) {
  // Weak, so this variable alone does not keep the state alive. In table order report-files
  // creates it and report-print finds it through lock; should every owner be gone, the next call
  // makes a new one. The identifier in the config counts only when the state is made.
  static std::weak_ptr<report_files::ReportFilesPlugin> shared;
  if (auto existing = shared.lock()) return existing;
  auto made = report_files::set_up_report_files(report_files::config_dir_for(app.config().identity.identifier));
  shared = made;
  return made;
}

webshell::CommandSet report_files_set(webshell::App& app) {
  return report_files::make_report_files_commands(app.services(), report_state(app));
}

webshell::CommandSet report_print_set(webshell::App& app) {
  return report_print::make_report_print_commands(app.services(), report_state(app));
}

}  // namespace

// The order matters: single-instance stands first, so a second launch ends before the other sets
// are made.
std::vector<webshell::Plugin> command_sets() {
  // One row per set, in this order; a set takes its row when it lands.
  return {
      {"single-instance", single_instance},
      {"dialog", dialog_set},
      {"report-files", report_files_set},
      {"report-print", report_print_set},
      {"fs", fs_set},
      {"notification", notification_set},
      {"opener", opener_set},
      {"autostart", launch_at_login},
      {"updater", updater_set},
      {"process", process_set},
      {"window", window_set},
  };
}

}  // namespace zuvo::shell
