/*
 * Stores the minutes and events of each panel in SQLite as packed blobs: one per panel and hour
 * for minutes, one per panel, kind and day for events. New rows go into an open block in memory,
 * one per series, which is packed and written when a row for another hour or day arrives, at
 * commit, or before a read that needs the tables. Reads use the open block alone when it covers
 * the range and otherwise go through the tables. The public calls lock mutex_, while helpers such
 * as find_entry, load_minutes and flush_all expect it to be held already.
 */
#include "sim/history_db.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

#include "common/civil_time.hpp"

namespace lc::sim {
namespace {

// A word's position here is the number packed into the minute blocks, so reordering the list or
// inserting in the middle would change the meaning of rows already stored. New words belong at the
// end, with kQualityCount raised to match.
constexpr const char *kQualities[] = {"measured", "signal_only", "unavailable",
                                      "unsupported", "invalid"};
constexpr int kQualityCount = 5;

// A word missing from the table gets code 0, so it reads back as "measured".
int quality_code(const std::string &q) {
  for (int i = 0; i < kQualityCount; ++i)
    if (q == kQualities[i])
      return i;
  return 0;
}

// Copies the text out, because SQLite's pointer is good only until the statement is stepped or
// reset. A NULL column becomes an empty string.
std::string column_text(sqlite3_stmt *s, int col) {
  const unsigned char *t = sqlite3_column_text(s, col);
  return t ? reinterpret_cast<const char *>(t) : "";
}

// Resets a cached statement when a read or write leaves its scope.
struct Reset {
  // The statement belongs to the cache in statements_, so it is reset here and not finalized. The
  // reset also ends a read left partway, which would otherwise keep its read transaction open.
  sqlite3_stmt *s;
  ~Reset() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

// The pointer is into SQLite's own memory and lasts until the next step or reset, so a block is
// unpacked before the loop steps on. A zero-length blob gives null here and 0 from size_of.
const unsigned char *blob_of(sqlite3_stmt *s, int col) {
  return static_cast<const unsigned char *>(sqlite3_column_blob(s, col));
}
std::size_t size_of(sqlite3_stmt *s, int col) {
  return static_cast<std::size_t>(sqlite3_column_bytes(s, col));
}

// The time is cut to the whole minute, and that time is the row's key in its block: rows at
// 10:05:10 and 10:05:40 both become 10:05:00, and the later call replaces the earlier.
blocks::Minute stored_minute(const MinuteRow &r) {
  blocks::Minute m;
  m.ts = floor_to(r.ts, kMinuteMs);
  // The flag keeps a missing speed apart from a real 0, since both are stored with rpm10 as 0.
  m.has_rpm = r.rpm10.has_value();
  m.rpm10 = r.rpm10.value_or(0);
  m.quality = quality_code(r.quality);
  m.eligible = r.eligible;
  m.running = r.running;
  m.state = r.state;
  m.faults = r.faults;
  m.preset1 = r.preset1;
  m.operator_id = r.operator_id;
  m.result1 = r.result1;
  m.total = r.total;
  return m;
}

// The packed row doesn't carry its panel, so the caller passes the names in.
MinuteRow minute_row(const blocks::Minute &m, const std::string &gateway,
                     const std::string &node) {
  MinuteRow r;
  r.gateway = gateway;
  r.node = node;
  r.ts = m.ts;
  if (m.has_rpm)
    r.rpm10 = static_cast<int>(m.rpm10);
  // A code outside the table falls back to entry 0, which keeps a block with an unexpected value
  // from indexing past the array.
  r.quality =
      kQualities[m.quality >= 0 && m.quality < kQualityCount ? m.quality : 0];
  r.eligible = m.eligible;
  r.running = m.running;
  r.result1 = m.result1;
  r.total = m.total;
  r.state = static_cast<int>(m.state);
  r.faults = static_cast<std::uint32_t>(m.faults);
  r.preset1 = m.preset1;
  r.operator_id = static_cast<int>(m.operator_id);
  return r;
}

// Gateway, node, kind, binding and ring_gen are left out: the first three follow from the block's
// key and the last two are kept once per panel. event_record puts them back.
blocks::Event stored_event(const EventRecord &e) {
  blocks::Event s;
  s.ts = e.ts;
  s.seq = e.seq;
  s.key = e.key;
  s.onset = e.onset;
  s.blip = e.blip;
  s.recorder = e.recorder;
  s.session = e.session;
  s.worker_id = e.worker_id;
  s.start_ms = e.start_ms;
  s.end_ms = e.end_ms;
  s.counter_before = e.counter_before;
  s.set_value = e.set_value;
  s.pct = e.pct;
  return s;
}

// Puts an item into a block kept in order of `key`; an item with the same key
// replaces the stored one. Items nearly always arrive in order, so the search
// starts at the end.
template <class Item, class Key>
void place_in_order(std::vector<Item> &items, Item item, Key key) {
  // Walks back to the first item whose key is not below the new one. With keys 10, 20, 30, a new
  // 25 stops at 30 and goes in before it, a new 20 stops at 20 and replaces it, and a new 40 is
  // appended at once. The binary searches in the reads depend on this order.
  auto at = items.end();
  while (at != items.begin() && key(*(at - 1)) >= key(item))
    --at;
  if (at != items.end() && key(*at) == key(item))
    *at = std::move(item);
  else
    items.insert(at, std::move(item));
}

auto g_minute_key = [](const blocks::Minute &m) { return m.ts; };
// Several events may share a millisecond, so seq breaks the tie. Adding an event again with the
// same ts and seq replaces it and leaves no double.
auto g_event_key = [](const blocks::Event &e) {
  return std::pair(e.ts, e.seq);
};

} // namespace

HistoryDb::HistoryDb(const std::string &path) {
  // NOMUTEX turns off SQLite's own locking of the connection, so each use of db_ and its
  // statements must happen under mutex_.
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                          SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle that holds the message and has to be closed, so the
    // text is copied before the close. Closing a null handle does nothing.
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("The history file " + path +
                             " could not be opened: " + why + ".");
  }
  // Waits up to 5 seconds for a lock held by another connection before a call fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  // Under WAL this skips the sync at each commit: a power cut may lose the latest commits but
  // leaves the file consistent.
  exec("PRAGMA synchronous=NORMAL");
  // Back-fills write weeks of blocks in one transaction: keep the tree pages in
  // memory.
  exec("PRAGMA cache_size=-65536");
  exec("CREATE TABLE IF NOT EXISTS sim_meta(key TEXT PRIMARY KEY, value TEXT "
       "NOT NULL)");
  exec("CREATE TABLE IF NOT EXISTS sim_panels(id INTEGER PRIMARY KEY, gateway "
       "TEXT NOT NULL, node TEXT NOT NULL,"
       " binding TEXT NOT NULL DEFAULT '', ring_gen TEXT NOT NULL DEFAULT '', "
       "UNIQUE(gateway, node))");
  // Tables of the earlier unpacked forms: the course they held is written again
  // from the stored origin, because the packed tables start empty.
  exec("DROP TABLE IF EXISTS sim_minutes");
  exec("DROP TABLE IF EXISTS sim_events");
  // Without a rowid the rows lie in key order, so the blocks of one panel sit together by hour and
  // a window read is one walk along the key.
  exec("CREATE TABLE IF NOT EXISTS sim_minute_blocks(panel INTEGER NOT NULL, "
       "hour INTEGER NOT NULL,"
       " rows BLOB NOT NULL, PRIMARY KEY(panel, hour)) WITHOUT ROWID");
  exec("CREATE TABLE IF NOT EXISTS sim_event_blocks(panel INTEGER NOT NULL, "
       "kind INTEGER NOT NULL,"
       " day INTEGER NOT NULL, events BLOB NOT NULL, PRIMARY KEY(panel, kind, "
       "day)) WITHOUT ROWID");
}

HistoryDb::~HistoryDb() {
  try {
    // Outside a transaction each block written here is committed by itself. If begin() was called
    // without commit(), the close below rolls the transaction back, and these blocks with it.
    std::lock_guard lock(mutex_);
    flush_all();
  } catch (const std::exception &) {
    // The blocks being filled are written again by the next run's replay.
  }
  // The statements go first, because sqlite3_close refuses to close a connection that still has
  // unfinalized ones.
  for (auto &[sql, s] : statements_)
    sqlite3_finalize(s);
  sqlite3_close(db_);
}

void HistoryDb::exec(const char *sql) const {
  char *err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is SQLite's allocation, so it is copied before being freed and the exception
    // carries its own text.
    const std::string why = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("The history store failed: " + why + ".");
  }
}

