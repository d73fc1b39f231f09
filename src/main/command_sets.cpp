#include "command_sets.h"

#include "main_window.h"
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

}  // namespace

std::vector<webshell::Plugin> command_sets() {
  // One row per set, in this order; a set takes its row when it lands.
  return {
      {"single-instance", single_instance},
  };
}

}  // namespace zuvo::shell
