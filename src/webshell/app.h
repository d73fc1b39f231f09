// The application: managed state, the bridge with its command sets, the set-up
// hook and the event handlers, on top of one backend.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "backend.h"
#include "bridge.h"
#include "config.h"
#include "resource_table.h"
#include "worker_pool.h"

namespace zuvo::webshell {

class App;

struct AppContext {
  AppConfig config;
  AssetBundle assets;
  std::vector<std::uint8_t> default_icon_rgba;
};

// A command set registered at build time; `init` may fail the build by throwing.
struct Plugin {
  std::string name;
  std::function<CommandSet(App&)> init;
};

using SetupHook = std::function<void(App&)>;
using MenuHandler = std::function<void(App&, std::string_view id)>;
using WindowHandler = std::function<void(App&, Window&, WindowEvent&)>;
using RunHandler = std::function<void(App&, RunEvent)>;

// Thrown by a plugin's init to end the process at once with `code` (a second
// launch that handed over to the running copy).
struct ExitRequest {
  int code = 0;
};

class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class App final : public BackendHost, public EventSink {
 public:
  App(Backend& backend, AppContext context);
  ~App() override;

  const AppConfig& config() const { return context_.config; }
  Backend& backend() { return backend_; }
  ShellServices& services() { return services_; }
  ResourceTable& resources() { return resources_; }
  Window* window(std::string_view label) { return backend_.window(label); }

  template <class T>
  T& state() {
    const auto it = states_.find(typeid(T));
    if (it == states_.end()) throw std::logic_error("no managed state of the asked type");
    return *static_cast<T*>(it->second.get());
  }

  // Runs every command set's exit work (once), then ends the event loop.
  void exit(int code);
  int run(RunHandler on_run_event);

  void emit(const std::string& event, const nlohmann::json& payload) override;
  void emit_to(const std::string& window, const std::string& event, const nlohmann::json& payload) override;

  // BackendHost
  void on_ipc(IpcRequest request, std::function<void(CommandReply)> reply) override;
  void on_menu(std::string_view id) override;
  void on_window_event(Window& window, WindowEvent& event) override;
  void on_run_event(RunEvent event) override;

 private:
  friend class AppBuilder;
  void run_exit_work();

  Backend& backend_;
  AppContext context_;
  FileScope file_scope_;
  ShellServices services_;
  ResourceTable resources_;
  WorkerPool workers_;
  Bridge bridge_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  SetupHook setup_;
  MenuHandler on_menu_;
  WindowHandler on_window_;
  RunHandler on_run_;
  bool exit_work_done_ = false;
};

class AppBuilder {
 public:
  template <class T>
  AppBuilder& manage(std::shared_ptr<T> state) {
    if (!states_.emplace(typeid(T), std::move(state)).second)
      throw std::logic_error("a managed state of this type is registered twice");
    return *this;
  }
  // The shell's own commands, called by their bare names outside the permission list.
  AppBuilder& invoke_handler(std::function<std::vector<Command>(App&)> bare_commands);
  AppBuilder& plugin(Plugin plugin);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& on_menu_event(MenuHandler handler);
  AppBuilder& on_window_event(WindowHandler handler);

  // Registers the built-in sets and the plugins in order, then creates the
  // configured windows. Throws BuildError with the failure's description.
  std::unique_ptr<App> build(Backend& backend, AppContext context);

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  std::function<std::vector<Command>(App&)> bare_;
  std::vector<Plugin> plugins_;
  SetupHook setup_;
  MenuHandler on_menu_;
  WindowHandler on_window_;
};

// The page-side call that delivers an event to a window's listeners.
std::string event_dispatch_script(const std::string& event, const nlohmann::json& payload);

}  // namespace zuvo::webshell
