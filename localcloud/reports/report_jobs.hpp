#pragma once
// Where reports are built and kept: two worker threads that build one report
// each at a time, the job table in the store's SQLite, and the finished files
// in the data folder, kept 48 hours across restarts. Requests are read on
// threads of their own, off the I/O threads and never behind a build.
#include <boost/asio/thread_pool.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/clock.hpp"

namespace lc::store {
class Store;
}

namespace lc::reports {

// How a report is answered: "auto" builds large reports as jobs, the others
// force one way (for tests and demonstrations).
enum class ReportMode { Automatic, Direct, Job };
std::optional<ReportMode> parse_report_mode(std::string_view text);
std::string_view report_mode_name(ReportMode mode);

inline constexpr std::int64_t kReportKeepMs = 48LL * 3600 * 1000;
inline constexpr int kReportWorkers = 2;
inline constexpr int kRequestThreads = 2;
inline constexpr const char *kRestartSentence =
    "The local cloud restarted while this report was being built. Generate it "
    "again.";

struct BuiltReport {
  std::string filename; // "ZUVO-overall-2026-12-14-A-Shift.pdf"
  std::string pdf;
  std::string xlsx; // empty: no Excel copy
};

struct KeptReport {
  std::string report_id;
  std::string factory_id;
  std::string filename;
  bool has_xlsx = false;
  std::int64_t created_ms = 0;
};

struct ReportJob {
  std::string job_id;
  std::string factory_id;
  std::string status; // "queued", "running", "done", "failed"
  std::string error;
  std::string report_id;
  bool has_xlsx = false;
};

// What the local admin endpoint sets.
struct JobControls {
  ReportMode mode = ReportMode::Automatic;
  bool hold = false;     // jobs stay queued until released
  std::string fail_next; // the next job to run fails with this sentence
};

class ReportJobs {
public:
  using Build = std::function<BuiltReport()>;
  // A build's failure as the sentence its job keeps.
  using FailureSentence = std::function<std::string(std::exception_ptr)>;

  // Opens the job table and the files folder; jobs that a restart cut off
  // fail, files past their time go.
  ReportJobs(store::Store &store, std::filesystem::path folder,
             const Clock &clock, ReportMode mode, int workers = kReportWorkers);
  ~ReportJobs();
  ReportJobs(const ReportJobs &) = delete;
  ReportJobs &operator=(const ReportJobs &) = delete;

  // Queues a job and answers its id.
  std::string queue_job(const std::string &factory_id, Build build,
                        FailureSentence sentence);
  // Runs work on a worker as soon as one is free (never held).
  void run(std::function<void()> work);
  // Runs the reading of a request, which decides what to build.
  void prepare(std::function<void()> work);

  // Stores the files; the answer names them.
  KeptReport keep(const std::string &factory_id, const BuiltReport &built);
  std::optional<ReportJob> job(const std::string &job_id) const;
  std::optional<KeptReport> report(const std::string &report_id) const;
  // The file's bytes; none when it is past its time or missing.
  std::optional<std::string> file(const KeptReport &report, bool xlsx) const;

  JobControls controls() const;
  void set_controls(JobControls controls);

private:
  struct Task {
    bool is_job = false;
    std::function<void()> work;
  };
  void work_loop();
  void run_job(const std::string &job_id, const Build &build,
               const FailureSentence &sentence);
  void set_status(const std::string &job_id, const std::string &status,
                  const std::string &error = {},
                  const std::string &report_id = {}, bool has_xlsx = false);
  void remove_expired();
  std::filesystem::path path_of(const std::string &report_id, bool xlsx) const;

  store::Store &store_;
  std::filesystem::path folder_;
  const Clock &clock_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  JobControls controls_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  boost::asio::thread_pool requests_{kRequestThreads};
};

} // namespace lc::reports
