// The desktop shell of Zuvo Vizedov Arozov.
#include <cstdlib>
#include <string>
#include <vector>

#include "startup.h"
#include "webshell/gtk/gtk_backend.h"
#include "webshell/log.h"

int main(int argc, char** argv) {
  zuvo::webshell::report_startup_step("main");
  const std::vector<std::string> args(argv, argv + argc);
  zuvo::webshell::gtk::GtkBackendOptions options;
  // WebKitWebDriver starts the shell with --automation and its inspector address.
  for (const auto& a : args)
    if (a == "--automation" && std::getenv("WEBKIT_INSPECTOR_SERVER")) options.automation = true;
  options.report_page_ready = std::getenv("ZUVO_SHELL_REPORT_PAGE_READY") != nullptr;
  return zuvo::shell::run_shell(args, [options] { return zuvo::webshell::gtk::make_gtk_backend(options); });
}
