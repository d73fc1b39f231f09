/*
 * Drives the print state and its main-thread windows together, with a real thread as the main
 * thread and panels that stay up until told to end. Each test starts the blocking show_dialog on
 * another thread, waits for the panel, then ends it, revokes it or breaks something, and checks
 * the sentence that comes back. The shared dialog_open flag is checked as well, because a job that
 * leaves it set would block later dialogs. The last tests leave the locks as a failed holder
 * would.
 */
#include "print_state.hpp"

#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "fake_print_service.hpp"
#include "print_windows.hpp"
#include "refusal.hpp"
#include "report_files_commands.hpp"
#include "temp_dir.hpp"

namespace zuvo::report_print {
namespace {

using report_files::Refusal;
using namespace std::chrono_literals;

constexpr const char* kStillClosing = "Print options are still closing. Close the print window and retry signing out.";

class PrintStateTest : public ::testing::Test {
 protected:
  // The state is built before the windows that refer to it, so the two are joined here, before a
  // test can start a job.
  PrintStateTest() {
    state.attach_windows(&windows);
    files.attach_print_jobs(&state);
  }

  // show_dialog blocks until its job ends, so it runs on a thread of its own. Empty bytes are
  // replaced by a valid PDF, so this helper cannot be used to test an empty document. The future's
  // destructor waits for the call, so a job left unfinished would hang the test.
  std::future<std::string> show_async(const std::string& session, std::vector<std::uint8_t> bytes = {},
                                      std::string title = "Shift A") {
    if (bytes.empty()) bytes = report_files::testing::pdf_bytes();
    return std::async(std::launch::async, [this, session, bytes = std::move(bytes), title] {
      return refusal_of([&] { state.show_dialog(session, bytes, title); });
    });
  }

  // Turns a refusal into its sentence and success into an empty string. Other exceptions pass
  // through, and inside show_async they come out of the future's get.
  template <class Step>
  static std::string refusal_of(Step&& step) {
    try {
      step();
    } catch (const Refusal& refusal) {
      return refusal.what();
    }
    return "";
  }

  // Waits until the panel of the n-th show is up.
  void wait_for_panel(std::size_t shown) {
    platform.wait_for_shown(shown);
    // wait_for_shown can return while show_pdf is still running. This empty work queues behind it,
    // so once it has run, PrintWindows has stored the panel id and a cancel can find the panel.
    main.run([] {});
  }

  static bool ready(std::future<std::string>& answer) { return answer.wait_for(0s) == std::future_status::ready; }

