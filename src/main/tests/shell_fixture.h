// An application on the fake backend, wired like the real start-up.
#pragma once

#include <memory>

#include "main_window.h"
#include "menu_bar.h"
#include "shell_flags.h"
#include "startup.h"
#include "tray.h"
#include "webshell/fake/fake_backend.h"

namespace zuvo::shell::testing {

// Builds the app with the shell's real handlers on a fake backend, so tests can drive commands and
// menu ids without a desktop. One instance serves one test.
struct ShellFixture {
  ShellFixture() {
    // Both flags are globals that outlive a fixture, so a quit or a created tray in an earlier
    // test would otherwise leak into this one.
    TRAY_READY.store(false);
    QUITTING.store(false);
    webshell::AppBuilder builder;
    builder.manage(std::make_shared<TrayState>());
    builder.invoke_handler(shell_commands);
    builder.on_menu_event(handle_menu);
    builder.on_window_event(on_window_event);
    app = builder.build(backend, build_context());
  }

  // What the page receives for one call of the bridge.
  webshell::CommandReply call(const std::string& command, const std::string& args) {
    std::optional<webshell::CommandReply> reply;
    backend.host->on_ipc({"main", true, command, args, nullptr}, [&](webshell::CommandReply r) { reply = r; });
    backend.drain();
    // A command that has not answered by the end of the drain yields the error "no reply" instead
    // of an empty optional.
    return reply.value_or(webshell::CommandReply::error("no reply"));
  }

  webshell::fake::FakeWindow& main() { return *backend.fake_window("main"); }
  std::vector<std::string> emitted() const {
    std::vector<std::string> out;
    for (const auto& [window, script] : backend.scripts) out.push_back(script);
    return out;
  }

  // Declared before app so that it is destroyed after it, since the app was built on a reference
  // to this backend.
  webshell::fake::FakeBackend backend;
  std::unique_ptr<webshell::App> app;
};

}  // namespace zuvo::shell::testing