// Compiles each SQL text once and hands out the same statement afterwards. Callers hold a Reset
// while using it, and two uses of the same text must not overlap, since the inner one would rewind
// the outer one's rows.
sqlite3_stmt *HistoryDb::prepare(const char *sql) const {
  auto it = statements_.find(sql);
  if (it != statements_.end())
    return it->second;
  sqlite3_stmt *s = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("The history store failed: ") +
                             sqlite3_errmsg(db_) + ".");
  statements_.emplace(sql, s);
  return s;
}

// The mutex is held for this call only, not until commit(). Calls from other threads in between
// share the connection, so their writes join the transaction and their reads see its uncommitted
// rows. A second begin() before commit() throws.
void HistoryDb::begin() {
  std::lock_guard lock(mutex_);
  exec("BEGIN");
}

void HistoryDb::commit() {
  std::lock_guard lock(mutex_);
  // The open blocks are written before COMMIT so that they belong to this transaction. They stay
  // in memory, and a block that gains more rows later is written again whole.
  flush_all();
  exec("COMMIT");
}

// Hashes views, so a lookup needs no copies of the two names. The factor makes the order count:
// swapping gateway and node gives a different hash in general.
std::size_t HistoryDb::PanelHash::operator()(PanelView name) const {
  const std::hash<std::string_view> hash;
  return hash(name.first) * 31 + hash(name.second);
}

