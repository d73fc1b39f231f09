/*
 * Runs report work on a fixed set of threads and keeps its results. Tasks wait in memory, while
 * job states and report details are rows in the store and the reports are files in one folder. A
 * job goes from queue_job through work_loop to run_job, which builds it, stores it with keep and
 * records the outcome. Direct work passes through the same queue by way of run, and prepare uses a
 * separate executor. The mutex guards the tasks, the controls and the stop flag.
 */
#include "reports/report_jobs.hpp"

#include <fstream>
#include <sstream>

#include <boost/asio/post.hpp>

#include "common/crypto.hpp"
#include "common/log.hpp"
#include "common/memory.hpp"
#include "store/store.hpp"

namespace lc::reports {
namespace {

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS report_jobs (
  job_id TEXT PRIMARY KEY,
  factory_id TEXT NOT NULL,
  status TEXT NOT NULL,
  error TEXT NOT NULL DEFAULT '',
  report_id TEXT NOT NULL DEFAULT '',
  has_xlsx INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS report_files (
  report_id TEXT PRIMARY KEY,
  factory_id TEXT NOT NULL,
  filename TEXT NOT NULL,
  has_xlsx INTEGER NOT NULL,
  created_ms INTEGER NOT NULL
);
)sql";

// Rows outlive their files a while, so that a late fetch hears the report is
// gone rather than unknown.
constexpr std::int64_t kRowKeepMs = 14 * 24 * 3600 * 1000LL;

// Gives 24 hex characters from 12 random bytes, for jobs and reports alike.
std::string new_id() { return crypto::hex_encode(crypto::random_bytes(12)); }

// Writes under a temporary name and then renames, so a reader never finds a half-written file
// under the final name.
void write_file(const std::filesystem::path &path, const std::string &bytes) {
  const auto partial = path.string() + ".partial";
  {
    // The inner block closes the stream before the rename. A failed open or write leaves the
    // stream in error, so the one test after flush covers those too.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
      throw std::runtime_error("The report file " + path.string() +
                               " could not be written.");
  }
  std::filesystem::rename(partial, path);
}

} // namespace

// Matches exactly and in lower case; other text gives nullopt, leaving the caller to choose
// between a default and an error.
std::optional<ReportMode> parse_report_mode(std::string_view text) {
  if (text == "auto")
    return ReportMode::Automatic;
  if (text == "direct")
    return ReportMode::Direct;
  if (text == "job")
    return ReportMode::Job;
  return std::nullopt;
}

std::string_view report_mode_name(ReportMode mode) {
  switch (mode) {
  case ReportMode::Direct:
    return "direct";
  case ReportMode::Job:
    return "job";
  case ReportMode::Automatic:
    break;
  }
  return "auto";
}

ReportJobs::ReportJobs(store::Store &store, std::filesystem::path folder,
                       const Clock &clock, ReportMode mode, int workers)
    : store_(store), folder_(std::move(folder)), clock_(clock) {
  controls_.mode = mode;
  std::filesystem::create_directories(folder_);
  store_.ensure_schema(kSchema);
  // A row does not hold its build, so a job left queued or running by an earlier process can never
  // finish. It is marked failed, or a client would poll it for ever.
  store_.transact([&](store::Database &db) {
    auto cut = db.prepare("UPDATE report_jobs SET status = 'failed', error = ? "
                          "WHERE status IN ('queued', 'running')");
    cut.bind(1, kRestartSentence);
    cut.run();
  });
  remove_expired();
  // The threads start last, once the folder, the schema and the old rows are in order.
  for (int i = 0; i < workers; ++i)
    workers_.emplace_back([this] { work_loop(); });
}

ReportJobs::~ReportJobs() {
  // Requests being prepared can still add tasks, so they are finished before the workers are told
  // to stop.
  requests_.join();
  {
    // The flag is set under the lock so that a worker between its check and its sleep cannot miss
    // the wake-up. Tasks not yet started are dropped; the next start marks their job rows as
    // failed.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto &w : workers_)
    w.join();
}

std::string ReportJobs::queue_job(const std::string &factory_id, Build build,
                                  FailureSentence sentence) {
  const std::string id = new_id();
  // The row goes in before the task: a worker may take the task at once, and its status updates
  // would change nothing without a row.
  store_.transact([&](store::Database &db) {
    auto st = db.prepare("INSERT INTO report_jobs(job_id, factory_id, status, "
                         "created_ms) VALUES(?, ?, 'queued', ?)");
    st.bind(1, id).bind(2, factory_id).bind(3, clock_.now_ms());
    st.run();
  });
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back({true, [this, id, build = std::move(build),
                             sentence = std::move(sentence)] {
                        run_job(id, build, sentence);
                      }});
  }
  wake_.notify_one();
  return id;
}

// Marked as not a job, so it runs even while jobs are on hold. It shares the workers with jobs,
// and the work must not throw.
void ReportJobs::run(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back({false, std::move(work)});
  }
  wake_.notify_one();
}

