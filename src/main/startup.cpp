/*
 * Assembles the application, runs its event loop and turns the outcome into an exit code.
 * `run_shell` registers handlers and hooks first, then has `build_context` run on a separate
 * thread, adjusts the configuration from the environment, and moves the context into the
 * application. The set-up hook creates the tray, the menu bar and the window in that order. After
 * the loop ends, the application and backend are destroyed before a requested relaunch is spawned.
 */
#include "startup.h"

#include <pthread.h>

#include <cstdlib>
#include <exception>
#include <optional>

#include "command_sets.h"
#include "embedded_assets.h"
#include "local_cloud.h"
#include "main_window.h"
#include "menu_bar.h"
#include "plugins/process/process_commands.h"
#include "resources.h"
#include "tray.h"
#include "webshell/log.h"

namespace zuvo {
extern const char kCompiledConfig[];
}

namespace zuvo::shell {
namespace {

constexpr std::size_t kContextStack = 8u * 1024 * 1024;

// Carries the result between the threads: `context` is filled on success, while a caught exception
// leaves it empty and puts its text in `error`.
struct ContextJob {
  std::optional<webshell::AppContext> context;
  std::string error;
};

// The context is built on a thread with an 8 MiB stack while the main thread waits.
bool build_context_on_large_stack(ContextJob& job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      +[](void* p) -> void* {
        auto* j = static_cast<ContextJob*>(p);
        // An exception leaving a thread's start function would end the process, so it is turned
        // into text here.
        try {
          j->context = build_context();
        } catch (const std::exception& e) {
          j->error = e.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  // False means that the thread did not start; a failed build still answers true and shows as an
  // empty `context`.
  if (rc != 0) return false;
  // The join must come before `job` is read or goes out of scope, since the thread writes through
  // a pointer to it.
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace

webshell::AppContext build_context() {
  webshell::AppContext context{webshell::parse_app_config(kCompiledConfig), {}, default_window_icon_rgba()};
  context.assets.files = embedded_asset_table();
  // Hashes are gathered before `use_local_cloud_origin` can add its own script, so that script is
  // not among them.
  for (const auto& s : context.config.init_scripts) context.assets.global_script_hashes.push_back(s.hash);
  context.assets.page_hashes = embedded_page_hashes();
  return context;
}

int run_shell(const std::vector<std::string>& args, const std::function<std::unique_ptr<webshell::Backend>()>& make_backend) {
  webshell::AppBuilder builder;
  builder.manage(std::make_shared<TrayState>());
  builder.invoke_handler(shell_commands);
  for (auto& plugin : command_sets()) builder.plugin(std::move(plugin));
  builder.setup([args](webshell::App& app) {
    create_tray(app);
    build_menu_bar(app);
    set_up_main_window(app, args);
  });
  builder.on_menu_event(handle_menu);
  builder.on_window_event(on_window_event);

  ContextJob job;
  if (!build_context_on_large_stack(job)) {
    webshell::log_error("failed to spawn a thread with an 8 MiB stack to build the application context");
    return kFatalExitCode;
  }
  webshell::report_startup_step("context");
  if (!job.context) {
    webshell::log_error("creating the application context failed: " + job.error);
    return kFatalExitCode;
  }

  // An unset or empty variable leaves the built-in origin. A refusal is logged and start-up goes
  // on.
  if (const char* origin = std::getenv(kLocalCloudVariable); origin && *origin)
    if (const std::string refusal = use_local_cloud_origin(job.context->config, origin); !refusal.empty())
      webshell::log_error(refusal);

  // Taken now because the context is moved away below, while the error message still needs the
  // name.
  const std::string product = webshell::product_name_or_default(job.context->config.identity);
  std::unique_ptr<webshell::Backend> backend;
  std::unique_ptr<webshell::App> app;
  try {
    backend = make_backend();
    app = builder.build(*backend, std::move(*job.context));
  } catch (const webshell::ExitRequest& request) {
    return request.code;
  } catch (const std::exception& e) {
    webshell::log_error("error while running " + product + ": " + e.what());
    return kFatalExitCode;
  }
  const int code = app->run([](webshell::App& a, webshell::RunEvent event) {
    if (event == webshell::RunEvent::reopen) reveal(a);
  });
  // A restart starts the next copy only now, once this one let go of the single-instance guard.
  app.reset();
  // The application was built on a reference to this backend, so the backend goes second.
  backend.reset();
  if (const auto relaunch = process::take_relaunch())
    if (const std::string failure = process::spawn(*relaunch); !failure.empty())
      webshell::log_error("the app could not be started again: " + failure);
  return code;
}

}  // namespace zuvo::shell
