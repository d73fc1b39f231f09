/*
 * Drives the report commands through their handlers, with doubles in place of the shell's
 * services. The fixture builds the command set over a fresh temporary folder, and call() runs one
 * command and returns its reply on the spot. That works because posted main-thread work runs
 * inline and the dialog double answers from a stored path. Session ids and save tokens from one
 * reply feed the next call, so the steps of the long test depend on their order. Plain tests cover
 * how faults become sentences and where the config folder lies.
 */
#include "report_files_set.hpp"

#include <gtest/gtest.h>

#include "refusal.hpp"
#include "shell_doubles.hpp"
#include "temp_dir.hpp"

namespace zuvo::report_files {
namespace {

using testing::InlineMainThread;
using testing::NoEvents;
using testing::NoPrint;
using testing::ScriptedDialogService;
using testing::TempDir;

class ReportFilesSetTest : public ::testing::Test {
 protected:
  webshell::CommandReply call(const std::string& name, nlohmann::json args,
                              std::shared_ptr<const webshell::Bytes> bytes = nullptr) {
    return testing::call_command(set, name, std::move(args), std::move(bytes));
  }

  // Members are initialised in this order and destroyed in reverse: the doubles must stand before
  // services, and dir and services before set, whose initialiser uses both. The folder is removed
  // last.
  TempDir dir;
  InlineMainThread main;
  ScriptedDialogService dialogs;
  NoEvents events;
  testing::RecordingOpener opener;
  NoPrint print;
  webshell::FileScope scope;
  webshell::ShellServices services{main, events, dialogs, opener, print, scope};
  webshell::CommandSet set = make_report_files_commands(services, set_up_report_files(dir / "config"));
};

TEST_F(ReportFilesSetTest, CommandsAndTheirArguments) {
  EXPECT_EQ(set.name, "report-files");
  std::vector<std::string> names;
  for (const auto& command : set.commands) {
    names.push_back(command.name);
    EXPECT_EQ(command.thread, webshell::CommandThread::worker) << command.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"begin_session", "end_session", "get_destination",
                                             "choose_destination", "save_report", "reveal_location",
                                             "open_saved_pdf"}));
  // The order checked above puts save_report at index 4.
  const auto& save = set.commands[4];
  std::vector<std::string> args;
  for (const auto& arg : save.args) args.push_back(arg.name);
  EXPECT_EQ(args, (std::vector<std::string>{"session", "format", "suggestedName", "bytes"}));
  EXPECT_EQ(save.args[3].kind, webshell::ArgKind::bytes);
}

TEST_F(ReportFilesSetTest, SaveThroughTheShellDialogAndOpenByToken) {
  const auto begun = call("begin_session", nlohmann::json::object());
  ASSERT_TRUE(begun.ok());
  const std::string session = begun.json();
  std::filesystem::create_directory(dir / "out");
  // The save dialog double hands back this full path, so it must be set before the save_report
  // call below.
  dialogs.answer = dir / "out/Shift A.pdf";
  const auto bytes = std::make_shared<const webshell::Bytes>(testing::pdf_bytes());
  const auto saved = call("save_report",
                          {{"session", session}, {"format", "pdf"}, {"suggestedName", "Shift A"}, {"saveAs", true}},
                          bytes);
  ASSERT_TRUE(saved.ok()) << saved.sentence();
  EXPECT_EQ(saved.json()["outcome"], "saved");
  EXPECT_TRUE(std::filesystem::exists(dir / "out/Shift A.pdf"));
  ASSERT_EQ(dialogs.saves.size(), 1u);
  EXPECT_EQ(dialogs.saves[0].title, "Save PDF report");
  // The page suggests a bare stem; the extension comes from the format, so "Shift A" reaches the
  // dialog as "Shift A.pdf".
  EXPECT_EQ(dialogs.saves[0].suggested_name, "Shift A.pdf");
  ASSERT_EQ(dialogs.saves[0].filters.size(), 1u);
  EXPECT_EQ(dialogs.saves[0].filters[0].extensions, std::vector<std::string>{"pdf"});

  const std::string token = saved.json()["token"];
  EXPECT_TRUE(call("open_saved_pdf", {{"session", session}, {"token", token}}).ok());
  // A target is either an object naming a saved token or the plain string "destination".
  EXPECT_TRUE(call("reveal_location", {{"session", session}, {"target", {{"saved", token}}}}).ok());
  EXPECT_TRUE(call("reveal_location", {{"session", session}, {"target", "destination"}}).ok());
  // Of the three calls above just the saved target counts as a reveal; the destination target adds
  // nothing here, and two opens are expected in all.
  EXPECT_EQ(opener.revealed, std::vector<std::filesystem::path>{dir / "out/Shift A.pdf"});
  EXPECT_EQ(opener.opened.size(), 2u);

  const auto destination = call("get_destination", {{"session", session}});
  // The destination is the parent folder of the path picked in the dialog, although no
  // choose_destination call was made.
  EXPECT_EQ(destination.json(), (nlohmann::json{{"folder", (dir / "out").string()}, {"available", true}}));
  EXPECT_TRUE(call("end_session", {{"session", session}}).ok());
  // An ended session id is refused even though the same call succeeded a moment ago.
  EXPECT_EQ(call("get_destination", {{"session", session}}).sentence(), kSessionSentence);
}

