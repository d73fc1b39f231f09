#pragma once
// The simulator's history kept in SQLite: minute rows and the panels' event
// log, indexed for the fleet functions' window reads. Minute rows are packed
// per panel and UTC hour, events per panel, kind and UTC day
// (history_blocks.h), so weeks of history for hundreds of machines stay small
// and quick to write. The blocks being filled are kept in memory and written at
// each commit and before a read. One connection, guarded by a mutex; the
// simulator writes while the functions read.
#include <array>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/history_blocks.hpp"
#include "sim/sink.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace lc::sim {

class HistoryDb {
public:
  // Opens or creates the tables in the SQLite file at `path` (":memory:" for
  // tests). Throws std::runtime_error with a sentence when the file cannot be
  // used.
  explicit HistoryDb(const std::string &path);
  ~HistoryDb();
  HistoryDb(const HistoryDb &) = delete;
  HistoryDb &operator=(const HistoryDb &) = delete;

  void begin();
  void commit();

  void add_minute(const MinuteRow &row);
  void add_event(const EventRecord &e);

  // Rows of one panel with from <= ts <= to, ascending, at most `limit`.
  std::vector<MinuteRow> minutes(const std::string &gateway,
                                 const std::string &node, std::int64_t from_ms,
                                 std::int64_t to_ms, std::size_t limit) const;
  // Events of one panel and kind with from <= ts <= to, ascending by (ts, seq),
  // strictly after the (ts, seq) position when one is given.
  struct Position {
    std::int64_t ts;
    std::int64_t seq;
  };
  using Kind = EventRecord::Kind;
  std::vector<EventRecord>
  events(const std::string &gateway, const std::string &node, Kind kind,
         std::int64_t from_ms, std::int64_t to_ms, std::size_t limit,
         const std::optional<Position> &after = std::nullopt) const;
  // The newest event of a kind at or before `ts`.
  std::optional<EventRecord> last_event_before(const std::string &gateway,
                                               const std::string &node,
                                               Kind kind,
                                               std::int64_t ts) const;

  std::optional<std::string> meta(const std::string &key) const;
  void set_meta(const std::string &key, const std::string &value);
  // The newest minute written for any panel (0 when none).
  std::int64_t latest_minute() const;

private:
  static constexpr int kKinds = 4;
  static constexpr std::int64_t kNone =
      std::numeric_limits<std::int64_t>::min();
  // A block being filled, and the newest block of its series already in the
  // file.
  template <class Item> struct OpenBlock {
    std::int64_t start = kNone;
    std::vector<Item> items;
    bool dirty = false;
    std::int64_t newest_stored = kNone;
  };
  struct Panel {
    std::int64_t id = 0;
    std::string binding, ring_gen;
    OpenBlock<blocks::Minute> minutes;
    std::array<OpenBlock<blocks::Event>, kKinds> events;
  };

  // Whether the block being filled holds every item from the block starting
  // at `start` on: it is that block or a later one, and nothing newer is in
  // the file.
  template <class Item>
  static bool holds_all_from(const OpenBlock<Item> &b, std::int64_t start) {
    return b.start != kNone && start >= b.start &&
           (b.newest_stored == kNone || b.newest_stored <= b.start);
  }

  sqlite3_stmt *prepare(const char *sql) const;
  void exec(const char *sql) const;
  Panel &panel(const std::string &gateway, const std::string &node);
  Panel *find_panel(const std::string &gateway, const std::string &node) const;
  void write_minutes(Panel &p) const;
  void write_events(Panel &p, int kind) const;
  void flush_all() const;
  void load_minutes(Panel &p, std::int64_t hour) const;
  void load_events(Panel &p, int kind, std::int64_t day) const;
  EventRecord event_record(const blocks::Event &e, Kind kind,
                           const std::string &gateway, const std::string &node,
                           const Panel &p) const;

  sqlite3 *db_ = nullptr;
  mutable std::recursive_mutex mutex_;
  // gateway -> node -> panel; looked up without building a key for every row.
  mutable std::unordered_map<std::string,
                             std::unordered_map<std::string, Panel>>
      panels_;
  // The panels of the gateway looked up last (none: not loaded yet).
  mutable std::string last_gateway_;
  mutable std::unordered_map<std::string, Panel> *last_nodes_ = nullptr;
  mutable std::unordered_map<const char *, sqlite3_stmt *>
      statements_; // keyed by the literal
};

} // namespace lc::sim
