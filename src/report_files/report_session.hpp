#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "folder.hpp"
#include "guarded.hpp"
#include "saved_file.hpp"

namespace zuvo::report_files {

struct Inner {
  std::optional<std::string> session;
  std::optional<Folder> current_folder;
  std::unordered_map<std::string, SavedFile> receipts;
};

// Closes the print job of a session that ends or is replaced; installed by the print set.
class SessionPrintJobs {
 public:
  virtual ~SessionPrintJobs() = default;
  // Refuses with the print set's sentence when the job does not go away in time.
  virtual void revoke_and_wait(const std::string& session) = 0;
};

// The managed state of the report-files set, shared with the print set.
class ReportFiles {
 public:
  explicit ReportFiles(std::optional<Folder> remembered_folder);

  Guarded<Inner> inner;
  // Set while a folder picker, a Save As panel or a print panel (or its follow-up work) runs;
  // outside the lock so that a second dialog is refused without waiting.
  std::atomic<bool> dialog_open{false};

  void attach_print_jobs(SessionPrintJobs* jobs) { print_jobs_ = jobs; }
  // Succeeds at once when the print set is not registered.
  void revoke_print_job_and_wait(const std::string& session) const;

 private:
  SessionPrintJobs* print_jobs_ = nullptr;
};

void authorize(const Inner& inner, std::string_view session);

// Runs `step` under the session lock after `authorize`, so that its checks cannot interleave
// with the end or replacement of the session.
template <class Step>
decltype(auto) with_report_session(ReportFiles& files, std::string_view session, Step&& step) {
  return files.inner.with([&](Inner& inner) -> decltype(auto) {
    authorize(inner, session);
    return step(inner);
  });
}

// Holds `dialog_open` for the lifetime of one command's dialog and its follow-up work.
class DialogClaim {
 public:
  // Refuses with `busy_sentence` when another dialog is open.
  DialogClaim(std::atomic<bool>& flag, const char* busy_sentence);
  DialogClaim(const DialogClaim&) = delete;
  DialogClaim& operator=(const DialogClaim&) = delete;
  ~DialogClaim() { flag_.store(false); }

 private:
  std::atomic<bool>& flag_;
};

}  // namespace zuvo::report_files
