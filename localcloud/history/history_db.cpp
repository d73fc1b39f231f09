/*
 * Turns single minute rows and events into packed blocks in SQLite and reads them back by time
 * window. A row goes to its panel's open block in memory, which is written when a row of another
 * hour or day arrives, at commit, on destruction, or when a read needs the file. A window read is
 * answered from the open block when that covers it, otherwise from the file. Panel entries are
 * loaded once and shared by writers and readers under one recursive mutex. Meta values and daily
 * totals bypass the blocks and go straight to their tables.
 */
#include "history/history_db.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "common/civil_time.hpp"

namespace lc::history {
namespace {

// The position in this list is the number stored in the blocks, so the order must stay as it is; a
// new quality goes at the end, with kQualityCount raised to match. For example, signal_only is
// stored as 1.
constexpr const char *kQualities[] = {"measured", "signal_only", "unavailable",
                                      "unsupported", "invalid"};
constexpr int kQualityCount = 5;

int quality_code(const std::string &q) {
  for (int i = 0; i < kQualityCount; ++i)
    if (q == kQualities[i])
      return i;
  return 0;
}

// Resets a cached statement when a read or write leaves its scope, so that
// it holds no read snapshot.
struct Reset {
  store::Statement &s;
  // Runs on an early return or an exception too, so the next user of the cached statement finds it
  // reset.
  ~Reset() { s.reset(); }
};

// The tables' form, kept in the file's user_version.
constexpr int kSchemaVersion = 2;
// Version 1. A file from before the version was kept reads 0: with
// sim_minute_blocks present it holds these tables already and is taken as
// version 1; without, it is new or holds the unpacked tables of before, whose
// course is written again from the stored origin, because the packed tables
// start empty (sim_meta and sim_panels keep their form).
constexpr const char *kSchema = R"sql(
DROP TABLE IF EXISTS sim_minutes;
DROP TABLE IF EXISTS sim_events;
CREATE TABLE IF NOT EXISTS sim_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sim_panels(id INTEGER PRIMARY KEY,
  gateway TEXT NOT NULL, node TEXT NOT NULL,
  binding TEXT NOT NULL DEFAULT '', ring_gen TEXT NOT NULL DEFAULT '',
  UNIQUE(gateway, node));
CREATE TABLE sim_minute_blocks(panel INTEGER NOT NULL, hour INTEGER NOT NULL,
  rows BLOB NOT NULL, PRIMARY KEY(panel, hour)) WITHOUT ROWID;
CREATE TABLE sim_event_blocks(panel INTEGER NOT NULL, kind INTEGER NOT NULL,
  day INTEGER NOT NULL, events BLOB NOT NULL,
  PRIMARY KEY(panel, kind, day)) WITHOUT ROWID;
)sql";
// Version 2 adds the machines' daily totals; a version 1 file gets them
// empty, and the next replay of its course fills them.
constexpr const char *kDaysSchema = R"sql(
CREATE TABLE IF NOT EXISTS sim_machine_days(gateway TEXT NOT NULL,
  node TEXT NOT NULL, day INTEGER NOT NULL, power_on INTEGER NOT NULL,
  run INTEGER NOT NULL, rolls INTEGER NOT NULL, workers TEXT NOT NULL,
  PRIMARY KEY(gateway, node, day)) WITHOUT ROWID;
)sql";

// The first column of the first row; none without rows.
std::optional<std::int64_t> first_value(store::Database &db, const char *sql) {
  auto st = db.prepare(sql);
  if (!st.step())
    return std::nullopt;
  return st.integer(0);
}

