/*
 * Keeps a JSON tree in memory and mirrors it as one database row per leaf. A write normalizes its
 * path, resolves server values, checks the keys, notes the leaves around the written paths,
 * changes the tree, stores the leaves that differ and then calls the listeners, all under one
 * mutex. That order matters: the leaves must be noted before the change, and listeners read the
 * tree after it. The constructor rebuilds the tree from the rows. Methods ending in _locked expect
 * the caller to hold the mutex.
 */
#include "livedb/tree.hpp"

#include <algorithm>
#include <stdexcept>

namespace lc::livedb {
using nlohmann::json;

namespace {
// The value column holds the leaf as JSON text. The primary key on path is what makes INSERT OR
// REPLACE overwrite a leaf's old row.
constexpr std::string_view kLeafSchema = R"sql(
CREATE TABLE IF NOT EXISTS live_leaves (
  path TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

// Gives "live/G1" as two keys and "" as none. A doubled slash would produce an empty key, so
// callers pass normalized paths.
std::vector<std::string> split(const std::string &path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos)
      slash = path.size();
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// An empty side adds no slash, so joining the root "" with "live" gives "live" and not "/live".
std::string join(const std::string &a, const std::string &b) {
  if (a.empty())
    return b;
  if (b.empty())
    return a;
  return a + "/" + b;
}

bool is_empty_value(const json &v) {
  return v.is_null() || (v.is_object() && v.empty());
}

// Drops empty objects and nulls so that "no children" always reads as null.
json prune(json v) {
  // Arrays and plain values are returned untouched, including nulls inside an array.
  if (!v.is_object())
    return v;
  json out = json::object();
  // Children are pruned before they are tested, so emptiness travels upwards: {"a":{"b":{}}}
  // becomes null as a whole.
  for (auto &[k, child] : v.items()) {
    json c = prune(std::move(child));
    if (!is_empty_value(c))
      out[k] = std::move(c);
  }
  return out.empty() ? json(nullptr) : out;
}

using LeafTexts = std::map<std::string, std::string>;

// Maps each leaf's full path to its JSON text. {"a":1,"m":{"A01":[1,2]}} at live/G1 gives
// live/G1/a as "1" and live/G1/m/A01 as "[1,2]": an array is one leaf, and nulls and empty objects
// give none.
void collect_leaves(const std::string &path, const json &v, LeafTexts &out) {
  if (v.is_object()) {
    for (const auto &[k, child] : v.items())
      collect_leaves(join(path, k), child, out);
  } else if (!v.is_null()) {
    out[path] = v.dump();
  }
}

// Takes an unsigned char so that UTF-8 bytes from 0x80 up pass instead of comparing as negative
// numbers. The slash is refused because such a key would split in two when its row is loaded.
bool is_key_character(unsigned char c) {
  return c >= 0x20 && c != 0x7f && c != '.' && c != '$' && c != '#' &&
         c != '[' && c != ']' && c != '/';
}

// Runs after server values are resolved, since names such as ".sv" would fail here. The length
// limit counts bytes, and objects inside arrays are not looked into.
void check_keys(const json &v) {
  if (!v.is_object())
    return;
  for (const auto &[k, child] : v.items()) {
    if (k.empty() || k.size() > 768 ||
        !std::all_of(k.begin(), k.end(),
                     [](char c) { return is_key_character(c); }))
      throw std::invalid_argument(
          "The key \"" + k + "\" is not allowed in the realtime database.");
    check_keys(child);
  }
}

// Whether a written value holds protocol names (".sv", ".value", ".priority")
// to resolve; a plain value is kept as it is, without rebuilding it.
bool has_protocol_keys(const json &v) {
  if (!v.is_object())
    return false;
  // A name starting with a dot counts at whatever depth of nested objects; one that resolving
  // doesn't know stays in the value and is then refused by check_keys.
  for (const auto &[k, child] : v.items())
    if ((!k.empty() && k[0] == '.') || has_protocol_keys(child))
      return true;
  return false;
}
} // namespace

std::optional<std::string> normalize_path(std::string_view path) {
  // The limit applies to the path as given, before surplus slashes are dropped.
  if (path.size() > 768)
    return std::nullopt;
  std::string out;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/')
      ++i;
    const auto start = i;
    while (i < path.size() && path[i] != '/') {
      const unsigned char c = static_cast<unsigned char>(path[i]);
      // ".info", ".sv" and friends are names of the protocol, never keys of the
      // tree.
      if (c < 0x20 || c == 0x7f || c == '.' || c == '$' || c == '#' ||
          c == '[' || c == ']')
        return std::nullopt;
      ++i;
    }
    // A trailing slash leaves an empty stretch here and adds no key, so "/" normalizes to the root
    // "".
    if (i > start) {
      if (!out.empty())
        out.push_back('/');
      out.append(path.substr(start, i - start));
    }
  }
  return out;
}

bool is_under(std::string_view path, std::string_view ancestor) {
  if (ancestor.empty())
    return true;
  if (path.size() < ancestor.size() ||
      path.substr(0, ancestor.size()) != ancestor)
    return false;
  // The character after the prefix must be a slash, otherwise live/G10 would count as being inside
  // live/G1.
  return path.size() == ancestor.size() || path[ancestor.size()] == '/';
}

Tree::Tree(store::Store &store, const Clock &clock)
    : store_(store), clock_(clock) {
  store_.ensure_schema(kLeafSchema);
  store_.read([&](store::Database &db) {
    auto st = db.prepare("SELECT path, value FROM live_leaves");
    while (st.step()) {
      json *node = &root_;
      for (const auto &key : split(st.text(0))) {
        // A key just created by the lookup below holds null and has to become an object before it
        // can take the next key.
        if (!node->is_object())
          *node = json::object();
        node = &(*node)[key];
      }
      *node = json::parse(st.text(1), nullptr, false);
    }
  });
  root_ = prune(root_);
  // The root stays an object even with no rows; apply_locked keeps the same rule.
  if (root_.is_null())
    root_ = json::object();
}

// Returns a pointer into the tree, good until the next change, so use it while holding the mutex.
// The result is null when a key is missing or the path runs through a leaf; an empty path gives
// the root.
const json *Tree::find_locked(std::string_view path) const {
  const json *node = &root_;
  for (const auto &key : split(std::string(path))) {
    if (!node->is_object())
      return nullptr;
    auto it = node->find(key);
    if (it == node->end())
      return nullptr;
    node = &*it;
  }
  return node;
}

// A path that is not valid reads as null here, where the writing methods throw. The value is
// copied while the mutex is held.
json Tree::get(std::string_view path) const {
  const auto p = normalize_path(path);
  if (!p)
    return nullptr;
  std::lock_guard lock(mutex_);
  const json *node = find_locked(*p);
  if (!node || is_empty_value(*node))
    return nullptr;
  return *node;
}

json Tree::resolve_server_values(const std::string &path, json v) const {
  if (!has_protocol_keys(v))
    return v;
  if (auto sv = v.find(".sv"); sv != v.end()) {
    if (*sv == "timestamp")
      return clock_.now_ms();
    if (sv->is_object() && sv->contains("increment") &&
        (*sv)["increment"].is_number()) {
      // The current number comes from the tree before this write. Update resolves all its children
      // before applying them, so they all see the old values.
      const json *current = find_locked(path);
      const json &delta = (*sv)["increment"];
      // Two integers add as integers, 5 and 2 giving 7; if either is fractional the sum is a
      // double, 5 and 0.5 giving 5.5. With no number stored, the delta itself becomes the value.
      if (current && current->is_number_integer() && delta.is_number_integer())
        return current->get<std::int64_t>() + delta.get<std::int64_t>();
      if (current && current->is_number())
        return current->get<double>() + delta.get<double>();
      return delta;
    }
    throw std::invalid_argument(
        "The server value in the write is not supported.");
  }
  // The wrapper gives way to what it holds, at the same path, and the keys beside it are dropped.
  if (auto value = v.find(".value"); value != v.end())
    return resolve_server_values(path, *value);
  json out = json::object();
  for (auto &[k, child] : v.items()) {
    if (k == ".priority")
      continue;
    out[k] = resolve_server_values(join(path, k), std::move(child));
  }
  return out;
}

// The value is pruned first, so an empty object takes the same route as null, which is a delete.
void Tree::apply_locked(const std::string &path, json value) {
  value = prune(std::move(value));
  if (path.empty()) {
    root_ = value.is_null() ? json::object() : std::move(value);
    if (!root_.is_object())
      root_ = json::object();
    return;
  }
  const auto keys = split(path);
  json *node = &root_;
  std::vector<json *> chain;
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    if (!node->is_object()) {
      if (value.is_null())
        return; // nothing there to delete
      *node = json::object();
    }
    // chain[i] is the node that holds keys[i]; the clean-up after a delete relies on this pairing.
    chain.push_back(node);
    node = &(*node)[keys[i]];
  }
  if (!node->is_object()) {
    if (value.is_null())
      return;
    *node = json::object();
  }
  if (value.is_null()) {
    node->erase(keys.back());
    // Remove parents left without children.
    for (std::size_t i = chain.size(); i-- > 0;) {
      json &parent = *chain[i];
      if (parent[keys[i]].is_object() && parent[keys[i]].empty())
        parent.erase(keys[i]);
      else
        break;
    }
  } else {
    (*node)[keys.back()] = std::move(value);
  }
}