// Returns the cached entry, or loads the panel's row and its series ends on first use. An unknown
// panel gives null and is not cached, so reads never create panels and a panel added later is
// still found.
HistoryDb::Panels::value_type *
HistoryDb::find_entry(const std::string &gateway,
                      const std::string &node) const {
  if (auto it = panels_.find(PanelView(gateway, node)); it != panels_.end())
    return &*it;
  sqlite3_stmt *s = prepare("SELECT id, binding, ring_gen FROM sim_panels "
                            "WHERE gateway = ? AND node = ?");
  Reset r{s};
  sqlite3_bind_text(s, 1, gateway.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, node.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_ROW)
    return nullptr;
  auto &entry = *panels_.try_emplace(PanelName(gateway, node)).first;
  Panel &p = entry.second;
  p.id = sqlite3_column_int64(s, 0);
  p.binding = column_text(s, 1);
  p.ring_gen = column_text(s, 2);
  // Where each series ends in the file, so a block past the end is begun
  // without a read.
  sqlite3_stmt *m =
      prepare("SELECT MAX(hour) FROM sim_minute_blocks WHERE panel = ?");
  Reset rm{m};
  sqlite3_bind_int64(m, 1, p.id);
  // MAX over no rows still returns one row, holding NULL. Without the type test it would read as
  // hour 0 and the series would seem to have a stored block.
  if (sqlite3_step(m) == SQLITE_ROW && sqlite3_column_type(m, 0) != SQLITE_NULL)
    p.minutes.newest_stored = sqlite3_column_int64(m, 0);
  sqlite3_stmt *e = prepare("SELECT kind, MAX(day) FROM sim_event_blocks WHERE "
                            "panel = ? GROUP BY kind");
  Reset re{e};
  sqlite3_bind_int64(e, 1, p.id);
  // Grouping returns no row for a kind without blocks, so no NULL test is needed here. The range
  // test protects the array index.
  while (sqlite3_step(e) == SQLITE_ROW) {
    const int kind = sqlite3_column_int(e, 0);
    if (kind >= 0 && kind < kKinds)
      p.events[static_cast<std::size_t>(kind)].newest_stored =
          sqlite3_column_int64(e, 1);
  }
  return &entry;
}

HistoryDb::Panel *HistoryDb::find_panel(const std::string &gateway,
                                        const std::string &node) const {
  auto *entry = find_entry(gateway, node);
  return entry ? &entry->second : nullptr;
}

// The writing counterpart of find_panel: an unknown panel is inserted. Its cached entry needs only
// the new id, as it has no blocks yet and its binding columns default to empty.
HistoryDb::Panel &HistoryDb::panel(const std::string &gateway,
                                   const std::string &node) {
  if (Panel *p = find_panel(gateway, node))
    return *p;
  sqlite3_stmt *s =
      prepare("INSERT INTO sim_panels(gateway, node) VALUES(?, ?)");
  Reset r{s};
  sqlite3_bind_text(s, 1, gateway.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, node.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_DONE)
    throw std::runtime_error("The history store could not add a panel.");
  Panel &p = panels_[PanelName(gateway, node)];
  p.id = sqlite3_last_insert_rowid(db_);
  return p;
}