// Kept off the report workers, so a long build does not hold up the checking of new requests.
void ReportJobs::prepare(std::function<void()> work) {
  boost::asio::post(requests_, std::move(work));
}

void ReportJobs::work_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    auto next = tasks_.end();
    wake_.wait(lock, [&] {
      // Takes the oldest task that may run. With a hold on and a job ahead of direct work, the
      // direct work is taken and the job keeps its place. The iterator stays valid because the
      // lock is held from here until the erase.
      next = std::find_if(tasks_.begin(), tasks_.end(), [&](const Task &t) {
        return !t.is_job || !controls_.hold;
      });
      return stopping_ || next != tasks_.end();
    });
    // Tested before next is used, since on stopping there may be no task and next may be the end.
    if (stopping_)
      return;
    Task task = std::move(*next);
    tasks_.erase(next);
    // The build runs unlocked, so other workers can take tasks and callers can add them meanwhile.
    lock.unlock();
    task.work();
    // The closure is destroyed first, so what it held is already free when memory is given back,
    // and this happens outside the lock.
    task = {};
    // A report's figures fill the arena of the worker that built them.
    return_free_memory();
    lock.lock();
  }
}

void ReportJobs::run_job(const std::string &job_id, const Build &build,
                         const FailureSentence &sentence) {
  std::string forced;
  {
    std::lock_guard lock(mutex_);
    // Taken and cleared in one step under the lock, so a forced failure hits a single job even
    // with several workers.
    forced = std::exchange(controls_.fail_next, {});
  }
  set_status(job_id, "running");
  if (!forced.empty())
    return set_status(job_id, "failed", forced);
  const auto job_row = job(job_id);
  try {
    // The build runs inside the try, so its exceptions and those of keep both end as a failed job.
    // "done" is written only after keep returns, so a client that sees it can fetch the file.
    const KeptReport kept = keep(job_row ? job_row->factory_id : "", build());
    set_status(job_id, "done", {}, kept.report_id, kept.has_xlsx);
  } catch (...) {
    set_status(job_id, "failed", sentence(std::current_exception()));
  }
}

// Writes all four columns each time, so values the caller leaves out go back to their defaults. An
// unknown job id changes nothing.
void ReportJobs::set_status(const std::string &job_id,
                            const std::string &status, const std::string &error,
                            const std::string &report_id, bool has_xlsx) {
  store_.transact([&](store::Database &db) {
    auto st = db.prepare("UPDATE report_jobs SET status = ?, error = ?, "
                         "report_id = ?, has_xlsx = ? WHERE job_id = ?");
    st.bind(1, status)
        .bind(2, error)
        .bind(3, report_id)
        .bind(4, has_xlsx ? 1 : 0)
        .bind(5, job_id);
    st.run();
  });
}

