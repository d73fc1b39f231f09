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
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "history/history_blocks.hpp"
#include "history/sink.hpp"
#include "store/sqlite.hpp"

namespace lc::history {

class HistoryDb {
public:
  // Opens the SQLite file at `path` (":memory:" for tests), creating its
  // tables when it is new. Throws std::runtime_error with a sentence when the
  // file cannot be used.
  explicit HistoryDb(const std::string &path);
  ~HistoryDb();
  HistoryDb(const HistoryDb &) = delete;
  HistoryDb &operator=(const HistoryDb &) = delete;

  void begin();
  void commit();

  void add_minute(const MinuteRow &row);
  void add_event(const EventRecord &e);
  // Replaces the machine's totals of that day.
  void add_machine_day(const MachineDay &d);
  // One machine's days with from <= day < to, ascending.
  std::vector<MachineDay> machine_days(const std::string &gateway,
                                       const std::string &node,
                                       std::int64_t from_ms,
                                       std::int64_t to_ms) const;

  // One panel, looked up once by a reader that follows it (the orders engine
  // reads every panel of its orders each simulated minute, and the look-up
  // would cost more than the read). Valid as long as the history; empty
  // while the panel has written nothing.
  class PanelHandle {
  public:
    PanelHandle() = default;
    explicit operator bool() const { return entry_ != nullptr; }

  private:
    friend class HistoryDb;
    explicit PanelHandle(void *entry) : entry_(entry) {}
    void *entry_ = nullptr;
  };
  PanelHandle find(const std::string &gateway, const std::string &node) const;

  // Rows of one panel with from <= ts <= to, ascending, at most `limit`.
  std::vector<MinuteRow> minutes(const std::string &gateway,
                                 const std::string &node, std::int64_t from_ms,
                                 std::int64_t to_ms, std::size_t limit) const;
  std::vector<MinuteRow> minutes(PanelHandle panel, std::int64_t from_ms,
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
  std::vector<EventRecord>
  events(PanelHandle panel, Kind kind, std::int64_t from_ms, std::int64_t to_ms,
         std::size_t limit,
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

  // A panel by its gateway and node, looked up through views of the two so no
  // key is built for a row or a read.
  using PanelName = std::pair<std::string, std::string>;
  using PanelView = std::pair<std::string_view, std::string_view>;
  struct PanelHash {
    using is_transparent = void;
    std::size_t operator()(PanelView name) const;
    std::size_t operator()(const PanelName &name) const {
      return (*this)(PanelView(name.first, name.second));
    }
  };
  struct PanelEqual {
    using is_transparent = void;
    template <class A, class B> bool operator()(const A &a, const B &b) const {
      return a.first == b.first && a.second == b.second;
    }
  };

  using Panels = std::unordered_map<PanelName, Panel, PanelHash, PanelEqual>;
  static Panels::value_type &entry_of(PanelHandle h) {
    return *static_cast<Panels::value_type *>(h.entry_);
  }

  Panel &panel(const std::string &gateway, const std::string &node);
  Panel *find_panel(const std::string &gateway, const std::string &node) const;
  // The panel and its names (none: the panel has written nothing); read from
  // the file the first time.
  Panels::value_type *find_entry(const std::string &gateway,
                                 const std::string &node) const;
  void write_minutes(Panel &p) const;
  void write_events(Panel &p, int kind) const;
  void flush_all() const;
  void load_minutes(Panel &p, std::int64_t hour) const;
  void load_events(Panel &p, int kind, std::int64_t day) const;
  EventRecord event_record(const blocks::Event &e, Kind kind,
                           const std::string &gateway, const std::string &node,
                           const Panel &p) const;

  // Read under the lock by const methods too: the blocks being filled are
  // written before a read.
  mutable store::Database db_;
  mutable std::recursive_mutex mutex_;
  // Entries are never removed, and a node-based map keeps them in place.
  mutable Panels panels_;
};

} // namespace lc::history
