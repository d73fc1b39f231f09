// The shell's start-up, in order: builder, managed state, the shell's two
// commands, the command sets, the hooks, the context on its own thread, the
// application and the event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "webshell/app.h"

namespace zuvo::shell {

inline constexpr int kFatalExitCode = 101;

// Parses the compiled configuration and hands in the embedded assets.
webshell::AppContext build_context();

// Answers the process's exit code.
int run_shell(const std::vector<std::string>& args, const std::function<std::unique_ptr<webshell::Backend>()>& make_backend);

}  // namespace zuvo::shell
