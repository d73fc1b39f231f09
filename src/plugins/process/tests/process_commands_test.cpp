#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "plugins/process/process_commands.h"
#include "plugins/testing/command_call.h"

namespace zuvo::process {
std::vector<std::string> started_with;  // the test program's own arguments, from main
namespace {

using plugins::testing::answer;
using plugins::testing::QueuedMainThread;

TEST(ProcessCommands, RestartAnswersThenExitsAndLeavesTheRelaunchForTheShell) {
  QueuedMainThread main;
  std::vector<int> exits;
  const Relaunch launch{"/opt/zuvo/zuvo-vizedov-arozov", {"--verbose"}};
  const auto set = make_process_commands(main, [&](int code) { exits.push_back(code); }, launch);
  ASSERT_TRUE(answer(set, "restart").ok());
  EXPECT_TRUE(exits.empty()) << "the exit waits for the event loop";
  main.drain();
  EXPECT_EQ(exits, std::vector<int>{0});
  const auto relaunch = take_relaunch();
  ASSERT_TRUE(relaunch.has_value());
  EXPECT_EQ(relaunch->executable, launch.executable);
  EXPECT_EQ(relaunch->args, launch.args);
  EXPECT_FALSE(take_relaunch().has_value()) << "taken once";
}

TEST(ProcessCommands, ExitTakesACodeFromZeroTo255) {
  QueuedMainThread main;
  std::vector<int> exits;
  const auto set = make_process_commands(main, [&](int code) { exits.push_back(code); }, {});
  EXPECT_EQ(answer(set, "exit", {{"code", 256}}).sentence(), "The exit code must be a whole number from 0 to 255.");
  EXPECT_FALSE(answer(set, "exit", {{"code", "1"}}).ok());
  ASSERT_TRUE(answer(set, "exit", {{"code", 3}}, nullptr, &main).ok());
  ASSERT_TRUE(answer(set, "exit", nlohmann::json::object(), nullptr, &main).ok());
  EXPECT_EQ(exits, (std::vector<int>{3, 0}));
  EXPECT_FALSE(take_relaunch().has_value()) << "exit is not a restart";
}

TEST(ProcessCommands, TheRelaunchDropsOnlyAutostart) {
  EXPECT_EQ(relaunch_arguments({"--autostart", "--automation", "--autostart", "x"}),
            (std::vector<std::string>{"--automation", "x"}));
  EXPECT_TRUE(running_executable().is_absolute());
  EXPECT_EQ(own_arguments(), started_with);
}

TEST(ProcessCommands, SpawnStartsTheProgramWithItsArgumentsAndNoShell) {
  char tmpl[] = "/tmp/zuvo-spawn-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  const auto out = dir / "args";
  EXPECT_EQ(spawn({"/bin/sh", {"-c", "printf '%s|' \"$@\" > '" + out.string() + "'", "sh", "a b", "$HOME;x"}}), "");
  for (int i = 0; i < 100 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "a b|$HOME;x|") << "each argument arrives as it was, unexpanded";
  EXPECT_NE(spawn({dir / "missing", {}}), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zuvo::process

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) zuvo::process::started_with.push_back(argv[i]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
