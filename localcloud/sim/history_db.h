#pragma once
// The simulator's history kept in SQLite: minute rows and the panels' event log, indexed
// for the fleet functions' window reads. One connection, guarded by a mutex; the
// simulator writes while the functions read.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sink.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lc::sim {

class HistoryDb {
 public:
  // Opens or creates the tables in the SQLite file at `path` (":memory:" for tests).
  // Throws std::runtime_error with a sentence when the file cannot be used.
  explicit HistoryDb(const std::string& path);
  ~HistoryDb();
  HistoryDb(const HistoryDb&) = delete;
  HistoryDb& operator=(const HistoryDb&) = delete;

  void begin();
  void commit();

  void addMinute(const MinuteRow& row);
  void addEvent(const EventRecord& e);

  // Rows of one panel with from <= ts <= to, ascending, at most `limit`.
  std::vector<MinuteRow> minutes(const std::string& gateway, const std::string& node, std::int64_t fromMs,
                                 std::int64_t toMs, std::size_t limit) const;
  // Events of one panel and collection with from <= ts <= to, ascending by (ts, id),
  // strictly after the (ts, id) position when one is given.
  struct Position {
    std::int64_t ts;
    std::string id;
  };
  std::vector<EventRecord> events(const std::string& gateway, const std::string& node, const std::string& collection,
                                  std::int64_t fromMs, std::int64_t toMs, std::size_t limit,
                                  const std::optional<Position>& after = std::nullopt) const;
  // The newest event of a collection that started at or before `ts`.
  std::optional<EventRecord> lastEventBefore(const std::string& gateway, const std::string& node,
                                             const std::string& collection, std::int64_t ts) const;

  std::optional<std::string> meta(const std::string& key) const;
  void setMeta(const std::string& key, const std::string& value);
  // The newest minute written for any panel (0 when none).
  std::int64_t latestMinute() const;

 private:
  sqlite3_stmt* prepare(const char* sql) const;
  std::int64_t panelId(const std::string& gateway, const std::string& node);
  std::optional<std::int64_t> findPanel(const std::string& gateway, const std::string& node) const;
  void exec(const char* sql);

  sqlite3* db_ = nullptr;
  mutable std::recursive_mutex mutex_;
  mutable std::unordered_map<std::string, std::int64_t> panels_;
  mutable std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace lc::sim