// The stored leaves a write can touch: every leaf at or below the written
// paths, and an ancestor that is itself a leaf.
LeafTexts
Tree::leaves_around_locked(const std::vector<std::string> &written) const {
  LeafTexts out;
  for (const auto &path : written) {
    if (const json *node = find_locked(path))
      collect_leaves(path, *node, out);
    // The second walk finds a leaf above the path. Writing live/G1/status/deep while status is
    // "paused" records live/G1/status, whose row must go once status becomes a node.
    const json *node = &root_;
    std::string prefix;
    for (const auto &key : split(path)) {
      if (!node->is_object()) {
        if (!node->is_null())
          out[prefix] = node->dump();
        break;
      }
      auto it = node->find(key);
      if (it == node->end())
        break;
      prefix = join(prefix, key);
      node = &*it;
    }
  }
  return out;
}

// Expects the tree to be changed already, and before to have been taken for the same written
// paths; otherwise the comparison would miss rows or delete the wrong ones.
void Tree::persist_locked(const LeafTexts &before,
                          const std::vector<std::string> &written) {
  // Only the leaves that changed reach the database: a cycle of the simulated
  // factory rewrites a whole gateway feed, most of whose leaves keep their
  // value.
  const LeafTexts after = leaves_around_locked(written);
  // Deletes and inserts share one transaction, so a leaf that turns into a node loses its old row
  // and gains the new ones together.
  store_.transact([&](store::Database &db) {
    auto del = db.prepare("DELETE FROM live_leaves WHERE path = ?");
    auto insert = db.prepare(
        "INSERT OR REPLACE INTO live_leaves(path, value) VALUES(?, ?)");
    for (const auto &[path, text] : before)
      if (!after.count(path)) {
        del.bind(1, path);
        del.run();
      }
    for (const auto &[path, text] : after)
      if (auto it = before.find(path);
          it == before.end() || it->second != text) {
        insert.bind(1, path).bind(2, text);
        insert.run();
      }
  });
}

