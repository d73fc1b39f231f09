#pragma once
// The simulator's history kept in SQLite: minute rows and the panels' event log, indexed
// for the fleet functions' window reads. Minute rows are packed per panel and UTC hour
// (weeks of minutes for hundreds of machines stay small and quick to write); the hour
// being filled is kept in memory and written at each commit and read. One connection,
// guarded by a mutex; the simulator writes while the functions read.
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
  // Events of one panel and kind with from <= ts <= to, ascending by (ts, seq),
  // strictly after the (ts, seq) position when one is given.
  struct Position {
    std::int64_t ts;
    std::int64_t seq;
  };
  using Kind = EventRecord::Kind;
  std::vector<EventRecord> events(const std::string& gateway, const std::string& node, Kind kind,
                                  std::int64_t fromMs, std::int64_t toMs, std::size_t limit,
                                  const std::optional<Position>& after = std::nullopt) const;
  // The newest event of a kind at or before `ts`.
  std::optional<EventRecord> lastEventBefore(const std::string& gateway, const std::string& node, Kind kind,
                                             std::int64_t ts) const;

  std::optional<std::string> meta(const std::string& key) const;
  void setMeta(const std::string& key, const std::string& value);
  // The newest minute written for any panel (0 when none).
  std::int64_t latestMinute() const;

 private:
  struct Panel {
    std::int64_t id = 0;
    std::string binding, ringGen;
  };
  struct OpenBlock {
    std::int64_t hour = -1;
    std::vector<unsigned char> bytes;
    bool dirty = false;
  };

  sqlite3_stmt* prepare(const char* sql) const;
  Panel& panel(const std::string& gateway, const std::string& node);
  const Panel* findPanel(const std::string& gateway, const std::string& node) const;
  void exec(const char* sql) const;
  void writeBlock(std::int64_t panel, const OpenBlock& b) const;
  void flushBlocks() const;
  std::vector<unsigned char> readBlock(std::int64_t panel, std::int64_t hour) const;
  EventRecord readEvent(sqlite3_stmt* s, const std::string& gateway, const std::string& node, const Panel& p) const;

  sqlite3* db_ = nullptr;
  mutable std::recursive_mutex mutex_;
  mutable std::unordered_map<std::string, Panel> panels_;
  mutable std::unordered_map<std::int64_t, OpenBlock> open_;
  mutable std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace lc::sim
