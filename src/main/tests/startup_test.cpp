#include <gtest/gtest.h>

#include <cstdlib>

#include "shell_fixture.h"

namespace zuvo::shell {
namespace {

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("zuvo-startup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    TRAY_READY.store(false);
    QUITTING.store(false);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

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
  EXPECT_TRUE(tray_ready());
}

TEST_F(StartupTest, AutostartKeepsTheWindowHidden) {
  start({"zuvo", "--autostart"}, [](webshell::fake::FakeBackend& b) { EXPECT_FALSE(b.fake_window("main")->visible); });
}

TEST_F(StartupTest, SecondLaunchHandsOverAndEnds) {
  int second_code = -1;
  start({"zuvo", "--autostart"}, [&](webshell::fake::FakeBackend& first) {
    second_code = start({"zuvo"}, [](webshell::fake::FakeBackend&) { ADD_FAILURE() << "the second copy ran its loop"; });
    first.drain();
    EXPECT_TRUE(first.fake_window("main")->visible) << "the first copy came forward";
  });
  EXPECT_EQ(second_code, 0);
}

TEST_F(StartupTest, ContextIsCompleteAndItsAssetsServeThePage) {
  const auto context = build_context();
  EXPECT_EQ(context.config.permissions.size(), 152u);
  EXPECT_EQ(context.default_icon_rgba.size(), 128u * 128 * 4);
  EXPECT_EQ(context.assets.global_script_hashes.size(), context.config.init_scripts.size());
  ASSERT_NE(webshell::find_asset(context.assets.files, "/index.html"), nullptr);
}

}  // namespace
}  // namespace zuvo::shell
