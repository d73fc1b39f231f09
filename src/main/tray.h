// The status-bar icon, its menu and the two shell commands that feed it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "webshell/app.h"
#include "webshell/menu.h"

namespace zuvo::shell {

inline constexpr const char* kTrayId = "zuvo-tray";

struct TrayInner {
  std::string summary;
  std::optional<std::string> update_version;
  std::shared_ptr<webshell::MenuItemHandle> summary_item;
};

struct TrayState {
  std::mutex lock;
  TrayInner inner;
};

std::vector<webshell::MenuItemSpec> tray_menu(const webshell::AppConfig& config, const std::string& summary,
                                              const std::optional<std::string>& update_version);

// First step of the set-up hook; reports a failure on standard error and goes on.
void create_tray(webshell::App& app);

void set_fleet_summary(webshell::App& app, const std::string& summary);
void set_update_available(webshell::App& app, const std::optional<std::string>& version);

// The shell's own commands, called by their bare names.
std::vector<webshell::Command> shell_commands(webshell::App& app);

}  // namespace zuvo::shell
