// Process control for the page ("plugin:process|…"): restart after an update
// and exit. A restart ends this process and starts the same executable with the
// same arguments (without "--autostart") once the app is gone.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webshell/commands.h"
#include "webshell/services.h"

namespace zuvo::process {

struct Relaunch {
  std::filesystem::path executable;
  std::vector<std::string> args;  // without the program name
};

// The running program's file, also after an update replaced it on disk.
std::filesystem::path running_executable();
// The arguments this process was started with, without the program name.
std::vector<std::string> own_arguments();
// What a restart passes on: the same arguments without "--autostart".
std::vector<std::string> relaunch_arguments(std::vector<std::string> args);

// Kept from the restart command until the shell has torn the app down.
void request_relaunch(Relaunch launch);
std::optional<Relaunch> take_relaunch();
// Starts the program without a shell; answers an empty text or the failure.
std::string spawn(const Relaunch& launch);

// `exit` ends the event loop with the code; it runs on the main thread.
webshell::CommandSet make_process_commands(webshell::MainThread& main, std::function<void(int)> exit, Relaunch launch);

}  // namespace zuvo::process
