/*
 * Checks the autostart functions against a scratch configuration folder, so the real entries of
 * whoever runs the tests stay untouched. Some steps go through the command set as the page would,
 * others call the functions directly.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "plugins/autostart/autostart.h"

namespace zuvo::autostart {
namespace {

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart, and the removal clears what an earlier run with
    // the same id may have left.
    dir = std::filesystem::temp_directory_path() / ("zuvo-autostart-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // This must come before entry_path(), which reads the variable when it is called.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    entry = {entry_path("zuvo-vizedov-arozov"), "Zuvo Vizedov Arozov", "/opt/zuvo app/bin/zuvo\"$x"};
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  webshell::CommandReply run(const char* name) {
    auto set = make_autostart_commands(entry);
    for (auto& c : set.commands)
      if (c.name == name) {
        std::optional<webshell::CommandReply> reply;
        // The reply is read as soon as the handler returns, so this helper suits only commands
        // that answer before returning.
        c.handler({}, [&](webshell::CommandReply r) { reply = r; });
        return *reply;
      }
    return webshell::CommandReply::error("missing");
  }
  std::filesystem::path dir;
  LaunchEntry entry;
};

TEST_F(AutostartTest, EnableWritesAnEntryThatPassesOnlyAutostart) {
  EXPECT_EQ(entry.entry, dir / "autostart" / "zuvo-vizedov-arozov.desktop");
  EXPECT_EQ(run("is_enabled").json(), false);
  ASSERT_TRUE(run("enable").ok());
  EXPECT_EQ(run("is_enabled").json(), true);
  std::ifstream in(entry.entry);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // In the raw string the backslashes are literal: the path's quote must appear with two in front,
  // and so must its dollar sign.
  EXPECT_NE(text.find(R"(Exec="/opt/zuvo app/bin/zuvo\\"\\$x" --autostart)"), std::string::npos) << text;
  ASSERT_TRUE(run("disable").ok());
  EXPECT_EQ(run("is_enabled").json(), false);
  EXPECT_TRUE(run("disable").ok()) << "switching off twice is no failure";
}

TEST_F(AutostartTest, AnEntryTheUserHidIsOff) {
  ASSERT_TRUE(enable(entry));
  // The line is appended, so the enabled=true line is still there and the hidden mark has to win
  // over it.
  std::ofstream(entry.entry, std::ios::app) << "Hidden=true\n";
  EXPECT_FALSE(is_enabled(entry));
}

TEST_F(AutostartTest, UnwritableFolderAnswersASentence) {
  std::filesystem::create_directories(dir);
  // A plain file in the folder's place makes the write fail whatever rights the test runs with,
  // which removing permissions would not do for root.
  std::ofstream(dir / "autostart") << "a file where the folder should be";
  const auto r = run("enable");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.sentence(),
            "Launch at login could not be switched on. Check that your home folder can be written, then try again.");
}

TEST_F(AutostartTest, PathsThatAnEntryLineCannotHoldAreRefusedAndPercentIsDoubled) {
  entry.executable = "/opt/zuvo 100%/zuvo";
  ASSERT_TRUE(enable(entry));
  EXPECT_NE(entry_text(entry).find(R"(Exec="/opt/zuvo 100%%/zuvo" --autostart)"), std::string::npos) << entry_text(entry);
  ASSERT_TRUE(disable(entry));
  // Written out, this path would add a second Exec line. The entry was removed just before, so its
  // absence below shows that the refusal wrote nothing.
  entry.executable = std::string("/opt/zuvo\nExec=/bin/evil");
  EXPECT_FALSE(enable(entry));
  EXPECT_FALSE(std::filesystem::exists(entry.entry));
  EXPECT_FALSE(run("enable").ok()) << "the page hears a sentence";
}

}  // namespace
}  // namespace zuvo::autostart
