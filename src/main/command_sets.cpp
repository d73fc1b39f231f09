#include "command_sets.h"

#include "identity.h"
#include "main_window.h"
#include "plugins/autostart/autostart.h"
#include "report_files_set.hpp"
#include "report_print_set.hpp"
#include "webshell/single_instance.h"

namespace zuvo::shell {
namespace {

// A second launch hands over to the running copy, which comes forward, and ends.
webshell::CommandSet single_instance(webshell::App& app) {
  std::shared_ptr<webshell::SingleInstance> guard =
      webshell::SingleInstance::acquire(app.config().identity.package_name, app.backend(), [&app] { reveal(app); });
  if (!guard) throw webshell::ExitRequest{0};
  return {"single-instance", {}, [guard] {}};
}

std::filesystem::path own_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path("zuvo-vizedov-arozov") : p;
}

webshell::CommandSet launch_at_login(webshell::App& app) {
  const auto& config = app.config();
  return autostart::make_autostart_commands(
      {autostart::entry_path(config.identity.package_name), product_name(config), own_executable()});
}

// Both report sets share one session state, made by whichever of them is set up first.
std::shared_ptr<report_files::ReportFilesPlugin> report_state(webshell::App& app) {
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

std::vector<webshell::Plugin> command_sets() {
  // One row per set, in this order; a set takes its row when it lands.
  return {
      {"single-instance", single_instance},
      {"report-files", report_files_set},
      {"report-print", report_print_set},
      {"autostart", launch_at_login},
  };
}

}  // namespace zuvo::shell
