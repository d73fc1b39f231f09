#pragma once
// RAII wrappers around the SQLite C interface: a connection, a prepared
// statement and a transaction that rolls back unless committed.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

private:
  sqlite3_stmt *stmt_ = nullptr;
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
  sqlite3 *handle() const { return db_; }

private:
  sqlite3 *db_ = nullptr;
  std::unordered_map<std::string, Statement> cached_;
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
