#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <optional>
#include <span>
#include <string>

#include "guarded.hpp"
#include "print_job.hpp"
#include "print_platform.hpp"
#include "report_session.hpp"

namespace zuvo::report_print {

class PrintWindows;

// The one active print job of the process and the sessions that switched printing off.
// Whoever ends a job wakes everyone waiting for it.
class PrintState : public report_files::SessionPrintJobs {
 public:
  PrintState(report_files::ReportFiles& files, PostToMain post);

  // Attached once at set-up, before any command runs.
  void attach_windows(PrintWindows* windows) { windows_ = windows; }

  // Answers when the print panel has closed; refuses with a sentence.
  void show_dialog(const std::string& session, std::span<const std::uint8_t> bytes, const std::string& title);
  void set_available(const std::string& session, bool available);

  bool current(const Job& job);
  void finish(const Job& job, JobOutcome outcome);
  void revoke(const std::optional<std::string>& session);
  void revoke_and_wait(const std::string& session) override;
  // The application is asked to exit: the open panel goes, nothing waits.
  void on_exit();

  // How long `revoke_and_wait` waits for a job to go away.
  std::chrono::milliseconds wait_bound{10'000};

 private:
  struct Active {
    std::promise<JobOutcome> reply;
    std::string session;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::uint64_t id = 0;
  };

  bool post_cancel(const Job& job);

  // Tests reach the locks to leave them as a crashed holder would.
  friend struct PrintStateProbe;

  report_files::ReportFiles& files_;
  PostToMain post_;
  PrintWindows* windows_ = nullptr;
  std::condition_variable changed_;
  report_files::Guarded<std::optional<Active>> active_;
  report_files::Guarded<std::optional<std::string>> printing_off_for_;
};

// Control characters removed, cut after 160 characters.
std::string clean_print_title(const std::string& title);

}  // namespace zuvo::report_print
