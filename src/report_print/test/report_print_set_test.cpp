/*
 * Tests the command set as the shell uses it: through named commands, JSON arguments and the
 * shell's services, with fakes for the thread and the panels. The report-files and report-print
 * sets are built over one plugin, so a session begun through the first closes a panel opened
 * through the second. A second test checks the size limit for bytes while arguments are decoded,
 * before a command runs.
 */
#include "report_print_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "fake_print_service.hpp"
#include "refusal.hpp"
#include "shell_doubles.hpp"
#include "temp_dir.hpp"
#include "webshell/bridge.h"

namespace zuvo::report_print {
namespace {

namespace doubles = report_files::testing;

class FakeMain : public webshell::MainThread {
 public:
  explicit FakeMain(testing::FakeMainThread& thread) : thread_(thread) {}
  // The interface returns nothing, so whether the thread took the work is not passed on.
  void post(std::function<void()> work) override { thread_.post(std::move(work)); }

 private:
  testing::FakeMainThread& thread_;
};

using doubles::call_command;

// Both report command sets over one plugin and the shell's services.
class ReportPrintSet : public ::testing::Test {
 protected:
  doubles::TempDir dir;
  testing::FakeMainThread thread;
  FakeMain main{thread};
  testing::FakePrintService print{thread};
  doubles::ScriptedDialogService dialogs;
  doubles::NoEvents events;
  doubles::RecordingOpener opener;
  webshell::FileScope scope;
  webshell::ShellServices services{main, events, dialogs, opener, print, scope};
  // Handed to both sets below; with separate plugins a session begun in one would be unknown to
  // the other.
  const std::shared_ptr<report_files::ReportFilesPlugin> plugin = report_files::set_up_report_files(dir / "config");
  const webshell::CommandSet files = report_files::make_report_files_commands(services, plugin);
  const webshell::CommandSet set = make_report_print_commands(services, plugin);
};

TEST_F(ReportPrintSet, PrintsThroughTheShellsPanelAndClosesItWithTheSession) {

  EXPECT_EQ(set.name, "report-print");
  // Asserted, because the next lines index both entries.
  ASSERT_EQ(set.commands.size(), 2u);
  EXPECT_EQ(set.commands[0].name, "set_available");
  EXPECT_EQ(set.commands[1].name, "show_dialog");
  ASSERT_TRUE(set.on_exit);

  const std::string session = call_command(files, "begin_session", nlohmann::json::object()).json();
  const auto pdf = std::make_shared<const webshell::Bytes>(doubles::pdf_bytes());
  // The command blocks until its panel ends, so it runs on another thread while the test goes on.
  auto shown = std::async(std::launch::async, [&] {
    return call_command(set, "show_dialog", {{"session", session}, {"title", "Shift\nA"}}, pdf);
  });
  print.wait_for_shown(1);
  // The fake stores the title under its lock before it wakes the waiter, so it can be read at
  // once. The line break is gone because the title is cleaned on its way to the panel.
  EXPECT_EQ(print.last_title(), "ShiftA");
  // Beginning a new session closes the old session's panel before it answers.
  EXPECT_TRUE(call_command(files, "begin_session", nlohmann::json::object()).ok());
  EXPECT_EQ(print.open_panels(), 0u);
  const auto reply = shown.get();
  EXPECT_TRUE(reply.ok()) << reply.sentence();

  const std::string next = call_command(files, "begin_session", nlohmann::json::object()).json();
  auto again = std::async(std::launch::async, [&] {
    return call_command(set, "show_dialog", {{"session", next}, {"title", "B"}}, pdf);
  });
  print.wait_for_shown(2);
  // Queued behind the work that puts the panel up, so the exit handler finds the panel's id
  // already stored.
  thread.run([&] { set.on_exit(); });
  EXPECT_TRUE(again.get().ok());

  // The job before it has been answered, so there is no panel left to close and the switch takes
  // effect for this session.
  EXPECT_TRUE(call_command(set, "set_available", {{"session", next}, {"available", false}}).ok());
  EXPECT_EQ(call_command(set, "show_dialog", {{"session", next}, {"title", "C"}}, pdf).sentence(),
            "Unlock the app before opening print options.");
}

TEST_F(ReportPrintSet, OversizeReportBytesAnswerTheReportSentence) {
  // One byte over the limit must be refused, and exactly the limit must pass.
  const auto oversize = std::make_shared<const webshell::Bytes>(webshell::kMaxBytesArgument + 1, std::uint8_t('%'));
  const auto at_limit = std::make_shared<const webshell::Bytes>(webshell::kMaxBytesArgument, std::uint8_t('%'));
  struct Case {
    const webshell::CommandSet& set;
    std::string command, args;
  } cases[] = {
      {files, "save_report", R"({"session":"s","format":"pdf","suggestedName":"Week"})"},
      {set, "show_dialog", R"({"session":"s","title":"Week"})"},
  };
  for (const auto& c : cases) {
    const auto command = std::find_if(c.set.commands.begin(), c.set.commands.end(),
                                      [&](const webshell::Command& k) { return k.name == c.command; });
    // Stops the test before a missing command is dereferenced.
    ASSERT_NE(command, c.set.commands.end()) << c.command;
    // Decoding does not run the command, so the session need not exist and the bytes need not be a
    // PDF.
    const auto refused = webshell::decode_args(c.command, command->args, c.args, oversize);
    EXPECT_FALSE(refused.ok) << c.command;
    // The sentence comes from the command's own bytes argument, so both sets must declare it
    // there.
    EXPECT_EQ(refused.sentence, report_files::kInvalidReportSentence) << c.command;
    EXPECT_TRUE(webshell::decode_args(c.command, command->args, c.args, at_limit).ok) << c.command;
  }
}

}  // namespace
}  // namespace zuvo::report_print