// SQLite reads user_version as 0 until it is set. A new file at 0 gets both schemas, a file at 0
// that holds blocks or one at 1 gets only the daily totals, 2 returns at once, and 3 or more
// throws before anything is changed.
void create_schema(store::Database &db, const std::string &path) {
  const std::int64_t found = first_value(db, "PRAGMA user_version").value_or(0);
  if (found == kSchemaVersion)
    return;
  if (found > kSchemaVersion)
    throw std::runtime_error("The history file " + path +
                             " was written by a newer local cloud.");
  // The tables and the new version number are committed together, so a failure on the way cannot
  // leave a file marked version 2 without its tables.
  store::Transaction tx(db);
  // The test is for the table and not the number, because a file that reads 0 may already hold
  // blocks. kSchema must not run on such a file: it creates the block tables without IF NOT EXISTS
  // and would fail.
  if (!first_value(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                       "name = 'sim_minute_blocks'"))
    db.exec(kSchema);
  db.exec(kDaysSchema);
  db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  tx.commit();
}

blocks::Minute stored_minute(const MinuteRow &r) {
  blocks::Minute m;
  // The time cut to its minute is the row's key: rows at 10:42:05 and 10:42:50 both become
  // 10:42:00, and the one added later replaces the other in place_in_order.
  m.ts = floor_to(r.ts, kMinuteMs);
  // A missing value and a real zero both store 0 in rpm10; has_rpm keeps them apart, and
  // minute_row leaves the field empty when it is false.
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

MinuteRow minute_row(const blocks::Minute &m, const std::string &gateway,
                     const std::string &node) {
  MinuteRow r;
  r.gateway = gateway;
  r.node = node;
  r.ts = m.ts;
  if (m.has_rpm)
    r.rpm10 = static_cast<int>(m.rpm10);
  // The code comes from stored bytes, so its range is checked before it indexes the list. A number
  // outside 0 to 4 reads as the first quality.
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

// Gateway, node, kind, binding and ring_gen are not copied into the packed event: the first three
// follow from the block's key, and the last two are kept once per panel in sim_panels.
// event_record puts them all back.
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
  // The walk stops where the left neighbour has a smaller key. With keys 10, 20, 30 an item 20
  // stops on the stored 20 and replaces it, an item 25 stops on 30 and is inserted before it, and
  // an item 40 stays at the end.
  auto at = items.end();
  while (at != items.begin() && key(*(at - 1)) >= key(item))
    --at;
  if (at != items.end() && key(*at) == key(item))
    *at = std::move(item);
  else
    items.insert(at, std::move(item));
}

auto g_minute_key = [](const blocks::Minute &m) { return m.ts; };
// Events may share a millisecond, so seq is part of the key; with ts alone the second would
// replace the first. The search for a position in events() relies on this same order.
auto g_event_key = [](const blocks::Event &e) {
  return std::pair(e.ts, e.seq);
};

} // namespace

// A negative cache_size counts KiB, so this allows 64 MiB of pages.
HistoryDb::HistoryDb(const std::string &path) : db_(path) {
  // Back-fills write weeks of blocks in one transaction: keep the tree pages in
  // memory.
  db_.exec("PRAGMA cache_size=-65536");
  create_schema(db_, path);
}

HistoryDb::~HistoryDb() {
  // An exception that left a destructor would end the program, so a failed last write is caught
  // here.
  try {
    std::lock_guard lock(mutex_);
    flush_all();
  } catch (const std::exception &) {
    // The blocks being filled are written again by the next run's replay.
  }
}

// SQLite refuses a BEGIN inside an open transaction, so each begin needs its commit before the
// next. The lock is held only for the statement: calls made in between, from whichever thread, use
// the same connection and so run inside this transaction.
void HistoryDb::begin() {
  std::lock_guard lock(mutex_);
  db_.exec("BEGIN");
}

void HistoryDb::commit() {
  std::lock_guard lock(mutex_);
  // Must come before COMMIT, so that blocks still in memory become part of the transaction. They
  // stay open afterwards, and later rows go on filling them.
  flush_all();
  db_.exec("COMMIT");
}

// The overload for owned names ends here too, so a pair of strings and a pair of views of the same
// text hash alike; otherwise a look-up by views would miss its entry. The factor 31 makes the
// order of the two names count.
std::size_t HistoryDb::PanelHash::operator()(PanelView name) const {
  const std::hash<std::string_view> hash;
  return hash(name.first) * 31 + hash(name.second);
}

