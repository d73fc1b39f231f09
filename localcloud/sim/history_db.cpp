#include "history_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "civil_time.h"

namespace lc::sim {
namespace {

constexpr const char* kQualities[] = {"measured", "signal_only", "unavailable", "unsupported", "invalid"};
constexpr std::size_t kRowBytes = 24;

int qualityCode(const std::string& q) {
  for (int i = 0; i < 5; ++i)
    if (q == kQualities[i]) return i;
  return 0;
}

std::string columnText(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// Resets a cached statement when a read or write leaves its scope.
struct Reset {
  sqlite3_stmt* s;
  ~Reset() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

void put(unsigned char* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint64_t get(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// One packed minute: minute of the hour, flags, quality, state, rpm x 10, fault word,
// set value, operator, roll counter, total counter.
void packRow(const MinuteRow& r, unsigned char* p) {
  const int flags = (r.rpm10 ? 1 : 0) | (r.eligible ? 2 : 0) | (r.running ? 4 : 0);
  p[0] = static_cast<unsigned char>((r.ts - floorTo(r.ts, kHourMs)) / kMinuteMs);
  p[1] = static_cast<unsigned char>(flags);
  p[2] = static_cast<unsigned char>(qualityCode(r.quality));
  p[3] = static_cast<unsigned char>(r.state);
  put(p + 4, static_cast<std::uint64_t>(r.rpm10.value_or(0)), 2);
  put(p + 6, r.faults, 2);
  put(p + 8, static_cast<std::uint64_t>(r.preset1), 2);
  put(p + 10, static_cast<std::uint64_t>(r.operatorId), 2);
  put(p + 12, static_cast<std::uint64_t>(r.result1), 4);
  put(p + 16, static_cast<std::uint64_t>(r.total), 8);
}

MinuteRow unpackRow(const unsigned char* p, std::int64_t hour) {
  MinuteRow r;
  r.ts = hour + p[0] * kMinuteMs;
  if (p[1] & 1) r.rpm10 = static_cast<int>(get(p + 4, 2));
  r.eligible = p[1] & 2;
  r.running = p[1] & 4;
  r.quality = kQualities[p[2] < 5 ? p[2] : 0];
  r.state = p[3];
  r.faults = static_cast<std::uint32_t>(get(p + 6, 2));
  r.preset1 = static_cast<std::int64_t>(get(p + 8, 2));
  r.operatorId = static_cast<int>(get(p + 10, 2));
  r.result1 = static_cast<std::int64_t>(get(p + 12, 4));
  r.total = static_cast<std::int64_t>(get(p + 16, 8));
  return r;
}

}  // namespace

HistoryDb::HistoryDb(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("The history file " + path + " could not be opened: " + why + ".");
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  // Back-fills write weeks of minutes in one transaction: keep the tree pages in memory.
  exec("PRAGMA cache_size=-131072");
  exec("CREATE TABLE IF NOT EXISTS sim_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  exec("CREATE TABLE IF NOT EXISTS sim_panels(id INTEGER PRIMARY KEY, gateway TEXT NOT NULL, node TEXT NOT NULL,"
       " binding TEXT NOT NULL DEFAULT '', ring_gen TEXT NOT NULL DEFAULT '', UNIQUE(gateway, node))");
  exec("CREATE TABLE IF NOT EXISTS sim_minutes(panel INTEGER NOT NULL, hour INTEGER NOT NULL, rows BLOB NOT NULL,"
       " PRIMARY KEY(panel, hour)) WITHOUT ROWID");
  exec("CREATE TABLE IF NOT EXISTS sim_events(panel INTEGER NOT NULL, kind INTEGER NOT NULL, ts INTEGER NOT NULL,"
       " seq INTEGER NOT NULL, key TEXT NOT NULL, onset INTEGER NOT NULL, blip INTEGER NOT NULL,"
       " session INTEGER NOT NULL, worker INTEGER NOT NULL, recorder INTEGER NOT NULL, start_ms INTEGER NOT NULL,"
       " end_ms INTEGER NOT NULL, counter_before INTEGER NOT NULL, set_value INTEGER NOT NULL, pct REAL NOT NULL,"
       " PRIMARY KEY(panel, kind, ts, seq)) WITHOUT ROWID");
}

HistoryDb::~HistoryDb() {
  try {
    std::lock_guard lock(mutex_);
    flushBlocks();
  } catch (const std::exception&) {
    // The hour being filled is written again by the next run's replay.
  }
  for (auto& [sql, s] : statements_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

void HistoryDb::exec(const char* sql) const {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string why = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("The history store failed: " + why + ".");
  }
}

sqlite3_stmt* HistoryDb::prepare(const char* sql) const {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("The history store failed: ") + sqlite3_errmsg(db_) + ".");
  statements_.emplace(sql, s);
  return s;
}

void HistoryDb::begin() {
  std::lock_guard lock(mutex_);
  exec("BEGIN");
}

void HistoryDb::commit() {
  std::lock_guard lock(mutex_);
  flushBlocks();
  exec("COMMIT");
}

const HistoryDb::Panel* HistoryDb::findPanel(const std::string& gateway, const std::string& node) const {
  const std::string key = gateway + '\n' + node;
  if (auto it = panels_.find(key); it != panels_.end()) return &it->second;
  sqlite3_stmt* s = prepare("SELECT id, binding, ring_gen FROM sim_panels WHERE gateway = ? AND node = ?");
  Reset r{s};
  sqlite3_bind_text(s, 1, gateway.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, node.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_ROW) return nullptr;
  Panel p{sqlite3_column_int64(s, 0), columnText(s, 1), columnText(s, 2)};
  return &(panels_[key] = p);
}

HistoryDb::Panel& HistoryDb::panel(const std::string& gateway, const std::string& node) {
  if (const Panel* p = findPanel(gateway, node)) return const_cast<Panel&>(*p);
  sqlite3_stmt* s = prepare("INSERT INTO sim_panels(gateway, node) VALUES(?, ?)");
  {
    Reset r{s};
    sqlite3_bind_text(s, 1, gateway.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, node.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error("The history store could not add a panel.");
  }
  return const_cast<Panel&>(*findPanel(gateway, node));
}

std::vector<unsigned char> HistoryDb::readBlock(std::int64_t panel, std::int64_t hour) const {
  sqlite3_stmt* s = prepare("SELECT rows FROM sim_minutes WHERE panel = ? AND hour = ?");
  Reset r{s};
  sqlite3_bind_int64(s, 1, panel);
  sqlite3_bind_int64(s, 2, hour);
  if (sqlite3_step(s) != SQLITE_ROW) return {};
  const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, 0));
  return std::vector<unsigned char>(p, p + sqlite3_column_bytes(s, 0));
}

void HistoryDb::writeBlock(std::int64_t panel, const OpenBlock& b) const {
  sqlite3_stmt* s = prepare("INSERT OR REPLACE INTO sim_minutes(panel, hour, rows) VALUES(?, ?, ?)");
  Reset r{s};
  sqlite3_bind_int64(s, 1, panel);
  sqlite3_bind_int64(s, 2, b.hour);
  sqlite3_bind_blob(s, 3, b.bytes.data(), static_cast<int>(b.bytes.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error("The history store could not save minutes.");
}

void HistoryDb::flushBlocks() const {
  for (auto& [panel, b] : open_)
    if (b.dirty) {
      writeBlock(panel, b);
      b.dirty = false;
    }
}

void HistoryDb::addMinute(const MinuteRow& row) {
  std::lock_guard lock(mutex_);
  const std::int64_t id = panel(row.gateway, row.node).id;
  const std::int64_t hour = floorTo(row.ts, kHourMs);
  OpenBlock& b = open_[id];
  if (b.hour != hour) {
    if (b.dirty) writeBlock(id, b);
    b.hour = hour;
    b.bytes = readBlock(id, hour);  // a later run may add to an hour an earlier one began
    b.dirty = false;
  }
  unsigned char packed[kRowBytes];
  packRow(row, packed);
  // Rows arrive in time order; a repeated minute replaces the stored one.
  const std::size_t n = b.bytes.size() / kRowBytes;
  std::size_t at = n;
  while (at > 0 && b.bytes[(at - 1) * kRowBytes] >= packed[0]) --at;
  if (at < n && b.bytes[at * kRowBytes] == packed[0]) {
    std::memcpy(&b.bytes[at * kRowBytes], packed, kRowBytes);
  } else {
    b.bytes.insert(b.bytes.begin() + static_cast<std::ptrdiff_t>(at * kRowBytes), packed, packed + kRowBytes);
  }
  b.dirty = true;
}

std::vector<MinuteRow> HistoryDb::minutes(const std::string& gateway, const std::string& node, std::int64_t fromMs,
                                          std::int64_t toMs, std::size_t limit) const {
  std::lock_guard lock(mutex_);
  std::vector<MinuteRow> out;
  const Panel* p = findPanel(gateway, node);
  if (!p || toMs < fromMs) return out;
  if (auto it = open_.find(p->id); it != open_.end() && it->second.dirty) {
    writeBlock(p->id, it->second);
    it->second.dirty = false;
  }
  sqlite3_stmt* s = prepare("SELECT hour, rows FROM sim_minutes WHERE panel = ? AND hour >= ? AND hour <= ? ORDER BY hour");
  Reset r{s};
  sqlite3_bind_int64(s, 1, p->id);
  sqlite3_bind_int64(s, 2, floorTo(fromMs, kHourMs));
  sqlite3_bind_int64(s, 3, toMs);
  while (out.size() < limit && sqlite3_step(s) == SQLITE_ROW) {
    const std::int64_t hour = sqlite3_column_int64(s, 0);
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(s, 1));
    const std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(s, 1)) / kRowBytes;
    for (std::size_t i = 0; i < n && out.size() < limit; ++i) {
      MinuteRow m = unpackRow(bytes + i * kRowBytes, hour);
      if (m.ts < fromMs || m.ts > toMs) continue;
      m.gateway = gateway;
      m.node = node;
      out.push_back(std::move(m));
    }
  }
  return out;
}

void HistoryDb::addEvent(const EventRecord& e) {
  std::lock_guard lock(mutex_);
  Panel& p = panel(e.gateway, e.node);
  if (e.recorder && p.binding.empty() && !e.binding.empty()) {
    sqlite3_stmt* u = prepare("UPDATE sim_panels SET binding = ?, ring_gen = ? WHERE id = ?");
    Reset r{u};
    sqlite3_bind_text(u, 1, e.binding.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(u, 2, e.ringGen.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(u, 3, p.id);
    sqlite3_step(u);
    p.binding = e.binding;
    p.ringGen = e.ringGen;
  }
  sqlite3_stmt* s = prepare(
      "INSERT OR REPLACE INTO sim_events(panel, kind, ts, seq, key, onset, blip, session, worker, recorder, start_ms,"
      " end_ms, counter_before, set_value, pct) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  Reset r{s};
  sqlite3_bind_int64(s, 1, p.id);
  sqlite3_bind_int(s, 2, static_cast<int>(e.kind));
  sqlite3_bind_int64(s, 3, e.ts);
  sqlite3_bind_int64(s, 4, e.seq);
  sqlite3_bind_text(s, 5, e.key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 6, e.onset);
  sqlite3_bind_int(s, 7, e.blip);
  sqlite3_bind_int(s, 8, e.session);
  sqlite3_bind_int(s, 9, e.workerId);
  sqlite3_bind_int(s, 10, e.recorder);
  sqlite3_bind_int64(s, 11, e.startMs);
  sqlite3_bind_int64(s, 12, e.endMs);
  sqlite3_bind_int64(s, 13, e.counterBefore);
  sqlite3_bind_int64(s, 14, e.setValue);
  sqlite3_bind_double(s, 15, e.pct);
  if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error("The history store could not add an event.");
}

EventRecord HistoryDb::readEvent(sqlite3_stmt* s, const std::string& gateway, const std::string& node,
                                 const Panel& p) const {
  EventRecord e;
  e.gateway = gateway;
  e.node = node;
  e.kind = static_cast<EventRecord::Kind>(sqlite3_column_int(s, 0));
  e.ts = sqlite3_column_int64(s, 1);
  e.seq = sqlite3_column_int64(s, 2);
  e.key = columnText(s, 3);
  e.onset = sqlite3_column_int(s, 4) != 0;
  e.blip = sqlite3_column_int(s, 5) != 0;
  e.session = sqlite3_column_int(s, 6);
  e.workerId = sqlite3_column_int(s, 7);
  e.recorder = sqlite3_column_int(s, 8) != 0;
  e.startMs = sqlite3_column_int64(s, 9);
  e.endMs = sqlite3_column_int64(s, 10);
  e.counterBefore = sqlite3_column_int64(s, 11);
  e.setValue = sqlite3_column_int64(s, 12);
  e.pct = sqlite3_column_double(s, 13);
  e.binding = p.binding;
  e.ringGen = p.ringGen;
  return e;
}

std::vector<EventRecord> HistoryDb::events(const std::string& gateway, const std::string& node, Kind kind,
                                           std::int64_t fromMs, std::int64_t toMs, std::size_t limit,
                                           const std::optional<Position>& after) const {
  std::lock_guard lock(mutex_);
  std::vector<EventRecord> out;
  const Panel* p = findPanel(gateway, node);
  if (!p) return out;
  sqlite3_stmt* s = prepare(
      "SELECT kind, ts, seq, key, onset, blip, session, worker, recorder, start_ms, end_ms, counter_before, set_value,"
      " pct FROM sim_events WHERE panel = ? AND kind = ? AND ts >= ? AND ts <= ? AND (ts > ? OR (ts = ? AND seq > ?))"
      " ORDER BY ts, seq LIMIT ?");
  Reset r{s};
  const std::int64_t afterTs = after ? after->ts : std::numeric_limits<std::int64_t>::min();
  sqlite3_bind_int64(s, 1, p->id);
  sqlite3_bind_int(s, 2, static_cast<int>(kind));
  sqlite3_bind_int64(s, 3, fromMs);
  sqlite3_bind_int64(s, 4, toMs);
  sqlite3_bind_int64(s, 5, afterTs);
  sqlite3_bind_int64(s, 6, afterTs);
  sqlite3_bind_int64(s, 7, after ? after->seq : std::numeric_limits<std::int64_t>::min());
  sqlite3_bind_int64(s, 8, static_cast<std::int64_t>(std::min<std::size_t>(limit, std::numeric_limits<int>::max())));
  while (sqlite3_step(s) == SQLITE_ROW) out.push_back(readEvent(s, gateway, node, *p));
  return out;
}

std::optional<EventRecord> HistoryDb::lastEventBefore(const std::string& gateway, const std::string& node, Kind kind,
                                                      std::int64_t ts) const {
  std::lock_guard lock(mutex_);
  const Panel* p = findPanel(gateway, node);
  if (!p) return std::nullopt;
  sqlite3_stmt* s = prepare(
      "SELECT kind, ts, seq, key, onset, blip, session, worker, recorder, start_ms, end_ms, counter_before, set_value,"
      " pct FROM sim_events WHERE panel = ? AND kind = ? AND ts <= ? ORDER BY ts DESC, seq DESC LIMIT 1");
  Reset r{s};
  sqlite3_bind_int64(s, 1, p->id);
  sqlite3_bind_int(s, 2, static_cast<int>(kind));
  sqlite3_bind_int64(s, 3, ts);
  if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
  return readEvent(s, gateway, node, *p);
}

std::optional<std::string> HistoryDb::meta(const std::string& key) const {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* s = prepare("SELECT value FROM sim_meta WHERE key = ?");
  Reset r{s};
  sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
  return columnText(s, 0);
}

void HistoryDb::setMeta(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* s = prepare("INSERT OR REPLACE INTO sim_meta(key, value) VALUES(?, ?)");
  Reset r{s};
  sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, value.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error("The history store could not save a setting.");
}

std::int64_t HistoryDb::latestMinute() const {
  std::lock_guard lock(mutex_);
  flushBlocks();
  sqlite3_stmt* s = prepare("SELECT hour, rows FROM sim_minutes ORDER BY hour DESC LIMIT 1");
  Reset r{s};
  if (sqlite3_step(s) != SQLITE_ROW) return 0;
  const std::int64_t hour = sqlite3_column_int64(s, 0);
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(s, 1));
  const int n = sqlite3_column_bytes(s, 1) / static_cast<int>(kRowBytes);
  std::int64_t latest = 0;
  for (int i = 0; i < n; ++i) latest = std::max(latest, hour + bytes[i * kRowBytes] * kMinuteMs);
  return latest;
}

}  // namespace lc::sim