TEST_F(ReportFilesSetTest, ValuesOutsideTheWireVocabularyAreRefused) {
  const std::string session = call("begin_session", nlohmann::json::object()).json();
  const auto bytes = std::make_shared<const webshell::Bytes>(testing::pdf_bytes());
  // Format names are matched by exact case, so "PDF" is not "pdf".
  EXPECT_FALSE(call("save_report", {{"session", session}, {"format", "PDF"}, {"suggestedName", "a"}}, bytes).ok());
  for (const nlohmann::json& target : {nlohmann::json("Destination"), nlohmann::json{{"saved", 5}},
                                       nlohmann::json::array(), nlohmann::json(nullptr)}) {
    const auto reply = call("reveal_location", {{"session", session}, {"target", target}});
    EXPECT_FALSE(reply.ok()) << target;
    // The missing-folder sentence would mean that the value had been taken for a real destination
    // request, so a malformed target has to fail with some other sentence.
    EXPECT_NE(reply.sentence(), "Choose a report folder first.") << target;
  }
  // The bad format was refused before a save dialog was requested.
  EXPECT_TRUE(dialogs.saves.empty());
}

TEST(AnswerWith, InternalFaultsBecomeTheGivenSentence) {
  // An ordinary exception may carry paths or system errors, so its text is replaced by the
  // fallback sentence.
  EXPECT_EQ(answer_with(kGeneralSentence, []() -> nlohmann::json { throw std::runtime_error("EACCES /secret"); })
                .sentence(),
            kGeneralSentence);
  // A Refusal is already worded for the user and passes through unchanged, despite the fallback.
  EXPECT_EQ(answer_with(kGeneralSentence, []() -> nlohmann::json { throw Refusal("Choose a folder in Save As."); })
                .sentence(),
            "Choose a folder in Save As.");
  // A null result is a valid answer, not a failure.
  EXPECT_EQ(answer_with(kGeneralSentence, [] { return nlohmann::json(nullptr); }).json(), nullptr);
}

TEST(ConfigDir, FollowsXdgThenHome) {
  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(config_dir_for("org.zuvo.app"), std::filesystem::path("/x/config/org.zuvo.app"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::setenv("HOME", "/home/u", 1);
  // A relative XDG_CONFIG_HOME is ignored, which leaves .config under HOME.
  EXPECT_EQ(config_dir_for("org.zuvo.app"), std::filesystem::path("/home/u/.config/org.zuvo.app"));
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  // With neither variable set there is no folder to name, and the result is empty rather than a
  // guess.
  EXPECT_EQ(config_dir_for("org.zuvo.app"), std::nullopt);
}

}  // namespace
}  // namespace zuvo::report_files