// Looks in memory first, then in the file. A panel found in neither gives null and is not
// remembered, so the file is asked again at each call until panel() inserts it.
HistoryDb::Panels::value_type *
HistoryDb::find_entry(const std::string &gateway,
                      const std::string &node) const {
  if (auto it = panels_.find(PanelView(gateway, node)); it != panels_.end())
    return &*it;
  store::Statement &s =
      db_.cached("SELECT id, binding, ring_gen FROM sim_panels "
                 "WHERE gateway = ? AND node = ?");
  Reset r{s};
  s.bind(1, gateway);
  s.bind(2, node);
  if (!s.step())
    return nullptr;
  auto &entry = *panels_.try_emplace(PanelName(gateway, node)).first;
  Panel &p = entry.second;
  p.id = s.integer(0);
  p.binding = s.text(1);
  p.ring_gen = s.text(2);
  // Where each series ends in the file, so a block past the end is begun
  // without a read.
  store::Statement &m =
      db_.cached("SELECT MAX(hour) FROM sim_minute_blocks WHERE panel = ?");
  Reset rm{m};
  m.bind(1, p.id);
  // MAX over no rows still returns one row, holding NULL. The null check therefore is what leaves
  // newest_stored at kNone for a panel without minutes.
  if (m.step() && !m.is_null(0))
    p.minutes.newest_stored = m.integer(0);
  store::Statement &e =
      db_.cached("SELECT kind, MAX(day) FROM sim_event_blocks WHERE "
                 "panel = ? GROUP BY kind");
  Reset re{e};
  e.bind(1, p.id);
  while (e.step()) {
    // A kind without events has no group and so keeps kNone. A kind that does not fit the array is
    // passed over.
    const int kind = static_cast<int>(e.integer(0));
    if (kind >= 0 && kind < kKinds)
      p.events[static_cast<std::size_t>(kind)].newest_stored = e.integer(1);
  }
  return &entry;
}

HistoryDb::Panel *HistoryDb::find_panel(const std::string &gateway,
                                        const std::string &node) const {
  auto *entry = find_entry(gateway, node);
  return entry ? &entry->second : nullptr;
}

HistoryDb::Panel &HistoryDb::panel(const std::string &gateway,
                                   const std::string &node) {
  if (Panel *p = find_panel(gateway, node))
    return *p;
  // Reached only from the add methods; reads go through find_entry or find_panel and so never
  // create a panel. The new entry has newest_stored at kNone, so its first blocks are begun
  // without a query.
  store::Statement &s =
      db_.cached("INSERT INTO sim_panels(gateway, node) VALUES(?, ?)");
  Reset r{s};
  s.bind(1, gateway);
  s.bind(2, node);
  s.run();
  Panel &p = panels_[PanelName(gateway, node)];
  p.id = db_.last_insert_rowid();
  return p;
}

// Makes `hour` the open block and drops what was open, so a dirty block must be written before
// this call. If the newest stored hour is 10:00, opening 11:00 starts empty without a query, while
// 10:00 or an earlier hour is looked up in the file.
void HistoryDb::load_minutes(Panel &p, std::int64_t hour) const {
  auto &b = p.minutes;
  b.start = hour;
  b.items.clear();
  b.dirty = false;
  if (b.newest_stored == kNone || hour > b.newest_stored)
    return;
  // A later run may add to an hour an earlier one began.
  store::Statement &s = db_.cached(
      "SELECT rows FROM sim_minute_blocks WHERE panel = ? AND hour = ?");
  Reset r{s};
  s.bind(1, p.id);
  s.bind(2, hour);
  // An hour older than the newest may have no row, when the series has a gap; the block then
  // starts empty.
  if (s.step())
    blocks::unpack_minutes(s.blob(0), hour, b.items);
}

// Each kind has its own open day, so an event of one kind does not push out the block of another.
// As with the minutes, a dirty block must be written first.
void HistoryDb::load_events(Panel &p, int kind, std::int64_t day) const {
  auto &b = p.events[static_cast<std::size_t>(kind)];
  b.start = day;
  b.items.clear();
  b.dirty = false;
  if (b.newest_stored == kNone || day > b.newest_stored)
    return;
  store::Statement &s =
      db_.cached("SELECT events FROM sim_event_blocks WHERE panel = "
                 "? AND kind = ? AND day = ?");
  Reset r{s};
  s.bind(1, p.id);
  s.bind(2, kind);
  s.bind(3, day);
  if (s.step())
    blocks::unpack_events(s.blob(0), day, b.items);
}

