/*
 * Drives ReportFilesCommands from session start to saving, choosing a destination, opening and
 * revealing, with scripted dialogs and a recording opener in place of the desktop. Commands share
 * a ReportFiles object, which holds the session, the receipts, the current folder and the flag for
 * an open dialog. A typical test begins a session, scripts the next dialog answer, calls a command
 * and compares the JSON or the refusal sentence. A save returns a token, and later commands use it
 * to find the receipt and check the file again. Sessions gate all of this: replacing or ending one
 * makes its commands and tokens unusable, even while a dialog is open.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>


#include "refusal.hpp"
#include "report_files_commands.hpp"
#include "temp_dir.hpp"

namespace zuvo::report_files {
namespace {

using testing::entries;
using testing::pdf_bytes;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Members are built in declaration order: dir comes first because config() needs it, and files,
// dialogs and opener come before commands, which is constructed from them.
class ReportFilesCommandsTest : public ::testing::Test {
 protected:
  // Creates only the output folder. The config folder is left missing, so the first remembered
  // folder also shows that the preference file can create its own location.
  ReportFilesCommandsTest() {
    std::filesystem::create_directory(out());
  }

  std::filesystem::path out() const { return dir / "out"; }
  std::filesystem::path config() const { return dir / "config"; }

  // Turns a refusal into its sentence and a normal return into an empty string. Other exception
  // types pass through and fail the test, so they cannot be mistaken for a refusal.
  template <class Step>
  std::string refusal_of(Step&& step) {
    try {
      step();
    } catch (const Refusal& refusal) {
      return refusal.what();
    }
    return "";
  }

  // Scripts the panel to pick the proposed name in out(), so the file lands at out()/name.pdf. The
  // returned JSON carries the token that later commands need.
  Json save_pdf(const std::string& session, const std::string& name = "Shift A") {
    dialogs.choose(out() / (name + ".pdf"));
    return commands.save_report(session, Format::pdf, name, pdf_bytes(), std::nullopt);
  }

  TempDir dir;
  ReportFiles files{std::nullopt};
  testing::ScriptedDialogs dialogs;
  testing::RecordingOpener opener;
  ReportFilesCommands commands{files, PreferenceFile(config()), dialogs, opener};
};

TEST_F(ReportFilesCommandsTest, SessionsReplaceEachOtherAndGateEveryCommand) {
  const std::string first = commands.begin_session();
  const std::string second = commands.begin_session();
  EXPECT_NE(first, second);
  // Beginning the second session ended the first without any end_session call.
  EXPECT_EQ(refusal_of([&] { commands.get_destination(first); }), kSessionSentence);
  EXPECT_EQ(commands.get_destination(second).dump(), R"({"folder":null,"available":false})");

  // Ending a session that is not current changes nothing.
  commands.end_session(first);
  commands.end_session("anything");
  EXPECT_NO_THROW(commands.get_destination(second));
  commands.end_session(second);
  EXPECT_EQ(refusal_of([&] { commands.get_destination(second); }), kSessionSentence);
  // The session check is byte for byte.
  const std::string third = commands.begin_session();
  EXPECT_EQ(refusal_of([&] { commands.get_destination(third + " "); }), kSessionSentence);
}

TEST_F(ReportFilesCommandsTest, SaveAnswersReceiptAndRemembersFolder) {
  const std::string session = commands.begin_session();
  const Json result = save_pdf(session);
  ASSERT_EQ(dialogs.save_requests.size(), 1u);
  const SavePanelRequest& panel = dialogs.save_requests[0];
  EXPECT_EQ(panel.title, "Save PDF report");
  EXPECT_EQ(panel.filter_name, "PDF");
  EXPECT_EQ(panel.filter_extension, "pdf");
  EXPECT_EQ(panel.proposed_name, "Shift A.pdf");
  // Nothing has been saved or chosen yet, so the panel gets no start folder. The second save below
  // shows the contrast.
  EXPECT_EQ(panel.start_folder, std::nullopt);

  EXPECT_EQ(result["outcome"], "saved");
  EXPECT_EQ(result["filename"], "Shift A.pdf");
  EXPECT_EQ(result["folder"], out().string());
  EXPECT_EQ(result["verified"], true);
  // The expected order is not alphabetical, so this also requires Json to keep keys in the order
  // they were added.
  std::vector<std::string> keys;
  for (const auto& item : result.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"outcome", "filename", "folder", "token", "verified"}));

  const auto bytes = pdf_bytes();
  EXPECT_EQ(read_file(out() / "Shift A.pdf"), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(entries(out()), std::vector<std::string>{"Shift A.pdf"});
  EXPECT_EQ(commands.get_destination(session).dump(),
            R"({"folder":")" + out().string() + R"(","available":true})");
  // A fresh PreferenceFile reads from disk, which proves that the folder was stored and not just
  // held in memory.
  EXPECT_EQ(PreferenceFile(config()).load(), Folder::selected(out()));

  // The next panel starts in the folder of the last save.
  save_pdf(session, "Shift B");
  EXPECT_EQ(dialogs.save_requests[1].start_folder, out());
}

TEST_F(ReportFilesCommandsTest, SaveRefusesBadBytesBeforeAnyPanel) {
  const std::string session = commands.begin_session();
  const auto xlsx = testing::xlsx_bytes();
  EXPECT_EQ(refusal_of([&] { commands.save_report(session, Format::pdf, "a", xlsx, std::nullopt); }),
            kInvalidReportSentence);
  // Both the session and the bytes are wrong here: the session is unknown and the data is cut to 7
  // bytes. The answer is about the report, so the content check runs before the session check.
  EXPECT_EQ(refusal_of([&] { commands.save_report("stale", Format::xlsx, "a", {xlsx.data(), 7}, std::nullopt); }),
            kInvalidReportSentence);
  // No panel was requested and the dialog flag is clear, so a rejected report cannot block the
  // next dialog.
  EXPECT_TRUE(dialogs.save_requests.empty());
  EXPECT_FALSE(files.dialog_open.load());
}

TEST_F(ReportFilesCommandsTest, SaveCancelledAndSessionEndingWhilePanelOpen) {
  const std::string session = commands.begin_session();
  dialogs.cancel();
  EXPECT_EQ(commands.save_report(session, Format::pdf, "x", pdf_bytes(), std::nullopt).dump(),
            R"({"outcome":"cancelled"})");

  // Ended while open: the session sentence, whether the user chose a file or cancelled.
  for (const bool chose : {true, false}) {
    // Each pass needs its own session because the callback ends it while the panel is open.
    const std::string current = commands.begin_session();
    if (chose) dialogs.choose(out() / "late.pdf");
    dialogs.during = [&] { commands.end_session(current); };
    EXPECT_EQ(refusal_of([&] { commands.save_report(current, Format::pdf, "late", pdf_bytes(), std::nullopt); }),
              kSessionSentence);
    // The callback refers to this pass's current, so it must be cleared before that string goes
    // away. The cancel() that follows scripts the answer for the second pass, where chose is
    // false.
    dialogs.during = nullptr;
    dialogs.cancel();
  }
  // The first pass had picked late.pdf, yet nothing may be written once the session has ended.
  EXPECT_EQ(entries(out()), std::vector<std::string>{});
  EXPECT_FALSE(files.dialog_open.load());
}

TEST_F(ReportFilesCommandsTest, OneFileDialogAtATime) {
  const std::string session = commands.begin_session();
  // Filled from inside the outer dialog and compared after it closes, because the nested save runs
  // while choose_destination is still waiting for its answer.
  std::string nested;
  dialogs.choose(out());
  dialogs.during = [&] {
    nested = refusal_of([&] { commands.save_report(session, Format::pdf, "x", pdf_bytes(), std::nullopt); });
    dialogs.during = nullptr;
  };
  commands.choose_destination(session, std::nullopt);
  EXPECT_EQ(nested, kFileDialogOpenSentence);
  // The outer command releases the flag when it finishes, even though another command was refused
  // in between.
  EXPECT_FALSE(files.dialog_open.load());
  // A refused command leaves the flag as the open dialog needs it.
  files.dialog_open = true;
  EXPECT_EQ(refusal_of([&] { commands.choose_destination(session, std::nullopt); }), kFileDialogOpenSentence);
  EXPECT_TRUE(files.dialog_open.load());
}

TEST_F(ReportFilesCommandsTest, SaveAsChoicesThatAreRefused) {
  const std::string session = commands.begin_session();
  std::filesystem::create_directory(out() / "folder.pdf");
  // The link points to a file that does not exist. A check that followed it would see a free name
  // and the save could go through the link, so the link itself must be detected.
  std::filesystem::create_symlink(dir / "elsewhere.pdf", out() / "link.pdf");
  struct Case {
    // An empty value is an answer without a local path. It differs from a cancelled dialog, which
    // yields an outcome and no refusal.
    std::optional<std::filesystem::path> chosen;
    std::string sentence;
  };
  const std::string pdf_ending = "Choose a file ending in .pdf in Save As. Nothing was written.";
  // Each row reaches a different rule. "report.pdf." has an empty extension and "report" has none;
  // "a:b.pdf" ends correctly but its colon still earns the ending sentence. The byte 0xFF can
  // never occur in UTF-8, and ".." names a folder step, not a file. A missing parent folder gives
  // the general sentence.
  const Case cases[] = {
      {std::filesystem::path("relative/report.pdf"), "Save As did not return an absolute file location."},
      {std::nullopt, kGeneralSentence},  // not a local path
      {out() / "report.txt", pdf_ending},
      {out() / "report.pdf.", pdf_ending},
      {out() / "report", pdf_ending},
      {out() / "a:b.pdf", pdf_ending},
      {out() / "bad\xFF.pdf", "Choose a valid file name."},
      {out() / "..", "Choose a valid file name."},
      {out() / "folder.pdf", "Choose a regular file, not a link or folder."},
      {out() / "link.pdf", "Choose a regular file, not a link or folder."},
      {dir / "missing/report.pdf", kGeneralSentence},
  };
  for (const auto& c : cases) {
    dialogs.answer = PickedLocation{c.chosen};
    EXPECT_EQ(refusal_of([&] { commands.save_report(session, Format::pdf, "r", pdf_bytes(), std::nullopt); }),
              c.sentence)
        << (c.chosen ? c.chosen->string() : "remote");
  }
  // Only the folder and link made by the test are present, so no refused choice left a report or a
  // temporary behind.
  EXPECT_EQ(entries(out()), (std::vector<std::string>{"folder.pdf", "link.pdf"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.pdf"));

  // The ending is compared without regard to case, and the receipt keeps the spelling the user
  // chose.
  dialogs.choose(out() / "Report.PDF");
  EXPECT_EQ(commands.save_report(session, Format::pdf, "r", pdf_bytes(), std::nullopt)["filename"], "Report.PDF");
}

TEST_F(ReportFilesCommandsTest, XlsxSaveHasItsOwnPanelAndCannotBeOpened) {
  const std::string session = commands.begin_session();
  dialogs.choose(out() / "Week.xlsx");
  // The suggested name carries the wrong ending on purpose. The panel must propose "Week.xlsx",
  // replacing the ending and not adding a second one.
  const Json saved = commands.save_report(session, Format::xlsx, "Week.pdf", testing::xlsx_bytes(), "main");
  EXPECT_EQ(dialogs.save_requests[0].title, "Save XLSX report");
  EXPECT_EQ(dialogs.save_requests[0].filter_name, "XLSX");
  EXPECT_EQ(dialogs.save_requests[0].proposed_name, "Week.xlsx");
  EXPECT_EQ(dialogs.save_requests[0].parent, "main");
  const std::string token = saved["token"];
  // The token is valid, so the refusal is about the format and not about expiry. Revealing the
  // same token works, as the next call shows.
  EXPECT_EQ(refusal_of([&] { commands.open_saved_pdf(session, token); }),
            "Only a saved PDF can be opened from this report.");
  commands.reveal_location(session, RevealSaved{token});
  EXPECT_EQ(opener.revealed, std::vector<std::filesystem::path>{out() / "Week.xlsx"});
}

TEST_F(ReportFilesCommandsTest, OpenAndRevealByTokenRecheckTheFile) {
  std::string session = commands.begin_session();
  const std::string token = save_pdf(session)["token"];
  const auto saved = out() / "Shift A.pdf";

  commands.open_saved_pdf(session, token);
  EXPECT_EQ(opener.opened, std::vector<std::filesystem::path>{saved});
  // Showing the destination opens the folder itself, so it is recorded under opened. Showing a
  // saved file is recorded under revealed.
  commands.reveal_location(session, RevealDestination{});
  EXPECT_EQ(opener.opened.back(), out());

  opener.succeed = false;
  // A failure reported by the opener must reach the user, even though the file itself passed its
  // checks.
  EXPECT_EQ(refusal_of([&] { commands.open_saved_pdf(session, token); }), kGeneralSentence);
  opener.succeed = true;

  // A token with no receipt in this session gets the same sentence as one from an ended session.
  EXPECT_EQ(refusal_of([&] { commands.open_saved_pdf(session, "1-1"); }), kExpiredTokenSentence);

  // The new content has another length than the saved one, so the version kept in the receipt no
  // longer matches.
  write_file(saved, "%PDF-edited elsewhere, and longer");
  EXPECT_EQ(refusal_of([&] { commands.open_saved_pdf(session, token); }),
            "The saved file has changed. Save a new copy to open it.");
  // A receipt that fails stays, and fails the same way again.
  EXPECT_EQ(refusal_of([&] { commands.open_saved_pdf(session, token); }),
            "The saved file has changed. Save a new copy to open it.");

  const std::string second = save_pdf(session, "Shift B")["token"];
  std::filesystem::rename(out() / "Shift B.pdf", dir / "Shift B.pdf");
  // The path exists again, but as a folder. That gives the moved-or-changed sentence, while the
  // fully missing path further down gives the general one.
  std::filesystem::create_directory(out() / "Shift B.pdf");
  EXPECT_EQ(refusal_of([&] { commands.reveal_location(session, RevealSaved{second}); }),
            "The saved file has moved or changed. Save a new copy to open it.");
  std::filesystem::remove(out() / "Shift B.pdf");
  EXPECT_EQ(refusal_of([&] { commands.reveal_location(session, RevealSaved{second}); }), kGeneralSentence);

  const std::string third = save_pdf(session, "Shift C")["token"];
  std::filesystem::resize_file(out() / "Shift C.pdf", 0);
  write_file(out() / "Shift C.pdf", "not a pdf at all");
  // Expects some refusal without fixing which: the rewritten file differs from the receipt and
  // also lacks a PDF signature.
  EXPECT_NE(refusal_of([&] { commands.open_saved_pdf(session, third); }), "");

  // Tokens live only as long as their session.
  session = commands.begin_session();
  // The token was issued by the previous session. Beginning a new one dropped its receipt, so the
  // lookup fails before the file matters.
  EXPECT_EQ(refusal_of([&] { commands.reveal_location(session, RevealSaved{token}); }), kExpiredTokenSentence);
}

TEST_F(ReportFilesCommandsTest, SavedFileThatLostItsSignature) {
  const std::string session = commands.begin_session();
  // The aim is to reach the signature check, which means the version comparison before it has to
  // pass.
  const std::string token = save_pdf(session)["token"];
  // Same length, identity and time as recorded, only the first bytes differ.
  const SavedFile receipt = files.inner.with([&](Inner& inner) { return inner.receipts.at(token); });
  std::string content = read_file(receipt.path);
  content[0] = 'X';
  write_file(receipt.path, content);
  // The first entry is the access time and the second the modification time. Rewriting the file
  // moved the latter; restoring the recorded value to the nanosecond makes the version match
  // again, so the refusal can only come from reading the content.
  struct timespec times[2] = {{receipt.version.modified.seconds, receipt.version.modified.nanoseconds},
                              {receipt.version.modified.seconds, receipt.version.modified.nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, receipt.path.c_str(), times, 0), 0);
  EXPECT_EQ(refusal_of([&] { commands.open_saved_pdf(session, token); }),
            "The saved file no longer has the expected format.");
}

TEST_F(ReportFilesCommandsTest, DestinationCommands) {
  const std::string session = commands.begin_session();
  EXPECT_EQ(refusal_of([&] { commands.reveal_location(session, RevealDestination{}); }),
            "Choose a report folder first.");

  dialogs.cancel();
  // Cancelling answers JSON null instead of the object with folder and available, so the caller
  // can tell it from a choice.
  EXPECT_EQ(commands.choose_destination(session, "main"), Json(nullptr));
  EXPECT_EQ(dialogs.folder_requests[0].title, "Choose report destination");
  EXPECT_EQ(dialogs.folder_requests[0].parent, "main");

  // The user picks a link, but the real folder behind it is what gets reported and stored.
  std::filesystem::create_directory_symlink(out(), dir / "via-link");
  dialogs.choose(dir / "via-link");
  EXPECT_EQ(commands.choose_destination(session, std::nullopt).dump(),
            R"({"folder":")" + out().string() + R"(","available":true})");
  EXPECT_EQ(PreferenceFile(config()).load()->path, out());

  dialogs.cancel();
  EXPECT_EQ(commands.choose_destination(session, std::nullopt), Json(nullptr));
  // The panel starts in the chosen folder, and cancelling it leaves that choice in place.
  EXPECT_EQ(dialogs.folder_requests.back().start_folder, out());
  EXPECT_EQ(commands.get_destination(session)["folder"], out().string());

  // The preference file cannot be written: the choice fails and the old folder stays.
  std::filesystem::create_directory(dir / "second");
  std::filesystem::remove_all(config());
  // A plain file now occupies the path of the config folder, so the preference file can be neither
  // created nor written.
  write_file(config(), "a file where the folder should be");
  dialogs.choose(dir / "second");
  EXPECT_EQ(refusal_of([&] { commands.choose_destination(session, std::nullopt); }), kGeneralSentence);
  // The folder in memory must not run ahead of the one on disk: when storing fails, the old choice
  // stays in use.
  EXPECT_EQ(commands.get_destination(session)["folder"], out().string());

  // The remembered folder was deleted, then recreated under the same name (the old one is
  // removed only after the new one exists, so that its inode number cannot be reused).
  std::filesystem::rename(out(), dir / "old-out");
  // The path is still reported so that the user can see which folder is meant; only available
  // turns false.
  EXPECT_EQ(commands.get_destination(session).dump(),
            R"({"folder":")" + out().string() + R"(","available":false})");
  EXPECT_EQ(refusal_of([&] { commands.reveal_location(session, RevealDestination{}); }), kGeneralSentence);
  std::filesystem::create_directory(out());
  std::filesystem::remove_all(dir / "old-out");
  EXPECT_EQ(commands.get_destination(session)["available"], false);
  // Compare the missing folder above: with nothing at the path the answer is the general sentence,
  // while a different folder there gives the one asking to choose again.
  EXPECT_EQ(refusal_of([&] { commands.reveal_location(session, RevealDestination{}); }), kFolderChangedSentence);
  dialogs.cancel();
  commands.choose_destination(session, std::nullopt);
  // A remembered folder that fails validation is not offered as a start folder.
  EXPECT_EQ(dialogs.folder_requests.back().start_folder, std::nullopt);
}

TEST_F(ReportFilesCommandsTest, ChoiceConfirmedAfterSessionEndedChangesNothing) {
  const std::string session = commands.begin_session();
  dialogs.choose(out());
  // Another session begins while the dialog is open, so the one that asked is no longer current
  // when the choice arrives.
  dialogs.during = [&] { commands.begin_session(); };
  EXPECT_EQ(refusal_of([&] { commands.choose_destination(session, std::nullopt); }), kSessionSentence);
  // Neither the file on disk nor the state in memory took the choice, so the session is checked
  // again before either is touched.
  EXPECT_FALSE(PreferenceFile(config()).load().has_value());
  EXPECT_FALSE(files.inner.with([](Inner& inner) { return inner.current_folder.has_value(); }));
}

TEST_F(ReportFilesCommandsTest, FolderRememberedAtStartIsUsedOnlyWhileValid) {
  PreferenceFile(config()).remember(Folder::selected(out()));
  // Imitates a program restart: a new state object gets its folder from the preference file alone.
  ReportFiles restarted(PreferenceFile(config()).load());
  ReportFilesCommands again(restarted, PreferenceFile(config()), dialogs, opener);
  const std::string session = again.begin_session();
  EXPECT_EQ(again.get_destination(session)["available"], true);
  dialogs.cancel();
  // Even a cancelled save records its panel request, which is enough to see the start folder.
  again.save_report(session, Format::pdf, "x", pdf_bytes(), std::nullopt);
  EXPECT_EQ(dialogs.save_requests.back().start_folder, out());
}

TEST_F(ReportFilesCommandsTest, PoisonedLockAnswersTheGeneralSentenceFromThenOn) {
  const std::string session = commands.begin_session();
  // The explicit return type is needed because the lambda only throws. An exception other than a
  // Refusal leaves the state possibly half changed, so later access is refused for good, including
  // ending the session.
  EXPECT_THROW(files.inner.with([](Inner&) -> int { throw std::logic_error("holder crashed"); }), std::logic_error);
  EXPECT_EQ(refusal_of([&] { commands.get_destination(session); }), kGeneralSentence);
  EXPECT_EQ(refusal_of([&] { commands.begin_session(); }), kGeneralSentence);
  EXPECT_EQ(refusal_of([&] { commands.end_session(session); }), kGeneralSentence);
}

TEST_F(ReportFilesCommandsTest, RefusalsUnderTheLockDoNotPoisonIt) {
  const std::string session = commands.begin_session();
  // In contrast to the test above, a Refusal is an expected answer and must leave the shared state
  // usable for the next command.
  EXPECT_EQ(refusal_of([&] { commands.open_saved_pdf(session, "none"); }), kExpiredTokenSentence);
  EXPECT_NO_THROW(commands.get_destination(session));
}

// Stands in for the print side: it notes which session was revoked and, on request, refuses to
// close.
class RecordingPrintJobs : public SessionPrintJobs {
 public:
  std::vector<std::string> revoked;
  bool refuse = false;
  void revoke_and_wait(const std::string& session) override {
    // Recorded before the throw, so a refused revocation can still be seen in the list.
    revoked.push_back(session);
    if (refuse) throw Refusal("Print options are still closing. Close the print window and retry signing out.");
  }
};

TEST_F(ReportFilesCommandsTest, SessionChangesRevokeTheOldSessionsPrintJob) {
  RecordingPrintJobs jobs;
  // Passes the address of a local object, so jobs has to stay alive for as long as commands may
  // call it.
  files.attach_print_jobs(&jobs);
  const std::string first = commands.begin_session();
  // There was no earlier session, so there was nothing to revoke.
  EXPECT_TRUE(jobs.revoked.empty());
  const std::string second = commands.begin_session();
  commands.end_session("other");
  // Ending "other" revokes its print job although it is not the current session. The current
  // session, second, is untouched and does not appear.
  EXPECT_EQ(jobs.revoked, (std::vector<std::string>{first, "other"}));

  // A job that will not close makes the answer its sentence; the new session is current anyway.
  jobs.refuse = true;
  std::string third;
  EXPECT_EQ(refusal_of([&] { commands.begin_session(); }),
            "Print options are still closing. Close the print window and retry signing out.");
  EXPECT_EQ(jobs.revoked.back(), second);
  EXPECT_EQ(refusal_of([&] { commands.get_destination(second); }), kSessionSentence);
  // The refused begin_session could not return its new id, so the id is read from the shared
  // state. The session was therefore replaced before the print job was asked to close.
  const auto current = files.inner.with([](Inner& inner) { return inner.session; });
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(refusal_of([&] { commands.end_session(*current); }),
            "Print options are still closing. Close the print window and retry signing out.");
  // The same order holds for ending: the session is cleared even when the print job refuses.
  EXPECT_FALSE(files.inner.with([](Inner& inner) { return inner.session.has_value(); }));
}

}  // namespace
}  // namespace zuvo::report_files

namespace zuvo::report_files {
namespace {

// Other tests compare against the constants and would not notice a change in wording. Here the
// text shown to users is spelled out.
TEST(Sentences, SharedOnesReadAsWritten) {
  EXPECT_STREQ(kGeneralSentence,
               "The file operation could not be completed. Check the destination and its permissions, then try again.");
  EXPECT_STREQ(kSessionSentence, "The report session has ended. Reopen the report after signing in.");
  EXPECT_STREQ(kFileDialogOpenSentence, "Finish the open file dialog first.");
  EXPECT_STREQ(kAnyDialogOpenSentence, "Finish the open file or print dialog first.");
  EXPECT_STREQ(kFolderChangedSentence, "The selected folder has moved or changed. Choose it again.");
  EXPECT_STREQ(kExpiredTokenSentence, "This saved-file reference has expired.");
}

TEST_F(ReportFilesCommandsTest, PathsThatAreNotTextAreNotHandedToTheSystem) {
  const std::string session = commands.begin_session();
  // The byte 0xFF is not valid UTF-8, but Linux accepts it in a folder name, so such a folder can
  // really be chosen.
  const std::filesystem::path odd = dir / "out-\xFF";
  std::filesystem::create_directory(odd);
  dialogs.choose(odd / "Shift A.pdf");
  const Json saved = commands.save_report(session, Format::pdf, "Shift A", pdf_bytes(), std::nullopt);
  // JSON must be text, so the bad byte becomes the three bytes of U+FFFD. The reported path is
  // thus for display and no longer names the real folder.
  EXPECT_EQ(saved["folder"], (dir / "out-\xEF\xBF\xBD").string());
  const std::string token = saved["token"];
  // The file name itself is plain text; it is the folder part that is not. The whole path is
  // therefore checked before it is handed over.
  EXPECT_EQ(refusal_of([&] { commands.open_saved_pdf(session, token); }),
            "This file name cannot be opened by the system.");
  EXPECT_EQ(refusal_of([&] { commands.reveal_location(session, RevealSaved{token}); }),
            "This file name cannot be opened by the system.");
  EXPECT_EQ(refusal_of([&] { commands.reveal_location(session, RevealDestination{}); }),
            "This folder name cannot be opened by the system.");
  // The refusal has to come before the opener is called, not from a failed attempt.
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_TRUE(opener.revealed.empty());
}

}  // namespace
}  // namespace zuvo::report_files
