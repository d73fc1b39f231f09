/*
 * Lets one print request at a time show its options, and keeps the calling worker waiting for the
 * result. show_dialog claims the active entry, posts the window to the main thread and blocks on a
 * future; finish removes the entry and delivers the outcome. Cancelling goes the other way: a
 * shared flag is raised, a cancel is posted, and revoke_and_wait repeats this until the entry is
 * gone. Entries are matched by job id, so a late call for an old job cannot touch a newer one.
 */
#include "print_state.hpp"

#include <atomic>

#include "print_windows.hpp"
#include "refusal.hpp"
#include "report_format.hpp"
#include "text.hpp"

namespace zuvo::report_print {

using report_files::Inner;
using report_files::PoisonedLock;
using report_files::Refusal;

namespace {

std::atomic<std::uint64_t> NEXT_PRINT{1};

constexpr std::size_t kTitleLimit = 160;
constexpr std::chrono::milliseconds kWaitStep{100};

constexpr const char* kUnavailableSentence = "Print options are unavailable.";
constexpr const char* kNotClosedSentence = "Print options could not be closed.";
constexpr const char* kStillClosingSentence =
    "Print options are still closing. Close the print window and retry signing out.";

// Runs a locked step, answering `sentence` when the lock was poisoned by an earlier holder.
template <class Lock, class Step>
decltype(auto) locked_or(Lock& lock, const char* sentence, Step&& step) {
  // Refusals thrown by the step itself pass through with their own sentence; only the poisoned
  // lock is translated.
  try {
    return lock.with(std::forward<Step>(step));
  } catch (const PoisonedLock&) {
    throw Refusal(sentence);
  }
}

}  // namespace

std::string clean_print_title(const std::string& title) {
  std::u32string kept;
  for (char32_t c : report_files::decode_text(title)) {
    // Counts kept characters, not bytes, so dropped control characters do not use up the limit:
    // "ab\ncd" becomes "abcd" and counts as four.
    if (kept.size() == kTitleLimit) break;
    if (!report_files::is_control(c)) kept += c;
  }
  return report_files::encode_text(kept);
}

PrintState::PrintState(report_files::ReportFiles& files, PostToMain post) : files_(files), post_(std::move(post)) {}

void PrintState::show_dialog(const std::string& session, std::span<const std::uint8_t> bytes,
                             const std::string& title) {
  // Checked before anything is claimed, so invalid bytes leave no entry or flag to release.
  report_files::check_report_bytes(bytes, report_files::Format::pdf);
  const std::string cleaned = clean_print_title(title);

  std::promise<JobOutcome> reply;
  std::future<JobOutcome> outcome = reply.get_future();
  const Job job{NEXT_PRINT.fetch_add(1), session, std::make_shared<std::atomic<bool>>(false)};

  report_files::with_report_session(files_, session, [&](Inner&) {
    locked_or(printing_off_for_, kUnavailableSentence, [&](std::optional<std::string>& off) {
      if (off == session) throw Refusal("Unlock the app before opening print options.");
    });
    locked_or(active_, kUnavailableSentence, [&](std::optional<Active>& active) {
      if (active) throw Refusal("Close the open print options before trying again.");
      bool expected = false;
      // The flag lives in files_, outside this class's own entry. The exchange tests and sets it
      // in one step, and a refusal here leaves `active` empty.
      if (!files_.dialog_open.compare_exchange_strong(expected, true)) {
        throw Refusal(report_files::kAnyDialogOpenSentence);
      }
      // From here on finish is responsible for emptying the entry, clearing the flag and answering
      // the promise.
      active = Active{std::move(reply), session, job.cancelled, job.id};
    });
  });

  // The posted work owns a copy, because on_exit can answer the caller before that work has run,
  // and the span belongs to the caller.
  std::vector<std::uint8_t> pdf(bytes.begin(), bytes.end());
  const bool posted = post_([this, pdf = std::move(pdf), cleaned, job]() mutable {
    windows_->show(std::move(pdf), cleaned, job);
  });
  // The runtime's own account of a failed post would show an internal cause.
  if (!posted) finish(job, "Print options could not be completed.");

  try {
    // An empty outcome is success. If the entry is destroyed without an answer, its promise breaks
    // and get() throws future_error.
    if (const JobOutcome result = outcome.get()) throw Refusal(*result);
  } catch (const std::future_error&) {
    throw Refusal("Print options closed unexpectedly.");
  }
}

void PrintState::set_available(const std::string& session, bool available) {
  report_files::with_report_session(files_, session, [&](Inner&) {
    locked_or(printing_off_for_, "Print availability could not be changed.",
              [&](std::optional<std::string>& off) {
                // One session at most is marked as off; making printing available clears the mark,
                // whichever session it named.
                off = available ? std::nullopt : std::optional<std::string>(session);
              });
  });
  // The mark is set first, so show_dialog refuses this session and no new request of its own can
  // prolong the wait.
  if (!available) revoke_and_wait(session);
}

bool PrintState::current(const Job& job) {
  if (job.cancelled->load()) return false;
  try {
    // The id comparison rejects a job whose entry has been finished or replaced; a poisoned entry
    // also counts as not current.
    return active_.with([&](std::optional<Active>& active) { return active && active->id == job.id; });
  } catch (const PoisonedLock&) {
    return false;
  }
}

void PrintState::finish(const Job& job, JobOutcome outcome) {
  std::optional<Active> taken;
  try {
    active_.with([&](std::optional<Active>& active) {
      // Taking the entry out under the lock makes delivery happen once: a second finish for the
      // same job finds nothing and returns, where a second set_value would throw.
      if (active && active->id == job.id) taken = std::exchange(active, std::nullopt);
    });
  } catch (const PoisonedLock&) {
    return;
  }
  if (!taken) return;
  // Cleared before the reply, so the awakened caller can open another dialog at once.
  files_.dialog_open.store(false);
  taken->reply.set_value(std::move(outcome));
  // Wakes revoke_and_wait early instead of leaving it to its 100 ms step.
  changed_.notify_all();
}

bool PrintState::post_cancel(const Job& job) {
  return post_([this, job] { windows_->cancel(job); });
}

void PrintState::revoke(const std::optional<std::string>& session) {
  // The entry holds a promise and cannot be copied, so the job is rebuilt from its id, session and
  // shared flag. Without a session argument, whichever request is active matches.
  const std::optional<Job> job = locked_or(active_, kNotClosedSentence, [&](std::optional<Active>& active) {
    if (!active || (session && active->session != *session)) return std::optional<Job>();
    return std::optional<Job>(Job{active->id, active->session, active->cancelled});
  });
  if (!job) return;
  // Raised before the post, so current() is false even while the cancel is still queued.
  job->cancelled->store(true);
  if (!post_cancel(*job)) throw Refusal("Print options could not be closed. Close them and retry.");
}

void PrintState::revoke_and_wait(const std::string& session) {
  // Fixed once, so all rounds share a single time limit.
  const auto deadline = std::chrono::steady_clock::now() + wait_bound;
  for (;;) {
    // Posted again on every round, in case the main thread missed a panel that was going up.
    revoke(session);
    bool gone = false;
    try {
      // The wait needs the lock itself: wait_for releases the mutex while sleeping, and finish
      // must take it to remove the entry.
      gone = active_.with_lock([&](std::optional<Active>& active, std::unique_lock<std::mutex>& lock) {
        if (!active || active->session != session) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) throw Refusal(kStillClosingSentence);
        // The last wait is shortened to the time left: with 30 ms to go it waits 30, not 100.
        // Returning false afterwards starts a new round, which checks the entry again.
        changed_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(kWaitStep, deadline - now));
        return false;
      });
    } catch (const PoisonedLock&) {
      throw Refusal(kNotClosedSentence);
    }
    if (gone) return;
  }
}

void PrintState::on_exit() {
  try {
    revoke(std::nullopt);
  } catch (const Refusal&) {
    // The process is ending; a panel that cannot be closed goes with it.
  }
  std::optional<Job> job;
  try {
    // Read afresh, since the panel may have finished during the revoke. If it ends after this
    // read, finish finds no matching id and does nothing.
    job = active_.with([](std::optional<Active>& active) {
      return active ? std::optional<Job>(Job{active->id, active->session, active->cancelled}) : std::nullopt;
    });
  } catch (const PoisonedLock&) {
    // Nothing can be taken out of a poisoned entry; finish could not deliver either.
  }
  // The event loop is ending, so the panel's own end may never arrive: the waiting command is
  // answered now, or its worker could never be joined and the exit would hang.
  if (job) finish(*job, std::nullopt);
}

}  // namespace zuvo::report_print
