// The main window: fitting to the screen, showing unless launched at login, the
// close rule (hide to the tray) and `reveal`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "webshell/app.h"
#include "webshell/window.h"

namespace zuvo::shell {

inline constexpr const char* kMainWindow = "main";

// What fitting does to the window; each field empty where that step stops short.
struct FitPlan {
  std::optional<std::pair<double, double>> min_size;   // logical
  std::optional<std::pair<double, double>> new_size;   // logical
  std::optional<webshell::PhysicalPosition> position;  // physical
};

// The fitting arithmetic, from the monitor and the window's outer position and
// physical inner size; nullopt where fitting stops before the minimum size.
std::optional<FitPlan> plan_fit(const webshell::MonitorInfo& monitor, webshell::PhysicalPosition outer,
                                webshell::PhysicalSize inner);

void fit_to_screen(webshell::Window& window);
bool launched_at_login(const std::vector<std::string>& args);

// Third step of the set-up hook.
void set_up_main_window(webshell::App& app, const std::vector<std::string>& args);

// Un-minimise, show and focus "main"; cancels a hide that is still pending.
void reveal(webshell::App& app);

void on_window_event(webshell::App& app, webshell::Window& window, webshell::WindowEvent& event);

}  // namespace zuvo::shell