  report_files::testing::TempDir dir;
  report_files::ReportFiles files{std::nullopt};
  report_files::testing::ScriptedDialogs dialogs;
  report_files::testing::RecordingOpener opener;
  report_files::ReportFilesCommands commands{files, report_files::PreferenceFile(dir / "config"), dialogs, opener};
  // Order matters from here on: the platform and the state post to this thread, and the windows
  // refer to the state and the platform.
  testing::FakeMainThread main;
  testing::FakePrintService platform{main};
  PrintState state{files, [this](std::function<void()> work) { return main.post(std::move(work)); }};
  PrintWindows windows{files, state, platform, [this] { return platform.on_main_thread(); }};
};

TEST_F(PrintStateTest, ShowAnswersOnceThePanelEndsAndFreesTheDialogSlot) {
  const std::string session = commands.begin_session();
  auto answer = show_async(session);
  wait_for_panel(1);
  EXPECT_TRUE(files.dialog_open.load());
  EXPECT_FALSE(ready(answer));
  // Panel ids in the fake start at 1 and grow by one for each panel put up, so the n-th panel of a
  // test has id n.
  platform.end_panel(1);
  EXPECT_EQ(answer.get(), "");
  EXPECT_FALSE(files.dialog_open.load());

  auto again = show_async(session);
  wait_for_panel(2);
  platform.end_panel(2);
  EXPECT_EQ(again.get(), "");
}

TEST_F(PrintStateTest, OnePanelAndOneDialogAtATime) {
  const std::string session = commands.begin_session();
  auto first = show_async(session);
  wait_for_panel(1);
  // This call is answered while the first panel is still up, so the refusal comes at once instead
  // of queueing the second job.
  EXPECT_EQ(show_async(session).get(), "Close the open print options before trying again.");
  platform.end_panel(1);
  EXPECT_EQ(first.get(), "");

  // A Save As panel is open.
  std::string while_saving;
  dialogs.cancel();
  // Runs while save_report is busy with its dialog, so the print request meets a slot that a file
  // dialog holds.
  dialogs.during = [&] { while_saving = show_async(session).get(); };
  commands.save_report(session, report_files::Format::pdf, "x", report_files::testing::pdf_bytes(), std::nullopt);
  EXPECT_EQ(while_saving, "Finish the open file or print dialog first.");

  // And a file dialog cannot open over a print panel.
  auto printing = show_async(session);
  wait_for_panel(2);
  // Cleared because the hook refers to a print request that must not run again in the next dialog.
  dialogs.during = nullptr;
  EXPECT_EQ(refusal_of([&] { commands.choose_destination(session, std::nullopt); }),
            report_files::kFileDialogOpenSentence);
  platform.end_panel(2);
  EXPECT_EQ(printing.get(), "");
}

TEST_F(PrintStateTest, RefusedBeforeAnyPanel) {
  const std::string session = commands.begin_session();
  // Nine bytes, but without the hyphen after %PDF. The next document has the hyphen but stops
  // after seven bytes.
  std::vector<std::uint8_t> no_hyphen = {'%', 'P', 'D', 'F', '1', '.', '7', '\n', '%'};
  EXPECT_EQ(show_async(session, no_hyphen).get(), report_files::kInvalidReportSentence);
  EXPECT_EQ(show_async(session, {'%', 'P', 'D', 'F', '-', '1', '.'}).get(), report_files::kInvalidReportSentence);
  EXPECT_EQ(show_async("stale").get(), report_files::kSessionSentence);
  main.accept_posts = false;
  EXPECT_EQ(show_async(session).get(), "Print options could not be completed.");
  main.accept_posts = true;
  // None of the four refusals may keep the slot, including the one where the main thread took no
  // work.
  EXPECT_FALSE(files.dialog_open.load());
  EXPECT_EQ(platform.open_panels(), 0u);
}

TEST_F(PrintStateTest, DocumentsThatCannotBePrinted) {
  const std::string session = commands.begin_session();
  struct Case {
    webshell::PdfFacts facts;
    bool can_prepare;
    const char* sentence;
  };
  // The facts are opened, locked and the page count. In the last case the document passes those
  // checks and show_pdf itself returns 0.
  const Case cases[] = {
      {{false, false, 0}, true, "The PDF could not be opened for printing."},
      {{true, true, 3}, true, "This PDF is locked or has no printable pages."},
      {{true, false, 0}, true, "This PDF is locked or has no printable pages."},
      {{true, false, 1}, false, "This PDF cannot provide print options."},
  };
  for (const auto& c : cases) {
    platform.facts = c.facts;
    platform.can_prepare = c.can_prepare;
    EXPECT_EQ(show_async(session).get(), c.sentence);
    // The cases share one session, so a slot left taken by one would change the sentence of the
    // next.
    EXPECT_FALSE(files.dialog_open.load()) << c.sentence;
  }
  platform.facts = {true, false, 1};
  platform.can_prepare = true;
  platform.pretend_off_main = true;
  EXPECT_EQ(show_async(session).get(), "Print options must open on the main thread.");
}

TEST_F(PrintStateTest, SessionEndingWhileThePanelIsBeingPrepared) {
  const std::string session = commands.begin_session();
  // Runs inside inspect_pdf, after the first check of the job. It removes the session without
  // revoking the job, so the job still looks current and the session check has to catch it.
  platform.during_inspect = [&] { files.inner.with([](report_files::Inner& inner) { inner.session.reset(); }); };
  EXPECT_EQ(show_async(session).get(), report_files::kSessionSentence);
  EXPECT_EQ(platform.open_panels(), 0u);
}

TEST_F(PrintStateTest, RevokedBeforeThePanelWasBuilt) {
  const std::string session = commands.begin_session();
  std::latch release(1);
  // Holds the main thread, so neither the show nor the cancel can run before the job is revoked.
  main.post([&] { release.wait(); });
  auto answer = show_async(session);
  while (!files.dialog_open.load()) std::this_thread::yield();
  state.revoke(session);
  release.count_down();
  // The order of the two does not matter: the show finds a job that is no longer current, and a
  // cancel finds no panel. Both finish with this sentence.
  EXPECT_EQ(answer.get(), "The report session ended before print options opened.");
  EXPECT_EQ(platform.open_panels(), 0u);
}

TEST_F(PrintStateTest, SwitchingPrintingOffClosesThePanelAndBlocksTheSession) {
  const std::string session = commands.begin_session();
  auto answer = show_async(session);
  wait_for_panel(1);
  state.set_available(session, false);
  // Checked without waiting, because set_available must not return before the panel and its slot
  // are gone.
  EXPECT_EQ(platform.open_panels(), 0u);
  EXPECT_FALSE(files.dialog_open.load());
  // A panel closed by the switch counts as a normal end, so its command is answered without a
  // refusal.
  EXPECT_EQ(answer.get(), "");

  EXPECT_EQ(show_async(session).get(), "Unlock the app before opening print options.");
  state.set_available(session, true);
  auto allowed = show_async(session);
  wait_for_panel(2);
  platform.end_panel(2);
  EXPECT_EQ(allowed.get(), "");

  // Off for one session only: the next session starts with printing on.
  state.set_available(session, false);
  const std::string next = commands.begin_session();
  auto in_next = show_async(next);
  wait_for_panel(3);
  platform.end_panel(3);
  EXPECT_EQ(in_next.get(), "");
  // The old session's id is stale by now and cannot change the switch.
  EXPECT_EQ(refusal_of([&] { state.set_available(session, true); }), report_files::kSessionSentence);
}

TEST_F(PrintStateTest, NewOrEndedSessionClosesItsPanelFirst) {
  std::string session = commands.begin_session();
  auto answer = show_async(session);
  wait_for_panel(1);
  // Called from the test thread, which can wait while the main thread closes the old panel.
  session = commands.begin_session();
  // The job is gone by the time the new session is answered.
  EXPECT_EQ(platform.open_panels(), 0u);
  EXPECT_FALSE(files.dialog_open.load());
  EXPECT_EQ(answer.get(), "");

  auto second = show_async(session);
  wait_for_panel(2);
  // Ending some other session leaves this panel alone.
  commands.end_session("someone-else");
  EXPECT_EQ(platform.open_panels(), 1u);
  commands.end_session(session);
  EXPECT_EQ(second.get(), "");
  EXPECT_EQ(platform.open_panels(), 0u);
}

TEST_F(PrintStateTest, PanelThatWillNotCloseTimesOutAndCanBeRetried) {
  EXPECT_EQ(state.wait_bound, 10s);
  // Shortened so the time-out is reached quickly, yet long enough for more than one round of close
  // requests.
  state.wait_bound = 300ms;
  const std::string session = commands.begin_session();
  auto answer = show_async(session);
  wait_for_panel(1);
  platform.closes = false;
  EXPECT_EQ(refusal_of([&] { commands.end_session(session); }), kStillClosing);
  // Every round of the wait asks the main thread again.
  EXPECT_GE(platform.close_requests(), 2u);
  // A time-out does not end the job: the command goes on waiting and the slot stays taken, so that
  // a retry still has a panel to close.
  EXPECT_FALSE(ready(answer));
  EXPECT_TRUE(files.dialog_open.load());

  platform.closes = true;
  EXPECT_EQ(refusal_of([&] { commands.end_session(session); }), "");
  EXPECT_EQ(answer.get(), "");
}

TEST_F(PrintStateTest, ExitRequestClosesAnyPanelWithoutWaiting) {
  const std::string session = commands.begin_session();
  auto answer = show_async(session);
  wait_for_panel(1);
  // Runs on the thread that must also run the panel's end, so waiting inside on_exit would block
  // the very work it waits for.
  main.run([&] { state.on_exit(); });
  EXPECT_EQ(answer.get(), "");
  main.run([&] { state.on_exit(); });  // nothing open: nothing happens

  // Past the end of the event loop the panel never reports its end; the command is answered anyway.
  auto last = show_async(session);
  wait_for_panel(2);
  platform.closes = false;
  main.run([&] { state.on_exit(); });
  EXPECT_EQ(last.get(), "");
  EXPECT_FALSE(files.dialog_open.load());

  // A loop that already refuses work cannot take the cancel; the waiting command is answered all the same.
  auto refused = show_async(session);
  wait_for_panel(3);
  main.accept_posts = false;
  state.on_exit();  // called here: the fake main thread takes no work either
  main.accept_posts = true;
  // Bounded, so a missing answer fails the test instead of hanging it.
  const bool answered = refused.wait_for(5s) == std::future_status::ready;
  if (!answered) platform.end_panel(3);  // frees the worker so the test can end
  ASSERT_TRUE(answered);
  EXPECT_EQ(refused.get(), "");
  EXPECT_FALSE(files.dialog_open.load());
}

TEST_F(PrintStateTest, FinishingTwiceDeliversOnce) {
  const std::string session = commands.begin_session();
  auto answer = show_async(session);
  wait_for_panel(1);
  platform.end_panel(1);
  EXPECT_EQ(answer.get(), "");
  // A late cancel for the finished job must not touch the next one.
  auto next = show_async(session);
  wait_for_panel(2);
  // No panel is registered under id 1 any more, so the cancel goes straight to finish, which must
  // tell the old job from the waiting one by its id.
  main.run([&] { windows.cancel(Job{1, session, std::make_shared<std::atomic<bool>>(true)}); });
  EXPECT_FALSE(ready(next));
  platform.end_panel(2);
  EXPECT_EQ(next.get(), "");
}

TEST(PrintTitle, ControlCharactersGoAndLongTitlesAreCut) {
  EXPECT_EQ(clean_print_title("Shift\tA\x1b report"), "ShiftA report");
  std::string wide;
  // This character takes three bytes in UTF-8. The 170 of them make 510 bytes and the expected 160
  // make 480, so the cut counts characters, not bytes, and does not split one.
  for (int i = 0; i < 170; ++i) wide += "\xE2\x80\x94";
  std::string kept;
  for (int i = 0; i < 160; ++i) kept += "\xE2\x80\x94";
  EXPECT_EQ(clean_print_title(wide), kept);
  // The five line breaks go before the counting, so they use up none of the 160 places and just
  // the final b is cut.
  EXPECT_EQ(clean_print_title(std::string(5, '\n') + std::string(160, 'a') + "b"), std::string(160, 'a'));
}

}  // namespace
}  // namespace zuvo::report_print