KeptReport ReportJobs::keep(const std::string &factory_id,
                            const BuiltReport &built) {
  remove_expired();
  // Empty spreadsheet bytes mean that there is no Excel copy.
  KeptReport kept{new_id(), factory_id, built.filename, !built.xlsx.empty(),
                  clock_.now_ms()};
  // The files are written before the row, so a report that can be looked up has its files in
  // place; if a write throws, no row is added.
  write_file(path_of(kept.report_id, false), built.pdf);
  if (kept.has_xlsx)
    write_file(path_of(kept.report_id, true), built.xlsx);
  store_.transact([&](store::Database &db) {
    auto st = db.prepare("INSERT INTO report_files(report_id, factory_id, "
                         "filename, has_xlsx, created_ms) VALUES(?,?,?,?,?)");
    st.bind(1, kept.report_id)
        .bind(2, kept.factory_id)
        .bind(3, kept.filename)
        .bind(4, kept.has_xlsx ? 1 : 0)
        .bind(5, kept.created_ms);
    st.run();
  });
  return kept;
}

std::optional<ReportJob> ReportJobs::job(const std::string &job_id) const {
  return store_.read([&](store::Database &db) -> std::optional<ReportJob> {
    auto st = db.prepare("SELECT factory_id, status, error, report_id, "
                         "has_xlsx FROM report_jobs WHERE job_id = ?");
    st.bind(1, job_id);
    if (!st.step())
      return std::nullopt;
    // Columns are read from 0 although parameters are bound from 1, and their order must follow
    // the SELECT.
    return ReportJob{job_id,     st.text(0), st.text(1),
                     st.text(2), st.text(3), st.integer(4) != 0};
  });
}

std::optional<KeptReport>
ReportJobs::report(const std::string &report_id) const {
  return store_.read([&](store::Database &db) -> std::optional<KeptReport> {
    auto st = db.prepare("SELECT factory_id, filename, has_xlsx, created_ms "
                         "FROM report_files WHERE report_id = ?");
    st.bind(1, report_id);
    if (!st.step())
      return std::nullopt;
    return KeptReport{report_id, st.text(0), st.text(1), st.integer(2) != 0,
                      st.integer(3)};
  });
}

std::optional<std::string> ReportJobs::file(const KeptReport &report,
                                            bool xlsx) const {
  // Age is checked here as well because expired files are removed only at start and when a report
  // is kept. One still on disk past its time is refused, and the caller cannot tell that from a
  // missing file.
  if (clock_.now_ms() - report.created_ms > kReportKeepMs)
    return std::nullopt;
  std::ifstream in(path_of(report.report_id, xlsx), std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

JobControls ReportJobs::controls() const {
  std::lock_guard lock(mutex_);
  return controls_;
}

void ReportJobs::set_controls(JobControls controls) {
  {
    std::lock_guard lock(mutex_);
    controls_ = std::move(controls);
  }
  // Lifting a hold can free several jobs at once, so every worker is woken.
  wake_.notify_all();
}

// Works with two limits: files go after kReportKeepMs, rows after kRowKeepMs. The first must stay
// the shorter, or a row would be deleted before its files were ever listed here.
void ReportJobs::remove_expired() {
  const std::int64_t now = clock_.now_ms();
  const auto expired = store_.read([&](store::Database &db) {
    auto st =
        db.prepare("SELECT report_id FROM report_files WHERE created_ms < ?");
    st.bind(1, now - kReportKeepMs);
    std::vector<std::string> ids;
    while (st.step())
      ids.push_back(st.text(0));
    return ids;
  });
  for (const auto &id : expired)
    for (bool xlsx : {false, true}) {
      // Until its row goes, an expired report is listed on each pass. A file already gone is no
      // error, and one that could not be deleted is tried again next time.
      std::error_code ignored;
      std::filesystem::remove(path_of(id, xlsx), ignored);
    }
  store_.transact([&](store::Database &db) {
    for (const char *sql : {"DELETE FROM report_files WHERE created_ms < ?",
                            "DELETE FROM report_jobs WHERE created_ms < ?"}) {
      auto st = db.prepare(sql);
      st.bind(1, now - kRowKeepMs);
      st.run();
    }
  });
  if (!expired.empty())
    log::debug("reports", "Old report files removed.",
               {{"count", expired.size()}});
}

// Files are named by report id, so two reports with the same download name do not overwrite each
// other.
std::filesystem::path ReportJobs::path_of(const std::string &report_id,
                                          bool xlsx) const {
  return folder_ / (report_id + (xlsx ? ".xlsx" : ".pdf"));
}

} // namespace lc::reports