// Replaces the whole stored block. Earlier rows of the hour survive because load_minutes read them
// in when the hour was opened. The items stay in memory, so the block can take more rows and be
// written again.
void HistoryDb::write_minutes(Panel &p) const {
  auto &b = p.minutes;
  const std::vector<unsigned char> bytes =
      blocks::pack_minutes(b.items, b.start);
  store::Statement &s =
      db_.cached("INSERT OR REPLACE INTO sim_minute_blocks(panel, "
                 "hour, rows) VALUES(?, ?, ?)");
  // Declared after `bytes`, so it is destroyed first and the statement is reset while the bound
  // bytes still exist.
  Reset r{s};
  s.bind(1, p.id);
  s.bind(2, b.start);
  s.bind_unowned(3, bytes);
  s.run();
  b.dirty = false;
  // A late row can reopen an older hour, so the larger value is kept. With b.start alone,
  // load_minutes and holds_all_from would overlook newer hours in the file.
  b.newest_stored =
      b.newest_stored == kNone ? b.start : std::max(b.newest_stored, b.start);
}

void HistoryDb::write_events(Panel &p, int kind) const {
  auto &b = p.events[static_cast<std::size_t>(kind)];
  const std::vector<unsigned char> bytes =
      blocks::pack_events(b.items, b.start);
  store::Statement &s =
      db_.cached("INSERT OR REPLACE INTO sim_event_blocks(panel, "
                 "kind, day, events) VALUES(?, ?, ?, ?)");
  Reset r{s};
  s.bind(1, p.id);
  s.bind(2, kind);
  s.bind(3, b.start);
  s.bind_unowned(4, bytes);
  s.run();
  b.dirty = false;
  b.newest_stored =
      b.newest_stored == kNone ? b.start : std::max(b.newest_stored, b.start);
}

// Blocks without changes are skipped, so a second call with no new rows in between writes nothing.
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
  // The start is kNone at first, so a panel's first row opens its hour through the same path. A
  // row at 11:00 after one at 10:59 writes the 10:00 block and opens 11:00; the write must come
  // first, because the load clears the items.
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
  // This overload keeps the lock while find and the other overload take it again, which is why the
  // mutex is recursive.
  std::lock_guard lock(mutex_);
  return minutes(find(gateway, node), from_ms, to_ms, limit);
}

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
    // The search relies on the order place_in_order keeps. `out` is shared by all blocks of the
    // read, so the limit counts rows of the whole window and not of one hour.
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
    // With 11:00 open and nothing newer stored, a window from 11:20 is answered here. One from
    // 10:50 needs the 10:00 block as well and goes on to the file.
    take(p->minutes.items);
    return out;
  }
  // The query sees only what is in the file, and the open block may lie inside the window, so its
  // changes are written first.
  if (p->minutes.dirty)
    write_minutes(*p);
  store::Statement &s =
      db_.cached("SELECT hour, rows FROM sim_minute_blocks WHERE panel = ? AND "
                 "hour >= ? AND hour <= ? ORDER BY hour");
  Reset r{s};
  s.bind(1, p->id);
  // The column holds block starts, so the lower bound is cut to the hour, or the block containing
  // from_ms would be missed. The upper bound needs no cut: a window to 11:20 takes the 11:00 block
  // and leaves out 12:00.
  s.bind(2, floor_to(from_ms, kHourMs));
  s.bind(3, to_ms);
  std::vector<blocks::Minute> hour;
  // The limit is tested before the step, so a full result unpacks no further block.
  while (out.size() < limit && s.step()) {
    hour.clear();
    blocks::unpack_minutes(s.blob(1), s.integer(0), hour);
    take(hour);
  }
  return out;
}