// Makes `hour` the open block, dropping the rows held before, so a dirty block must be written
// first. With 10:00 the newest stored, opening 11:00 starts empty without a query, while returning
// to 09:00 reads its rows back; otherwise the next write, which replaces the whole blob, would
// lose them.
void HistoryDb::load_minutes(Panel &p, std::int64_t hour) const {
  auto &b = p.minutes;
  b.start = hour;
  b.items.clear();
  b.dirty = false;
  if (b.newest_stored == kNone || hour > b.newest_stored)
    return;
  // A later run may add to an hour an earlier one began.
  sqlite3_stmt *s = prepare(
      "SELECT rows FROM sim_minute_blocks WHERE panel = ? AND hour = ?");
  Reset r{s};
  sqlite3_bind_int64(s, 1, p.id);
  sqlite3_bind_int64(s, 2, hour);
  if (sqlite3_step(s) == SQLITE_ROW)
    blocks::unpack_minutes(blob_of(s, 0), size_of(s, 0), hour, b.items);
}

// Works as load_minutes does, but each kind has its own open day, so switching one kind to another
// day leaves the others alone.
void HistoryDb::load_events(Panel &p, int kind, std::int64_t day) const {
  auto &b = p.events[static_cast<std::size_t>(kind)];
  b.start = day;
  b.items.clear();
  b.dirty = false;
  if (b.newest_stored == kNone || day > b.newest_stored)
    return;
  sqlite3_stmt *s = prepare("SELECT events FROM sim_event_blocks WHERE panel = "
                            "? AND kind = ? AND day = ?");
  Reset r{s};
  sqlite3_bind_int64(s, 1, p.id);
  sqlite3_bind_int(s, 2, kind);
  sqlite3_bind_int64(s, 3, day);
  if (sqlite3_step(s) == SQLITE_ROW)
    blocks::unpack_events(blob_of(s, 0), size_of(s, 0), day, b.items);
}

void HistoryDb::write_minutes(Panel &p) const {
  auto &b = p.minutes;
  // Declared before the Reset, so it is destroyed after it. SQLITE_STATIC below makes SQLite use
  // these bytes without copying them, and they must outlive the binding.
  const std::vector<unsigned char> bytes =
      blocks::pack_minutes(b.items, b.start);
  sqlite3_stmt *s = prepare("INSERT OR REPLACE INTO sim_minute_blocks(panel, "
                            "hour, rows) VALUES(?, ?, ?)");
  Reset r{s};
  sqlite3_bind_int64(s, 1, p.id);
  sqlite3_bind_int64(s, 2, b.start);
  sqlite3_bind_blob(s, 3, bytes.data(), static_cast<int>(bytes.size()),
                    SQLITE_STATIC);
  if (sqlite3_step(s) != SQLITE_DONE)
    throw std::runtime_error("The history store could not save minutes.");
  // Reached only after a successful write, so a block that failed to save stays dirty for a later
  // try. The rows are kept so that filling can go on.
  b.dirty = false;
  // The maximum matters when an older hour is reopened: writing 09:00 after 11:00 must leave the
  // end at 11:00, or a later load of 11:00 would skip its read.
  b.newest_stored =
      b.newest_stored == kNone ? b.start : std::max(b.newest_stored, b.start);
}

void HistoryDb::write_events(Panel &p, int kind) const {
  auto &b = p.events[static_cast<std::size_t>(kind)];
  // Must outlive the Reset below, as in write_minutes, because the blob is bound without a copy.
  const std::vector<unsigned char> bytes =
      blocks::pack_events(b.items, b.start);
  sqlite3_stmt *s = prepare("INSERT OR REPLACE INTO sim_event_blocks(panel, "
                            "kind, day, events) VALUES(?, ?, ?, ?)");
  Reset r{s};
  sqlite3_bind_int64(s, 1, p.id);
  sqlite3_bind_int(s, 2, kind);
  sqlite3_bind_int64(s, 3, b.start);
  sqlite3_bind_blob(s, 4, bytes.data(), static_cast<int>(bytes.size()),
                    SQLITE_STATIC);
  if (sqlite3_step(s) != SQLITE_DONE)
    throw std::runtime_error("The history store could not add an event.");
  b.dirty = false;
  b.newest_stored =
      b.newest_stored == kNone ? b.start : std::max(b.newest_stored, b.start);
}

