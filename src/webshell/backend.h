// What a platform backend provides. The GTK backend (gtk/) is the real one; the
// fake backend (fake/) drives tests without a display.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asset_table.h"
#include "bridge.h"
#include "config.h"
#include "menu.h"
#include "services.h"
#include "window.h"

namespace zuvo::webshell {

enum class RunEvent { exit_requested, reopen };

// The application side the backend calls into, always on the main thread.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  virtual void on_ipc(IpcRequest request, std::function<void(CommandReply)> reply) = 0;
  virtual void on_menu(std::string_view id) = 0;
  virtual void on_window_event(Window& window, WindowEvent& event) = 0;
  virtual void on_run_event(RunEvent event) = 0;
};

struct BackendSetup {
  const AppConfig& config;
  const AssetBundle& assets;
  std::vector<std::uint8_t> default_icon_rgba;  // 128 x 128
  BackendHost& host;
};

class Backend : public MainThread {
 public:
  // Creates the configured windows (hidden where configured), the app protocol
  // and the bridge. Throws std::runtime_error with a description on failure.
  virtual void create_windows(const BackendSetup& setup) = 0;
  virtual Window* window(std::string_view label) = 0;

  // Runs `work` on the main thread after `delay`, from the main loop's timer.
  virtual void post_delayed(std::chrono::milliseconds delay, std::function<void()> work) = 0;

  virtual int run() = 0;           // the event loop; answers the exit code
  virtual void exit(int code) = 0;  // ends the loop
  virtual void evaluate_script(std::string_view window, const std::string& script) = 0;

  // Tray and menus; every one throws std::runtime_error with a description on failure.
  virtual std::unique_ptr<NativeMenu> build_menu(const std::vector<MenuItemSpec>& items) = 0;
  virtual std::shared_ptr<TrayIcon> create_tray(const TrayIconSpec& spec, std::unique_ptr<NativeMenu> menu) = 0;
  virtual std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) = 0;
  virtual void build_menu_bar(const std::vector<SubmenuSpec>& submenus, const AboutInfo& about) = 0;
  virtual void install_menu_bar() = 0;

  virtual DialogService& dialogs() = 0;
  virtual OpenerService& opener() = 0;
  virtual PrintService& print() = 0;
  virtual NotificationService& notifications() = 0;
};

}  // namespace zuvo::webshell
