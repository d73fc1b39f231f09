/*
 * Joins one backend to the bridge and to the shell's own handlers. Calls from the page go through
 * the backend to the bridge, window and run events reach the shell's handler before anything else
 * happens, and events for the page become script that the backend evaluates. Exit can begin with a
 * call to exit(), a run event or the loop ending; all three lead to one guarded step, so the exit
 * work starts only once.
 */
#include "app.h"

#include "builtin_sets.h"
#include "log.h"

namespace zuvo::webshell {

App::App(Backend& backend, AppContext context)
    : backend_(backend),
      context_(std::move(context)),
      services_{backend_, *this, backend_.dialogs(), backend_.opener(), backend_.print(), file_scope_},
      bridge_(context_.config.permissions, backend_, workers_) {}

App::~App() = default;

void App::run_exit_work() {
  if (exit_work_done_) return;
  // Set before the work starts, so that an exit hook which calls exit() again does not start the
  // hooks a second time.
  exit_work_done_ = true;
  bridge_.run_exit_work();
}

void App::exit(int code) {
  if (on_run_) on_run_(*this, RunEvent::exit_requested);
  run_exit_work();
  backend_.exit(code);
}

int App::run(RunHandler on_run_event) {
  on_run_ = std::move(on_run_event);
  // The run handler is already stored at this point, so a set-up hook that calls exit() still
  // reaches it.
  if (setup_) setup_(*this);
  report_startup_step("setup-hook");
  const int code = backend_.run();
  run_exit_work();
  return code;
}

std::string event_dispatch_script(const std::string& event, const nlohmann::json& payload) {
  const auto literal = [](const nlohmann::json& j) { return j.dump(-1, ' ', true); };
  // The guard makes the call do nothing on a page that has not installed the dispatcher.
  return "window.__ZUVO_SHELL_DISPATCH__ && window.__ZUVO_SHELL_DISPATCH__(" + literal(event) + ", " +
         literal(payload) + ");";
}

void App::emit(const std::string& event, const nlohmann::json& payload) {
  for (const auto& w : context_.config.windows) backend_.evaluate_script(w.label, event_dispatch_script(event, payload));
}

void App::emit_to(const std::string& window, const std::string& event, const nlohmann::json& payload) {
  backend_.evaluate_script(window, event_dispatch_script(event, payload));
}

void App::on_ipc(IpcRequest request, std::function<void(CommandReply)> reply) {
  bridge_.handle(std::move(request), std::move(reply));
}

void App::on_menu(std::string_view id) {
  if (on_menu_) on_menu_(*this, id);
}

// The page hears of every window event; a close request is told even when the
// shell keeps the window, and the page cannot change what the shell decides.
void App::on_window_event(Window& window, WindowEvent& event) {
  if (on_window_) on_window_(*this, window, event);
  switch (event.kind) {
    case WindowEventKind::resized:
      if (const auto size = window.inner_size())
        emit_to(window.label(), "window:resized", {{"width", size->width}, {"height", size->height}});
      return;
    case WindowEventKind::moved:
      if (const auto position = window.outer_position())
        emit_to(window.label(), "window:moved", {{"x", position->x}, {"y", position->y}});
      return;
    case WindowEventKind::focus_changed:
      emit_to(window.label(), "window:focus-changed", event.focused);
      return;
    case WindowEventKind::close_requested:
      emit_to(window.label(), "window:close-requested", nullptr);
      return;
    case WindowEventKind::other:
      return;
  }
}

void App::on_run_event(RunEvent event) {
  if (on_run_) on_run_(*this, event);
  if (event == RunEvent::exit_requested) run_exit_work();
}

AppBuilder& AppBuilder::invoke_handler(std::function<std::vector<Command>(App&)> bare_commands) {
  bare_ = std::move(bare_commands);
  return *this;
}

AppBuilder& AppBuilder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::on_menu_event(MenuHandler handler) {
  on_menu_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowHandler handler) {
  on_window_ = std::move(handler);
  return *this;
}

std::unique_ptr<App> AppBuilder::build(Backend& backend, AppContext context) {
  auto app = std::make_unique<App>(backend, std::move(context));
  try {
    // States go in first because the command factories and plugin inits below receive the
    // application and may ask it for state<T>(). They are moved out of the builder, as the hooks
    // are, so one builder serves one build.
    app->states_ = std::move(states_);
    app->setup_ = std::move(setup_);
    app->on_menu_ = std::move(on_menu_);
    app->on_window_ = std::move(on_window_);
    if (bare_) app->bridge_.set_bare_commands(bare_(*app));
    for (auto& set : builtin_command_sets(*app)) app->bridge_.add_set(std::move(set));
    for (auto& p : plugins_) app->bridge_.add_set(p.init(*app));
    report_startup_step("command-sets");
    // Windows come last, so that a page's first call already finds its commands registered.
    backend.create_windows(BackendSetup{app->context_.config, app->context_.assets, app->context_.default_icon_rgba, *app});
  } catch (const ExitRequest&) {
    throw;
  } catch (const std::exception& e) {
    // A set name registered twice also ends up here, as the logic_error from add_set.
    throw BuildError(e.what());
  }
  return app;
}

}  // namespace zuvo::webshell
