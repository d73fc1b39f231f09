// Launch at login: an XDG autostart entry for the current user that starts the
// app with the single argument "--autostart".
#pragma once

#include <filesystem>
#include <string>

#include "webshell/commands.h"

namespace zuvo::autostart {

// $XDG_CONFIG_HOME/autostart/<package>.desktop (~/.config when unset).
std::filesystem::path entry_path(const std::string& package);

struct LaunchEntry {
  std::filesystem::path entry;
  std::string product;
  std::filesystem::path executable;
};

std::string entry_text(const LaunchEntry& e);
bool enable(const LaunchEntry& e);  // false when the entry could not be written
bool disable(const LaunchEntry& e);
bool is_enabled(const LaunchEntry& e);

// "enable", "disable", "is_enabled" for the page.
webshell::CommandSet make_autostart_commands(LaunchEntry entry);

}  // namespace zuvo::autostart
