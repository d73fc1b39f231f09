/*
 * Wraps a SQLite connection, its statements and its transactions in owning objects that report
 * failures by throwing SqliteError, and moves write-ahead log checkpoints off the committing
 * thread. In WAL mode each commit calls a hook with the log's length; a long log wakes a
 * background thread, which checkpoints through a connection of its own. Statements come from
 * prepare or from a cache keyed by SQL text, and are bound, stepped and reset before reuse.
 */
#include "store/sqlite.hpp"

namespace lc::store {
namespace {
// The log's length, in pages, that asks for a checkpoint (SQLite's own
// default), and the length at which the writer copies it back itself: the
// thread could not keep up, or writers never left it a quiet moment.
constexpr int kCheckpointPages = 1000;
constexpr int kWriterCheckpointPages = 20000;

[[noreturn]] void fail(sqlite3 *db, std::string_view what) {
  throw SqliteError(std::string(what) + ": " +
                    (db ? sqlite3_errmsg(db) : "no database"));
}
} // namespace

Statement::Statement(sqlite3 *db, std::string_view sql) {
  // The explicit length means sql needs no terminator. With no tail pointer, text after the first
  // statement is ignored.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_,
                         nullptr) != SQLITE_OK)
    fail(db, "prepare");
}

Statement::~Statement() {
  if (stmt_)
    sqlite3_finalize(stmt_);
}

// Expands to two statements ending in a return, so it must be the last thing in a function body.
#define LC_BIND(call)                                                          \
  if ((call) != SQLITE_OK)                                                     \
    fail(sqlite3_db_handle(stmt_), "bind");                                    \
  return *this