void Tree::publish_locked(const std::vector<std::string> &written) {
  auto listeners = listeners_; // a callback may add or remove listeners
  // Walks a copy, so a callback that erases a listener doesn't break the loop; a listener added
  // meanwhile is not part of this round.
  for (const auto &[id, l] : std::map(*listeners)) {
    // An earlier callback of this round may have removed this listener.
    if (!listeners_->count(id))
      continue;
    std::vector<LiveChange> changes;
    bool whole = false;
    for (const auto &w : written) {
      if (is_under(w, l.path)) {
        const json *node = find_locked(w);
        changes.push_back(
            {w, node && !is_empty_value(*node) ? *node : json(nullptr)});
      } else if (is_under(l.path, w)) {
        // The write was above the listener, so the list is replaced by one change holding the
        // value at the listener's own path.
        whole = true;
      }
    }
    if (whole) {
      const json *node = find_locked(l.path);
      changes = {
          {l.path, node && !is_empty_value(*node) ? *node : json(nullptr)}};
    }
    if (!changes.empty())
      l.fn(changes);
  }
}

void Tree::set(std::string_view raw_path, json value) {
  const auto path = normalize_path(raw_path);
  if (!path)
    throw std::invalid_argument("The realtime path \"" + std::string(raw_path) +
                                "\" is not valid.");
  // Held until the listeners have returned. The mutex is recursive, so a callback may call the
  // tree again on the same thread.
  std::lock_guard lock(mutex_);
  value = resolve_server_values(*path, std::move(value));
  check_keys(value);
  const std::vector<std::string> written{*path};
  const LeafTexts before = leaves_around_locked(written);
  apply_locked(*path, std::move(value));
  persist_locked(before, written);
  publish_locked(written);
}

void Tree::update(std::string_view raw_path, const json &children) {
  const auto path = normalize_path(raw_path);
  if (!path)
    throw std::invalid_argument("The realtime path \"" + std::string(raw_path) +
                                "\" is not valid.");
  if (!children.is_object())
    throw std::invalid_argument("An update needs an object of child paths.");
  std::lock_guard lock(mutex_);
  // Resolves and checks every child before applying one, so a bad key throws with the tree
  // unchanged.
  std::vector<std::pair<std::string, json>> writes;
  for (const auto &[k, v] : children.items()) {
    const auto child = normalize_path(k);
    // A key such as "/" normalizes to nothing and would mean the updated path itself, so it is
    // refused.
    if (!child || child->empty())
      throw std::invalid_argument("The child path \"" + k + "\" is not valid.");
    const std::string full = join(*path, *child);
    json resolved = resolve_server_values(full, v);
    check_keys(resolved);
    writes.emplace_back(full, std::move(resolved));
  }
  std::vector<std::string> written;
  for (const auto &w : writes)
    written.push_back(w.first);
  if (written.empty())
    return;
  const LeafTexts before = leaves_around_locked(written);
  for (auto &[p, v] : writes)
    apply_locked(p, std::move(v));
  persist_locked(before, written);
  publish_locked(written);
}

Subscription Tree::listen(std::string_view raw_path, ListenFn fn) {
  const auto path = normalize_path(raw_path);
  if (!path)
    throw std::invalid_argument("The realtime path \"" + std::string(raw_path) +
                                "\" is not valid.");
  std::lock_guard lock(mutex_);
  // Ids grow and the map is ordered by them, so listeners are called in the order they subscribed.
  const auto id = next_listener_++;
  (*listeners_)[id] = Listener{*path, std::move(fn)};
  // A subscription can outlive the tree. The listener map is then gone, the lock below yields
  // nothing and the tree's mutex is not touched.
  std::weak_ptr<std::map<std::uint64_t, Listener>> weak = listeners_;
  return Subscription([this, weak, id] {
    if (auto l = weak.lock()) {
      std::lock_guard lock(mutex_);
      l->erase(id);
    }
  });
}

} // namespace lc::livedb
