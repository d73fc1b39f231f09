/*
 * Runs the complete start-up through run_shell with a fake backend and inspects the result while
 * the shell is running. Each test hands start a callback, which the backend calls during its run
 * with the tray, windows and scripts in place. Inside it a test can send menu choices, window
 * events or page commands through the backend's host. The runtime directory and the global flags
 * are set anew before each test, because runs leave traces in both.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "shell_fixture.h"

namespace zuvo::shell {
namespace {

// Gives each test a private runtime directory and cleared flags, and removes the directory
// afterwards.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("zuvo-startup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The final 1 overwrites an inherited value, so a lookup of the runtime directory ends up in
    // the test's own one.
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    TRAY_READY.store(false);
    QUITTING.store(false);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Starts a shell with the given arguments and returns its exit code. The factory makes a new
  // backend when run_shell asks for one and copies look into it, so a nested start gets a backend
  // of its own.
  int start(std::vector<std::string> args, std::function<void(webshell::fake::FakeBackend&)> look) {
    return run_shell(args, [look] {
      auto backend = std::make_unique<webshell::fake::FakeBackend>();
      backend->during_run = look;
      return backend;
    });
  }
  std::filesystem::path dir;
};

TEST_F(StartupTest, SetUpHookBuildsTrayMenuBarAndShowsTheWindow) {
  bool looked = false;
  const int code = start({"zuvo"}, [&](webshell::fake::FakeBackend& b) {
    // Without this mark the test would pass even if the callback were skipped, as the expectations
    // inside it would not run.
    looked = true;
    EXPECT_TRUE(b.tray);
    EXPECT_TRUE(b.menu_bar_installed);
    EXPECT_EQ(b.menu_bar.size(), 5u);
    EXPECT_TRUE(b.fake_window("main")->visible);
    EXPECT_EQ(b.fake_window("main")->title, "Zuvo Vizedov Arozov");
    b.host->on_menu("quit");
  });
  EXPECT_TRUE(looked);
  EXPECT_EQ(code, 0);
  // The flag is still set after the run has ended, which is why SetUp clears it for the next test.
  EXPECT_TRUE(tray_ready());
}

TEST_F(StartupTest, AutostartKeepsTheWindowHidden) {
  start({"zuvo", "--autostart"}, [](webshell::fake::FakeBackend& b) { EXPECT_FALSE(b.fake_window("main")->visible); });
}

TEST_F(StartupTest, SecondLaunchHandsOverAndEnds) {
  // Starts at -1 so that the 0 expected below has to come from the second run returning.
  int second_code = -1;
  start({"zuvo", "--autostart"}, [&](webshell::fake::FakeBackend& first) {
    // This start is nested in the first copy's callback, so the first is still running when the
    // second begins. The second must return without reaching its own callback.
    second_code = start({"zuvo"}, [](webshell::fake::FakeBackend&) { ADD_FAILURE() << "the second copy ran its loop"; });
    // Lets the first copy handle the work queued for it before its window is checked. It began
    // hidden through --autostart, so a visible window shows that the second launch brought it
    // forward.
    first.drain();
    EXPECT_TRUE(first.fake_window("main")->visible) << "the first copy came forward";
  });
  EXPECT_EQ(second_code, 0);
}

TEST_F(StartupTest, ContextIsCompleteAndItsAssetsServeThePage) {
  const auto context = build_context();
  EXPECT_EQ(context.config.permissions.size(), 152u);
  // Four bytes for each pixel of a 128 by 128 icon, 65536 bytes in total.
  EXPECT_EQ(context.default_icon_rgba.size(), 128u * 128 * 4);
  EXPECT_EQ(context.assets.global_script_hashes.size(), context.config.init_scripts.size());
  ASSERT_NE(webshell::find_asset(context.assets.files, "/index.html"), nullptr);
}

TEST_F(StartupTest, ThePageHearsWindowEventsAndTheCloseRuleStillHolds) {
  start({"zuvo"}, [](webshell::fake::FakeBackend& b) {
    auto* w = b.fake_window("main");
    // Drops the scripts sent during start-up, so the searches below see just the three events.
    b.scripts.clear();
    webshell::WindowEvent resized{webshell::WindowEventKind::resized};
    webshell::WindowEvent focus{webshell::WindowEventKind::focus_changed};
    focus.focused = true;
    webshell::WindowEvent close{webshell::WindowEventKind::close_requested};
    // Events go in by reference because the handler writes its answer back: close_prevented is
    // read from the same object afterwards.
    for (auto* e : {&resized, &focus, &close}) b.host->on_window_event(*w, *e);
    EXPECT_TRUE(close.close_prevented) << "hearing the request does not let the page keep the window open";
    EXPECT_FALSE(w->visible);
    std::string page;
    for (const auto& [label, script] : b.scripts) page += label + ":" + script + "\n";
    EXPECT_NE(page.find(R"(main:window.__ZUVO_SHELL_DISPATCH__ && window.__ZUVO_SHELL_DISPATCH__("window:resized", {"height":940,"width":1480}))"), std::string::npos) << page;
    EXPECT_NE(page.find(R"("window:focus-changed", true)"), std::string::npos) << page;
    EXPECT_NE(page.find(R"("window:close-requested", null)"), std::string::npos) << page;
    b.host->on_menu("quit");
  });
}

TEST_F(StartupTest, EveryCommandThePageSendsFindsItsSet) {
  start({"zuvo"}, [](webshell::fake::FakeBackend& b) {
    // One call or more for each plugin the page uses. Arguments are well formed, but a call may
    // still fail for its own reasons, such as a path that was not picked.
    const std::pair<const char*, const char*> calls[] = {
        {"plugin:window|inner_size", "{}"},
        {"plugin:window|available_monitors", "{}"},
        {"plugin:dialog|save", R"({"defaultPath":"x.txt","filters":[{"name":"Text","extensions":["txt"]}]})"},
        {"plugin:fs|write_text_file", R"({"path":"/tmp/never-picked.txt","contents":"x"})"},
        {"plugin:notification|is_permission_granted", "{}"},
        {"plugin:opener|open_url", R"({"url":"https://dashboard.zuvo.example/support"})"},
        {"plugin:autostart|is_enabled", "{}"},
        {"plugin:report-files|get_destination", "{}"},
    };
    for (const auto& [command, args] : calls) {
      std::optional<webshell::CommandReply> reply;
      b.host->on_ipc(webshell::IpcRequest{"main", true, command, args, nullptr},
                     [&reply](webshell::CommandReply r) { reply = std::move(r); });
      // Some answers may come from another thread, so this alternates draining and sleeping. 200
      // rounds of 5 ms give a command about one second.
      for (int i = 0; i < 200 && !reply; ++i) {
        b.drain();
        if (!reply) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_TRUE(reply) << command;
      // Only the two refusals that mean a missing command or a missing permission count as
      // failures here. Any other error shows that the command was reached.
      EXPECT_EQ(reply->sentence().find("was not found"), std::string::npos) << command << ": " << reply->sentence();
      EXPECT_EQ(reply->sentence().find("not allowed for this page"), std::string::npos) << command;
    }
    b.host->on_menu("quit");
  });
}

}  // namespace
}  // namespace zuvo::shell