void HistoryDb::add_event(const EventRecord &e) {
  std::lock_guard lock(mutex_);
  Panel &p = panel(e.gateway, e.node);
  // The binding comes from the first recorder event that carries one; later events leave it
  // unchanged. The copy in memory is set only after the update has run, since a filled copy stops
  // any further update.
  if (e.recorder && p.binding.empty() && !e.binding.empty()) {
    store::Statement &u = db_.cached(
        "UPDATE sim_panels SET binding = ?, ring_gen = ? WHERE id = ?");
    Reset r{u};
    u.bind(1, e.binding);
    u.bind(2, e.ring_gen);
    u.bind(3, p.id);
    u.run();
    p.binding = e.binding;
    p.ring_gen = e.ring_gen;
  }
  // The number of the kind is both the array index and a stored key column, so renumbering the
  // kinds would make stored blocks read as another kind.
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
  // These are the panel's present values, so an event stored before the binding was known also
  // reads back with it.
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
    // Continues a read that stopped in the middle of a millisecond. After position (1000, 2), the
    // events (1000, 1), (1000, 2), (1000, 3) start again at (1000, 3). The search begins at `e`,
    // so a position before from_ms does not widen the window.
    if (after)
      e = std::upper_bound(
          e, events.end(), std::pair(after->ts, after->seq),
          [](const std::pair<std::int64_t, std::int64_t> &at,
             const blocks::Event &x) { return at < g_event_key(x); });
    for (; e != events.end() && e->ts <= to_ms && out.size() < limit; ++e)
      out.push_back(event_record(*e, kind, gateway, node, *p));
  };
  const auto &open = p->events[static_cast<std::size_t>(k)];
  if (holds_all_from(open, floor_to(from_ms, kDayMs))) {
    take(open.items);
    return out;
  }
  // Only the asked-for kind is written; the open days of the other kinds do not touch this query.
  if (open.dirty)
    write_events(*p, k);
  store::Statement &s =
      db_.cached("SELECT day, events FROM sim_event_blocks WHERE panel = ? AND "
                 "kind = ? AND day >= ? AND day <= ? ORDER BY day");
  Reset r{s};
  s.bind(1, p->id);
  s.bind(2, k);
  s.bind(3, floor_to(from_ms, kDayMs));
  s.bind(4, to_ms);
  std::vector<blocks::Event> day;
  while (out.size() < limit && s.step()) {
    day.clear();
    blocks::unpack_events(s.blob(1), s.integer(0), day);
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
  if (p->events[static_cast<std::size_t>(k)].dirty)
    write_events(*p, k);
  store::Statement &s =
      db_.cached("SELECT day, events FROM sim_event_blocks WHERE panel = ? AND "
                 "kind = ? AND day <= ? ORDER BY day DESC");
  Reset r{s};
  s.bind(1, p->id);
  s.bind(2, k);
  s.bind(3, ts);
  std::vector<blocks::Event> day;
  // Goes back day by day. The first block can hold only events later than `ts`: for 08:00 on a day
  // whose first event is at 09:00, the loop moves on to the previous stored day and returns its
  // last event.
  while (s.step()) {
    day.clear();
    blocks::unpack_events(s.blob(1), s.integer(0), day);
    for (auto it = day.rbegin(); it != day.rend(); ++it)
      if (it->ts <= ts)
        return event_record(*it, kind, gateway, node, *p);
  }
  return std::nullopt;
}

std::optional<std::string> HistoryDb::meta(const std::string &key) const {
  std::lock_guard lock(mutex_);
  store::Statement &s = db_.cached("SELECT value FROM sim_meta WHERE key = ?");
  Reset r{s};
  s.bind(1, key);
  if (!s.step())
    return std::nullopt;
  return s.text(0);
}

void HistoryDb::set_meta(const std::string &key, const std::string &value) {
  std::lock_guard lock(mutex_);
  store::Statement &s =
      db_.cached("INSERT OR REPLACE INTO sim_meta(key, value) VALUES(?, ?)");
  Reset r{s};
  s.bind(1, key);
  s.bind(2, value);
  s.run();
}