// SQLITE_TRANSIENT makes SQLite copy the text, so t may die right after the call.
Statement &Statement::bind(int i, std::string_view t) {
  LC_BIND(sqlite3_bind_text64(stmt_, i, t.data(), t.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}
// SQLITE_STATIC keeps only the pointer: the bytes must outlive every step until the parameter is
// rebound or cleared. A null data pointer binds NULL, not an empty value.
Statement &Statement::bind_unowned(int i, std::string_view t) {
  LC_BIND(sqlite3_bind_text64(stmt_, i, t.data(), t.size(), SQLITE_STATIC,
                              SQLITE_UTF8));
}
Statement &Statement::bind_unowned(int i, std::span<const unsigned char> b) {
  LC_BIND(sqlite3_bind_blob64(stmt_, i, b.data(), b.size(), SQLITE_STATIC));
}
Statement &Statement::bind(int i, std::int64_t v) {
  LC_BIND(sqlite3_bind_int64(stmt_, i, v));
}
Statement &Statement::bind(int i, double v) {
  LC_BIND(sqlite3_bind_double(stmt_, i, v));
}
Statement &Statement::bind(int i, std::nullptr_t) {
  LC_BIND(sqlite3_bind_null(stmt_, i));
}
Statement &Statement::bind(int i, const std::optional<std::string> &t) {
  if (!t)
    return bind(i, nullptr);
  return bind(i, std::string_view(*t));
}
#undef LC_BIND

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  fail(sqlite3_db_handle(stmt_), "step");
}

// Discards any rows. If a step throws, the reset is skipped, which cached() makes up for on the
// next use.
void Statement::run() {
  while (step()) {
  }
  reset();
}

// The result of sqlite3_reset is ignored because it repeats the error of the last step. Clearing
// the bindings also drops pointers left by bind_unowned.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// NULL and empty text both come back as an empty string; is_null tells them apart.
std::string Statement::text(int col) const {
  const auto *p =
      reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
  return p ? std::string(
                 p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string();
}
std::int64_t Statement::integer(int col) const {
  return sqlite3_column_int64(stmt_, col);
}
double Statement::real(int col) const {
  return sqlite3_column_double(stmt_, col);
}
bool Statement::is_null(int col) const {
  return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}
// The span points into SQLite's memory and is valid only until the next step, reset or finalize.
std::span<const unsigned char> Statement::blob(int col) const {
  // The bytes first, then their count, as SQLite asks.
  const auto *p =
      static_cast<const unsigned char *>(sqlite3_column_blob(stmt_, col));
  return {p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
}

Database::Database(const std::filesystem::path &path) {
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                          SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open can still hand back a handle. It carries the message and must be closed here,
    // since the destructor does not run when a constructor throws.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    if (db_)
      sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError("The database " + path.string() +
                      " could not be opened: " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  auto mode = prepare("PRAGMA journal_mode=WAL");
  if (mode.step() && mode.text(0) == "wal") {
    checkpointer_ = std::make_unique<WalCheckpointer>(path);
    // Takes the place of SQLite's checkpoint inside the commit.
    sqlite3_wal_hook(db_, &Database::on_wal_commit, this);
  }
}

Database::~Database() {
  // Cached statements are finalized before their connection closes, and the checkpointer goes
  // while the connection is still open.
  cached_.clear();
  checkpointer_.reset();
  if (db_)
    sqlite3_close_v2(db_);
}

int Database::on_wal_commit(void *self, sqlite3 *db, const char *name,
                            int pages) {
  // Runs on the committing thread: 999 pages do nothing, 1000 wake the thread, 20000 also
  // checkpoint here.
  if (pages >= kCheckpointPages)
    static_cast<Database *>(self)->checkpointer_->request();
  if (pages >= kWriterCheckpointPages)
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                              nullptr);
  return SQLITE_OK;
}

WalCheckpointer::WalCheckpointer(std::filesystem::path database_file)
    : file_(std::move(database_file)) {}

void WalCheckpointer::request() {
  {
    std::lock_guard lock(mutex_);
    wanted_ = true;
    // The thread starts with the first request. If run() gives up early, the thread stays joinable
    // and is not started again.
    if (!thread_.joinable())
      thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  wake_.notify_one();
}

void WalCheckpointer::run(std::stop_token stop) {
  sqlite3 *raw = nullptr;
  const int rc =
      sqlite3_open_v2(file_.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Takes the handle before rc is checked, so a failed open is closed too.
  const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, &sqlite3_close_v2);
  // A connection knows the log only once it has read the file. Without one,
  // the writers' own checkpoints keep the log bounded.
  if (rc != SQLITE_OK || sqlite3_exec(db.get(), "PRAGMA journal_mode", nullptr,
                                      nullptr, nullptr) != SQLITE_OK)
    return;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // On a stop request this still returns true if a request is pending, so that one is served
      // before the thread ends.
      if (!wake_.wait(lock, stop, [this] { return wanted_; }))
        return;
      // Cleared before the checkpoint, so a request arriving during it causes another pass. The
      // lock is released first, so committers do not wait for the copying.
      wanted_ = false;
    }
    // PASSIVE: copies what no reader still needs and never waits for a
    // writer; the next request copies the rest.
    sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                              nullptr, nullptr);
  }
}

// Callers with the same text share one statement; asking again while it is being stepped restarts
// it.
Statement &Database::cached(std::string_view sql) {
  auto it = cached_.find(std::string(sql));
  if (it == cached_.end())
    return cached_.emplace(std::string(sql), Statement(db_, sql)).first->second;
  // A use that ended in an error may have left it unreset.
  it->second.reset();
  return it->second;
}

void Database::exec(std::string_view sql) {
  std::string s(sql);
  char *err = nullptr;
  if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw SqliteError("exec: " + msg);
  }
}

Transaction::Transaction(Database &db) : db_(db) {
  // Takes the write lock at once, so waiting for another writer happens here and not halfway
  // through the transaction.
  db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!done_) {
    // A destructor must not throw, and SQLite may already have rolled back by itself, which makes
    // ROLLBACK fail.
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void Transaction::commit() {
  // If COMMIT throws, done_ stays false and the destructor rolls back.
  db_.exec("COMMIT");
  done_ = true;
}

} // namespace lc::store