namespace zuvo::report_print {

// Kept outside the unnamed namespace, because the friend declaration in PrintState names this type
// in zuvo::report_print.
struct PrintStateProbe {
  static void poison_active(PrintState& state) {
    // An exception that leaves the callback marks the guarded value as poisoned, and later users
    // of it are refused.
    EXPECT_THROW(state.active_.with([](auto&) -> int { throw std::runtime_error("holder crashed"); }),
                 std::runtime_error);
  }
  static void poison_printing_off(PrintState& state) {
    EXPECT_THROW(state.printing_off_for_.with([](auto&) -> int { throw std::runtime_error("holder crashed"); }),
                 std::runtime_error);
  }
  // The job's entry goes without its outcome ever being sent.
  static void drop_active(PrintState& state) {
    // Destroying the entry destroys its promise without a value, so the waiting future fails with
    // a broken promise.
    state.active_.with([](auto& active) { active.reset(); });
  }
};

namespace {

TEST_F(PrintStateTest, ReplyChannelClosedWithoutAnOutcome) {
  const std::string session = commands.begin_session();
  auto answer = show_async(session);
  wait_for_panel(1);
  PrintStateProbe::drop_active(state);
  EXPECT_EQ(answer.get(), "Print options closed unexpectedly.");
}

TEST_F(PrintStateTest, CancelCannotBePosted) {
  const std::string session = commands.begin_session();
  auto answer = show_async(session);
  wait_for_panel(1);
  main.accept_posts = false;
  // The refusal differs from the time-out sentence: when the cancel cannot be posted, waiting for
  // the panel would be pointless.
  EXPECT_EQ(refusal_of([&] { commands.end_session(session); }),
            "Print options could not be closed. Close them and retry.");
  // Restored first, because end_panel posts the callback through the same thread. The job is still
  // active, so the panel's own end answers it.
  main.accept_posts = true;
  platform.end_panel(1);
  EXPECT_EQ(answer.get(), "");
}

TEST_F(PrintStateTest, JobCancelledWhileItsPanelIsBeingPrepared) {
  const std::string session = commands.begin_session();
  // The revoke runs on the main thread in the middle of show, so its cancel can run only after
  // show returns. The check after the inspection has to stop the panel.
  platform.during_inspect = [&] { state.revoke(session); };
  EXPECT_EQ(show_async(session).get(), "The report session has ended.");
  EXPECT_EQ(platform.open_panels(), 0u);
  EXPECT_FALSE(files.dialog_open.load());
}

TEST_F(PrintStateTest, PoisonedPrintLocksAnswerTheirSentences) {
  const std::string session = commands.begin_session();
  PrintStateProbe::poison_printing_off(state);
  EXPECT_EQ(show_async(session).get(), "Print options are unavailable.");
  EXPECT_EQ(refusal_of([&] { state.set_available(session, false); }), "Print availability could not be changed.");
  // The session lock held around them is not poisoned by their refusals.
  EXPECT_NO_THROW(commands.get_destination(session));
}

TEST_F(PrintStateTest, PoisonedActiveLock) {
  const std::string session = commands.begin_session();
  PrintStateProbe::poison_active(state);
  EXPECT_EQ(show_async(session).get(), "Print options are unavailable.");
  EXPECT_EQ(refusal_of([&] { commands.end_session(session); }), "Print options could not be closed.");
  // The poisoned lock must not throw out of on_exit: the fake thread catches nothing, so an
  // exception there would end the process.
  main.run([&] { state.on_exit(); });  // ignored at exit
}

}  // namespace
}  // namespace zuvo::report_print
