#pragma once
// RAII wrappers around the SQLite C interface: a connection, a prepared
// statement and a transaction that rolls back unless committed.
#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

namespace lc::store {

class SqliteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class Statement {
public:
  Statement(sqlite3 *db, std::string_view sql);
  Statement(Statement &&o) noexcept : stmt_(std::exchange(o.stmt_, nullptr)) {}
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;
  Statement &operator=(Statement &&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as in SQLite.
  Statement &bind(int index, std::string_view text);
  Statement &bind(int index, const char *text) {
    return bind(index, std::string_view(text));
  }
  Statement &bind(int index, const std::string &text) {
    return bind(index, std::string_view(text));
  }
  Statement &bind(int index, std::int64_t value);
  Statement &bind(int index, int value) {
    return bind(index, static_cast<std::int64_t>(value));
  }
  Statement &bind(int index, double value);
  Statement &bind(int index, std::nullptr_t);
  Statement &bind(int index, const std::optional<std::string> &text);
  // Binds text without copying it: it must stay unchanged until the statement
  // is run or reset.
  Statement &bind_unowned(int index, std::string_view text);
  // Binds bytes as a blob without copying them, under the same condition.
  Statement &bind_unowned(int index, std::span<const unsigned char> bytes);

  // true while a row is available; false when done.
  bool step();
  // Runs to completion (for statements without rows).
  void run();
  void reset();

  // Columns are numbered from 0.
  std::string text(int col) const;
  std::int64_t integer(int col) const;
  double real(int col) const;
  bool is_null(int col) const;
  // Valid until the next step or reset.
  std::span<const unsigned char> blob(int col) const;

private:
  sqlite3_stmt *stmt_ = nullptr;
};

// Copies a database's write-ahead log back into its file on a thread of its
// own, through a connection of its own. SQLite would otherwise do it inside
// the commit that fills the log, while that writer holds the store's lock.
class WalCheckpointer {
public:
  explicit WalCheckpointer(std::filesystem::path database_file);
  WalCheckpointer(const WalCheckpointer &) = delete;
  WalCheckpointer &operator=(const WalCheckpointer &) = delete;

  // Wakes the thread (started on the first request); never blocks on it.
  void request();

private:
  void run(std::stop_token stop);

  std::filesystem::path file_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool wanted_ = false;
  std::jthread thread_; // last: stopped and joined before the rest goes
};

class Database {
public:
  explicit Database(const std::filesystem::path &path);
  Database(const Database &) = delete;
  Database &operator=(const Database &) = delete;
  ~Database();

  void exec(std::string_view sql);
  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  // A statement prepared once for this connection and kept, for the hot reads
  // and writes, handed out reset; the caller holds the connection's lock for
  // the use and resets it after, so that it holds no read snapshot.
  Statement &cached(std::string_view sql);
  std::int64_t changes() const { return sqlite3_changes64(db_); }
  std::int64_t last_insert_rowid() const {
    return sqlite3_last_insert_rowid(db_);
  }
  sqlite3 *handle() const { return db_; }

private:
  static int on_wal_commit(void *self, sqlite3 *db, const char *name,
                           int pages);

  sqlite3 *db_ = nullptr;
  std::unordered_map<std::string, Statement> cached_;
  std::unique_ptr<WalCheckpointer> checkpointer_; // for a file in WAL mode
};

// BEGIN IMMEDIATE on construction; ROLLBACK in the destructor unless commit()
// ran.
class Transaction {
public:
  explicit Transaction(Database &db);
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;
  ~Transaction();
  void commit();

private:
  Database &db_;
  bool done_ = false;
};

} // namespace lc::store
