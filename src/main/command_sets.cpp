#include "command_sets.h"

#include "identity.h"
#include "main_window.h"
#include "plugins/autostart/autostart.h"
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

}  // namespace

std::vector<webshell::Plugin> command_sets() {
  // One row per set, in this order; a set takes its row when it lands.
  return {
      {"single-instance", single_instance},
      {"autostart", launch_at_login},
  };
}

}  // namespace zuvo::shell
