/*
 * Sets up the shared session state, tests a caller's session id against it and guards the single
 * dialog slot.
 */
#include "report_session.hpp"

#include "refusal.hpp"

namespace zuvo::report_files {

ReportFiles::ReportFiles(std::optional<Folder> remembered_folder)
    : inner(Inner{std::nullopt, std::move(remembered_folder), {}}) {}

void ReportFiles::revoke_print_job_and_wait(const std::string& session) const {
  if (print_jobs_ != nullptr) print_jobs_->revoke_and_wait(session);
}

void authorize(const Inner& inner, std::string_view session) {
  if (!inner.session || *inner.session != session) throw Refusal(kSessionSentence);
}

// A throwing constructor runs no destructor, so a refused claim leaves the flag set for the dialog
// that holds it.
DialogClaim::DialogClaim(std::atomic<bool>& flag, const char* busy_sentence) : flag_(flag) {
  bool expected = false;
  if (!flag_.compare_exchange_strong(expected, true)) throw Refusal(busy_sentence);
}

}  // namespace zuvo::report_files