// Const because reads call it too: it changes the file and the cached blocks' state, but not the
// history a caller sees.
void HistoryDb::flush_all() const {
  for (auto &[name, p] : panels_) {
    if (p.minutes.dirty)
      write_minutes(p);
    for (int k = 0; k < kKinds; ++k)
      if (p.events[static_cast<std::size_t>(k)].dirty)
        write_events(p, k);
  }
}

void HistoryDb::add_minute(const MinuteRow &row) {
  std::lock_guard lock(mutex_);
  Panel &p = panel(row.gateway, row.node);
  blocks::Minute m = stored_minute(row);
  const std::int64_t hour = floor_to(m.ts, kHourMs);
  // Rows for the open hour touch memory only. After 10:59, a row for 11:00 writes the 10:00 block
  // and opens the next one; a late row for 10:30 then swaps them back, at the cost of a write and
  // a read.
  if (p.minutes.start != hour) {
    if (p.minutes.dirty)
      write_minutes(p);
    load_minutes(p, hour);
  }
  place_in_order(p.minutes.items, std::move(m), g_minute_key);
  p.minutes.dirty = true;
}

std::vector<MinuteRow> HistoryDb::minutes(const std::string &gateway,
                                          const std::string &node,
                                          std::int64_t from_ms,
                                          std::int64_t to_ms,
                                          std::size_t limit) const {
  // The mutex is taken again in find and in the overload below, so it has to be recursive. Holding
  // it here makes the lookup and the read one step.
  std::lock_guard lock(mutex_);
  return minutes(find(gateway, node), from_ms, to_ms, limit);
}

// The handle points at the cached entry and spares repeated callers the name lookup, so that entry
// must stay in place while a handle is in use. An unknown panel gives an empty handle, which the
// reads answer with no rows.
HistoryDb::PanelHandle HistoryDb::find(const std::string &gateway,
                                       const std::string &node) const {
  std::lock_guard lock(mutex_);
  return PanelHandle(find_entry(gateway, node));
}

std::vector<MinuteRow> HistoryDb::minutes(PanelHandle panel,
                                          std::int64_t from_ms,
                                          std::int64_t to_ms,
                                          std::size_t limit) const {
  std::lock_guard lock(mutex_);
  std::vector<MinuteRow> out;
  if (!panel || to_ms < from_ms)
    return out;
  auto &[name, panel_entry] = entry_of(panel);
  const std::string &gateway = name.first, &node = name.second;
  Panel *p = &panel_entry;
  // Rows are in time order: the asked-for ones are found by a search, not by
  // reading the hour through (the orders engine asks for a minute or two of
  // every panel's hour each simulated minute).
  const auto take = [&](const std::vector<blocks::Minute> &rows) {
    auto m = std::lower_bound(
        rows.begin(), rows.end(), from_ms,
        [](const blocks::Minute &row, std::int64_t ts) { return row.ts < ts; });
    for (; m != rows.end() && m->ts <= to_ms && out.size() < limit; ++m)
      out.push_back(minute_row(*m, gateway, node));
  };
  // The newest minutes are read every simulated minute (the orders engine
  // follows every panel): they come from the hour being filled, which would
  // otherwise be packed and written for each read.
  if (holds_all_from(p->minutes, floor_to(from_ms, kHourMs))) {
    take(p->minutes.items);
    return out;
  }
  // The query sees only what is in the table, so this panel's unsaved rows are written first or
  // they would be missing from the answer.
  if (p->minutes.dirty)
    write_minutes(*p);
  sqlite3_stmt *s =
      prepare("SELECT hour, rows FROM sim_minute_blocks WHERE panel = ? AND "
              "hour >= ? AND hour <= ? ORDER BY hour");
  Reset r{s};
  sqlite3_bind_int64(s, 1, p->id);
  // Blocks are keyed by their first millisecond, so the lower bound is cut to the hour. For 10:40
  // to 11:05 this reads the 10:00 and 11:00 blocks; comparing with 10:40 itself would skip the
  // first. The upper bound needs no cut, since a block starting after to_ms holds nothing wanted.
  sqlite3_bind_int64(s, 2, floor_to(from_ms, kHourMs));
  sqlite3_bind_int64(s, 3, to_ms);
  std::vector<blocks::Minute> hour;
  while (out.size() < limit && sqlite3_step(s) == SQLITE_ROW) {
    hour.clear();
    blocks::unpack_minutes(blob_of(s, 1), size_of(s, 1),
                           sqlite3_column_int64(s, 0), hour);
    take(hour);
  }
  return out;
}

