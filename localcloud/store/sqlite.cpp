#include "store/sqlite.hpp"

namespace lc::store {
namespace {
[[noreturn]] void fail(sqlite3 *db, std::string_view what) {
  throw SqliteError(std::string(what) + ": " +
                    (db ? sqlite3_errmsg(db) : "no database"));
}
} // namespace

Statement::Statement(sqlite3 *db, std::string_view sql) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_,
                         nullptr) != SQLITE_OK)
    fail(db, "prepare");
}

Statement::~Statement() {
  if (stmt_)
    sqlite3_finalize(stmt_);
}

#define LC_BIND(call)                                                          \
  if ((call) != SQLITE_OK)                                                     \
    fail(sqlite3_db_handle(stmt_), "bind");                                    \
  return *this

Statement &Statement::bind(int i, std::string_view t) {
  LC_BIND(sqlite3_bind_text64(stmt_, i, t.data(), t.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}
Statement &Statement::bind_unowned(int i, std::string_view t) {
  LC_BIND(sqlite3_bind_text64(stmt_, i, t.data(), t.size(), SQLITE_STATIC,
                              SQLITE_UTF8));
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

void Statement::run() {
  while (step()) {
  }
  reset();
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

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

Database::Database(const std::filesystem::path &path) {
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                          SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    if (db_)
      sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError("The database " + path.string() +
                      " could not be opened: " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA "
       "foreign_keys=ON;");
}

Database::~Database() {
  cached_.clear();
  if (db_)
    sqlite3_close_v2(db_);
}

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
  db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!done_) {
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void Transaction::commit() {
  db_.exec("COMMIT");
  done_ = true;
}

} // namespace lc::store