namespace {
// Workers as "id power_on run" triples separated by ";".
std::string workers_text(const std::vector<MachineDay::Worker> &workers) {
  std::string out;
  for (const auto &w : workers) {
    // A separator is written only between entries, so no workers give an empty text. Two workers
    // give, for example, "7 480 300;9 60 0".
    if (!out.empty())
      out += ';';
    out += std::to_string(w.id) + ' ' + std::to_string(w.power_on_minutes) +
           ' ' + std::to_string(w.run_minutes);
  }
  return out;
}

std::vector<MachineDay::Worker> workers_of(const std::string &text) {
  std::vector<MachineDay::Worker> out;
  std::istringstream in(text);
  std::string entry;
  while (std::getline(in, entry, ';')) {
    std::istringstream fields(entry);
    MachineDay::Worker w;
    // An entry that does not start with three numbers is left out and the rest are still read. An
    // empty text gives an empty list.
    if (fields >> w.id >> w.power_on_minutes >> w.run_minutes)
      out.push_back(w);
  }
  return out;
}
} // namespace

void HistoryDb::add_machine_day(const MachineDay &d) {
  std::lock_guard lock(mutex_);
  // Stored under gateway and node themselves and not a panel id, so a machine needs no sim_panels
  // row to have totals.
  store::Statement &s = db_.cached(
      "INSERT OR REPLACE INTO sim_machine_days(gateway, node, day, power_on, "
      "run, rolls, workers) VALUES(?, ?, ?, ?, ?, ?, ?)");
  Reset r{s};
  s.bind(1, d.gateway);
  s.bind(2, d.node);
  s.bind(3, d.day_ms);
  s.bind(4, d.power_on_minutes);
  s.bind(5, d.run_minutes);
  s.bind(6, d.completed_rolls);
  s.bind(7, workers_text(d.workers));
  s.run();
}

std::vector<MachineDay> HistoryDb::machine_days(const std::string &gateway,
                                                const std::string &node,
                                                std::int64_t from_ms,
                                                std::int64_t to_ms) const {
  // No block is flushed first, because daily totals are never held in memory. The end is exclusive
  // here, unlike in minutes() and events().
  std::lock_guard lock(mutex_);
  store::Statement &s = db_.cached(
      "SELECT day, power_on, run, rolls, workers FROM sim_machine_days WHERE "
      "gateway = ? AND node = ? AND day >= ? AND day < ? ORDER BY day");
  Reset r{s};
  s.bind(1, gateway);
  s.bind(2, node);
  s.bind(3, from_ms);
  s.bind(4, to_ms);
  std::vector<MachineDay> out;
  while (s.step()) {
    MachineDay d;
    d.gateway = gateway;
    d.node = node;
    d.day_ms = s.integer(0);
    d.power_on_minutes = s.integer(1);
    d.run_minutes = s.integer(2);
    d.completed_rolls = static_cast<int>(s.integer(3));
    d.workers = workers_of(s.text(4));
    out.push_back(std::move(d));
  }
  return out;
}

std::int64_t HistoryDb::latest_minute() const {
  std::lock_guard lock(mutex_);
  // The query reads the file alone, so without this the newest minutes, still in open blocks,
  // would not count.
  flush_all();
  // The newest block of each panel, found through the key rather than a scan of
  // them all.
  store::Statement &s = db_.cached(
      "SELECT b.hour, b.rows FROM sim_panels p JOIN sim_minute_blocks "
      "b ON b.panel = p.id AND b.hour ="
      " (SELECT MAX(hour) FROM sim_minute_blocks WHERE panel = p.id)");
  Reset r{s};
  std::int64_t latest = 0;
  std::vector<blocks::Minute> rows;
  while (s.step()) {
    rows.clear();
    blocks::unpack_minutes(s.blob(1), s.integer(0), rows);
    // Rows are packed in time order, so the last one is the newest of its panel, and the largest
    // over the panels is the result.
    if (!rows.empty())
      latest = std::max(latest, rows.back().ts);
  }
  return latest;
}

} // namespace lc::history
