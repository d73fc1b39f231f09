#include "history_db.h"

#include <sqlite3.h>

#include <stdexcept>

namespace lc::sim {
namespace {

constexpr const char* kQualities[] = {"measured", "signal_only", "unavailable", "unsupported", "invalid"};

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
  exec("CREATE TABLE IF NOT EXISTS sim_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  exec("CREATE TABLE IF NOT EXISTS sim_panels(id INTEGER PRIMARY KEY, gateway TEXT NOT NULL, node TEXT NOT NULL,"
       " UNIQUE(gateway, node))");
  exec("CREATE TABLE IF NOT EXISTS sim_minutes(panel INTEGER NOT NULL, ts INTEGER NOT NULL, rpm10 INTEGER,"
       " quality INTEGER NOT NULL, flags INTEGER NOT NULL, result1 INTEGER NOT NULL, total INTEGER NOT NULL,"
       " state INTEGER NOT NULL, faults INTEGER NOT NULL, preset1 INTEGER NOT NULL, operator INTEGER NOT NULL,"
       " PRIMARY KEY(panel, ts)) WITHOUT ROWID");
  exec("CREATE TABLE IF NOT EXISTS sim_events(panel INTEGER NOT NULL, collection TEXT NOT NULL, ts INTEGER NOT NULL,"
       " id TEXT NOT NULL, key TEXT NOT NULL, data TEXT NOT NULL, PRIMARY KEY(panel, collection, ts, id)) WITHOUT ROWID");
}

HistoryDb::~HistoryDb() {
  for (auto& [sql, s] : statements_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

void HistoryDb::exec(const char* sql) {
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
  exec("COMMIT");
}

std::optional<std::int64_t> HistoryDb::findPanel(const std::string& gateway, const std::string& node) const {
  const std::string key = gateway + '\n' + node;
  if (auto it = panels_.find(key); it != panels_.end()) return it->second;
  sqlite3_stmt* s = prepare("SELECT id FROM sim_panels WHERE gateway = ? AND node = ?");
  Reset r{s};
  sqlite3_bind_text(s, 1, gateway.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 2, node.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
  const std::int64_t id = sqlite3_column_int64(s, 0);
  panels_[key] = id;
  return id;
}

std::int64_t HistoryDb::panelId(const std::string& gateway, const std::string& node) {
  if (auto id = findPanel(gateway, node)) return *id;
  sqlite3_stmt* s = prepare("INSERT INTO sim_panels(gateway, node) VALUES(?, ?)");
  {
    Reset r{s};
    sqlite3_bind_text(s, 1, gateway.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, node.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error("The history store could not add a panel.");
  }
  return *findPanel(gateway, node);
}

void HistoryDb::addMinute(const MinuteRow& row) {
  std::lock_guard lock(mutex_);
  const std::int64_t panel = panelId(row.gateway, row.node);
  sqlite3_stmt* s = prepare(
      "INSERT OR REPLACE INTO sim_minutes(panel, ts, rpm10, quality, flags, result1, total, state, faults, preset1,"
      " operator) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
  Reset r{s};
  sqlite3_bind_int64(s, 1, panel);
  sqlite3_bind_int64(s, 2, row.ts);
  if (row.rpm10) sqlite3_bind_int(s, 3, *row.rpm10);
  sqlite3_bind_int(s, 4, qualityCode(row.quality));
  sqlite3_bind_int(s, 5, (row.eligible ? 1 : 0) | (row.running ? 2 : 0));
  sqlite3_bind_int64(s, 6, row.result1);
  sqlite3_bind_int64(s, 7, row.total);
  sqlite3_bind_int(s, 8, row.state);
  sqlite3_bind_int64(s, 9, row.faults);
  sqlite3_bind_int64(s, 10, row.preset1);
  sqlite3_bind_int(s, 11, row.operatorId);
  if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error("The history store could not add a minute.");
}

void HistoryDb::addEvent(const EventRecord& e) {
  std::lock_guard lock(mutex_);
  const std::int64_t panel = panelId(e.gateway, e.node);
  sqlite3_stmt* s =
      prepare("INSERT OR REPLACE INTO sim_events(panel, collection, ts, id, key, data) VALUES(?,?,?,?,?,?)");
  Reset r{s};
  const std::string data = e.data.dump();
  sqlite3_bind_int64(s, 1, panel);
  sqlite3_bind_text(s, 2, e.collection.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 3, e.ts);
  sqlite3_bind_text(s, 4, e.id.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 5, e.key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 6, data.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error("The history store could not add an event.");
}

std::vector<MinuteRow> HistoryDb::minutes(const std::string& gateway, const std::string& node, std::int64_t fromMs,
                                          std::int64_t toMs, std::size_t limit) const {
  std::lock_guard lock(mutex_);
  std::vector<MinuteRow> out;
  auto panel = findPanel(gateway, node);
  if (!panel) return out;
  sqlite3_stmt* s = prepare(
      "SELECT ts, rpm10, quality, flags, result1, total, state, faults, preset1, operator FROM sim_minutes"
      " WHERE panel = ? AND ts >= ? AND ts <= ? ORDER BY ts LIMIT ?");
  Reset r{s};
  sqlite3_bind_int64(s, 1, *panel);
  sqlite3_bind_int64(s, 2, fromMs);
  sqlite3_bind_int64(s, 3, toMs);
  sqlite3_bind_int64(s, 4, static_cast<std::int64_t>(limit));
  while (sqlite3_step(s) == SQLITE_ROW) {
    MinuteRow m;
    m.gateway = gateway;
    m.node = node;
    m.ts = sqlite3_column_int64(s, 0);
    if (sqlite3_column_type(s, 1) != SQLITE_NULL) m.rpm10 = sqlite3_column_int(s, 1);
    const int q = sqlite3_column_int(s, 2);
    m.quality = kQualities[q >= 0 && q < 5 ? q : 0];
    const int flags = sqlite3_column_int(s, 3);
    m.eligible = flags & 1;
    m.running = flags & 2;
    m.result1 = sqlite3_column_int64(s, 4);
    m.total = sqlite3_column_int64(s, 5);
    m.state = sqlite3_column_int(s, 6);
    m.faults = static_cast<std::uint32_t>(sqlite3_column_int64(s, 7));
    m.preset1 = sqlite3_column_int64(s, 8);
    m.operatorId = sqlite3_column_int(s, 9);
    out.push_back(std::move(m));
  }
  return out;
}

namespace {

EventRecord readEvent(sqlite3_stmt* s, const std::string& gateway, const std::string& node,
                      const std::string& collection) {
  EventRecord e;
  e.gateway = gateway;
  e.node = node;
  e.collection = collection;
  e.ts = sqlite3_column_int64(s, 0);
  e.id = columnText(s, 1);
  e.key = columnText(s, 2);
  e.data = nlohmann::json::parse(columnText(s, 3), nullptr, false);
  return e;
}

}  // namespace

std::vector<EventRecord> HistoryDb::events(const std::string& gateway, const std::string& node,
                                           const std::string& collection, std::int64_t fromMs, std::int64_t toMs,
                                           std::size_t limit, const std::optional<Position>& after) const {
  std::lock_guard lock(mutex_);
  std::vector<EventRecord> out;
  auto panel = findPanel(gateway, node);
  if (!panel) return out;
  sqlite3_stmt* s = prepare(
      "SELECT ts, id, key, data FROM sim_events WHERE panel = ? AND collection = ? AND ts >= ? AND ts <= ?"
      " AND (ts > ? OR (ts = ? AND id > ?)) ORDER BY ts, id LIMIT ?");
  Reset r{s};
  sqlite3_bind_int64(s, 1, *panel);
  sqlite3_bind_text(s, 2, collection.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 3, fromMs);
  sqlite3_bind_int64(s, 4, toMs);
  const std::int64_t afterTs = after ? after->ts : std::numeric_limits<std::int64_t>::min();
  sqlite3_bind_int64(s, 5, afterTs);
  sqlite3_bind_int64(s, 6, afterTs);
  sqlite3_bind_text(s, 7, after ? after->id.c_str() : "", -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 8, static_cast<std::int64_t>(limit));
  while (sqlite3_step(s) == SQLITE_ROW) out.push_back(readEvent(s, gateway, node, collection));
  return out;
}

std::optional<EventRecord> HistoryDb::lastEventBefore(const std::string& gateway, const std::string& node,
                                                      const std::string& collection, std::int64_t ts) const {
  std::lock_guard lock(mutex_);
  auto panel = findPanel(gateway, node);
  if (!panel) return std::nullopt;
  sqlite3_stmt* s = prepare(
      "SELECT ts, id, key, data FROM sim_events WHERE panel = ? AND collection = ? AND ts <= ?"
      " ORDER BY ts DESC, id DESC LIMIT 1");
  Reset r{s};
  sqlite3_bind_int64(s, 1, *panel);
  sqlite3_bind_text(s, 2, collection.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 3, ts);
  if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
  return readEvent(s, gateway, node, collection);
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
  sqlite3_stmt* s = prepare("SELECT MAX(ts) FROM sim_minutes");
  Reset r{s};
  if (sqlite3_step(s) != SQLITE_ROW || sqlite3_column_type(s, 0) == SQLITE_NULL) return 0;
  return sqlite3_column_int64(s, 0);
}

}  // namespace lc::sim