void HistoryDb::add_event(const EventRecord &e) {
  std::lock_guard lock(mutex_);
  Panel &p = panel(e.gateway, e.node);
  // The first recorder event that brings a binding sets it for the panel, and later ones leave it
  // as it is. It is not kept per event: event_record gives the panel's pair to every event read
  // back.
  if (e.recorder && p.binding.empty() && !e.binding.empty()) {
    sqlite3_stmt *u =
        prepare("UPDATE sim_panels SET binding = ?, ring_gen = ? WHERE id = ?");
    Reset r{u};
    sqlite3_bind_text(u, 1, e.binding.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(u, 2, e.ring_gen.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(u, 3, p.id);
    sqlite3_step(u);
    p.binding = e.binding;
    p.ring_gen = e.ring_gen;
  }
  // Serves both as array index and as stored key, so renumbering the kinds would detach the blocks
  // already in the file.
  const int kind = static_cast<int>(e.kind);
  auto &b = p.events[static_cast<std::size_t>(kind)];
  const std::int64_t day = floor_to(e.ts, kDayMs);
  if (b.start != day) {
    if (b.dirty)
      write_events(p, kind);
    load_events(p, kind, day);
  }
  place_in_order(b.items, stored_event(e), g_event_key);
  b.dirty = true;
}

EventRecord HistoryDb::event_record(const blocks::Event &s, Kind kind,
                                    const std::string &gateway,
                                    const std::string &node,
                                    const Panel &p) const {
  EventRecord e;
  e.gateway = gateway;
  e.node = node;
  e.kind = kind;
  e.ts = s.ts;
  e.seq = s.seq;
  e.key = s.key;
  e.onset = s.onset;
  e.blip = s.blip;
  e.session = static_cast<int>(s.session);
  e.worker_id = static_cast<int>(s.worker_id);
  e.recorder = s.recorder;
  e.start_ms = s.start_ms;
  e.end_ms = s.end_ms;
  e.counter_before = s.counter_before;
  e.set_value = s.set_value;
  e.pct = s.pct;
  e.binding = p.binding;
  e.ring_gen = p.ring_gen;
  return e;
}

std::vector<EventRecord>
HistoryDb::events(const std::string &gateway, const std::string &node,
                  Kind kind, std::int64_t from_ms, std::int64_t to_ms,
                  std::size_t limit,
                  const std::optional<Position> &after) const {
  std::lock_guard lock(mutex_);
  return events(find(gateway, node), kind, from_ms, to_ms, limit, after);
}

std::vector<EventRecord>
HistoryDb::events(PanelHandle panel, Kind kind, std::int64_t from_ms,
                  std::int64_t to_ms, std::size_t limit,
                  const std::optional<Position> &after) const {
  std::lock_guard lock(mutex_);
  std::vector<EventRecord> out;
  if (!panel || to_ms < from_ms)
    return out;
  auto &[name, panel_entry] = entry_of(panel);
  const std::string &gateway = name.first, &node = name.second;
  Panel *p = &panel_entry;
  const int k = static_cast<int>(kind);
  // Events are in (ts, seq) order: the first asked-for one is found by a
  // search.
  const auto take = [&](const std::vector<blocks::Event> &events) {
    auto e = std::lower_bound(
        events.begin(), events.end(), from_ms,
        [](const blocks::Event &x, std::int64_t ts) { return x.ts < ts; });
    // Continues a listing after the last event already returned. With (100,1), (100,2) and (200,1)
    // stored, from_ms 100 and after (100,1), the result starts at (100,2); searching by ts alone
    // would repeat or skip events of the same millisecond. A position before from_ms changes
    // nothing.
    if (after)
      e = std::upper_bound(e, events.end(), std::pair(after->ts, after->seq),
                           [](const std::pair<std::int64_t, std::int64_t> &at,
                              const blocks::Event &x) {
                             return at < g_event_key(x);
                           });
    for (; e != events.end() && e->ts <= to_ms && out.size() < limit; ++e)
      out.push_back(event_record(*e, kind, gateway, node, *p));
  };
  const auto &open = p->events[static_cast<std::size_t>(k)];
  if (holds_all_from(open, floor_to(from_ms, kDayMs))) {
    take(open.items);
    return out;
  }
  // As with minutes, unsaved events must reach the table before it is queried. Only this kind's
  // block is written.
  if (open.dirty)
    write_events(*p, k);
  sqlite3_stmt *s =
      prepare("SELECT day, events FROM sim_event_blocks WHERE panel = ? AND "
              "kind = ? AND day >= ? AND day <= ? ORDER BY day");
  Reset r{s};
  sqlite3_bind_int64(s, 1, p->id);
  sqlite3_bind_int(s, 2, k);
  sqlite3_bind_int64(s, 3, floor_to(from_ms, kDayMs));
  sqlite3_bind_int64(s, 4, to_ms);
  std::vector<blocks::Event> day;
  while (out.size() < limit && sqlite3_step(s) == SQLITE_ROW) {
    day.clear();
    blocks::unpack_events(blob_of(s, 1), size_of(s, 1),
                          sqlite3_column_int64(s, 0), day);
    take(day);
  }
  return out;
}

std::optional<EventRecord>
HistoryDb::last_event_before(const std::string &gateway,
                             const std::string &node, Kind kind,
                             std::int64_t ts) const {
  std::lock_guard lock(mutex_);
  Panel *p = find_panel(gateway, node);
  if (!p)
    return std::nullopt;
  const int k = static_cast<int>(kind);
  // This lookup reads from the table alone, so the open block is written first.
  if (p->events[static_cast<std::size_t>(k)].dirty)
    write_events(*p, k);
  sqlite3_stmt *s =
      prepare("SELECT day, events FROM sim_event_blocks WHERE panel = ? AND "
              "kind = ? AND day <= ? ORDER BY day DESC");
  Reset r{s};
  sqlite3_bind_int64(s, 1, p->id);
  sqlite3_bind_int(s, 2, k);
  sqlite3_bind_int64(s, 3, ts);
  std::vector<blocks::Event> day;
  // Goes from the newest day back and stops at the first match, usually after one block. The day
  // of ts may hold only later events: for 09:00 on a day whose one event is at 12:00, the search
  // moves on to the previous stored day. An event exactly at ts counts.
  while (sqlite3_step(s) == SQLITE_ROW) {
    day.clear();
    blocks::unpack_events(blob_of(s, 1), size_of(s, 1),
                          sqlite3_column_int64(s, 0), day);
    for (auto it = day.rbegin(); it != day.rend(); ++it)
      if (it->ts <= ts)
        return event_record(*it, kind, gateway, node, *p);
  }
  return std::nullopt;
}

// A missing key gives nullopt, which stays distinct from a stored empty value.
std::optional<std::string> HistoryDb::meta(const std::string &key) const {
  std::lock_guard lock(mutex_);
  sqlite3_stmt *s = prepare("SELECT value FROM sim_meta WHERE key = ?");
  Reset r{s};
  sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_ROW)
    return std::nullopt;
  return column_text(s, 0);
}

// Replaces an earlier value of the key. Inside begin() and commit() the change becomes lasting
// only with the commit.
void HistoryDb::set_meta(const std::string &key, const std::string &value) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt *s =
      prepare("INSERT OR REPLACE INTO sim_meta(key, value) VALUES(?, ?)");
  Reset r{s};
  sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, value.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_DONE)
    throw std::runtime_error("The history store could not save a setting.");
}

std::int64_t HistoryDb::latest_minute() const {
  std::lock_guard lock(mutex_);
  // The open blocks may hold the newest minutes, and the query below sees only the table.
  flush_all();
  // The newest block of each panel, found through the key rather than a scan of
  // them all.
  sqlite3_stmt *s =
      prepare("SELECT b.hour, b.rows FROM sim_panels p JOIN sim_minute_blocks "
              "b ON b.panel = p.id AND b.hour ="
              " (SELECT MAX(hour) FROM sim_minute_blocks WHERE panel = p.id)");
  Reset r{s};
  std::int64_t latest = 0;
  std::vector<blocks::Minute> rows;
  while (sqlite3_step(s) == SQLITE_ROW) {
    rows.clear();
    blocks::unpack_minutes(blob_of(s, 1), size_of(s, 1),
                           sqlite3_column_int64(s, 0), rows);
    // Rows in a block are in time order, so the last one is its newest. One block per panel is
    // unpacked, and the maximum is taken because panels may end at different times.
    if (!rows.empty())
      latest = std::max(latest, rows.back().ts);
  }
  return latest;
}

} // namespace lc::sim
