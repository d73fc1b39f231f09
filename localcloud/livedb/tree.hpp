#pragma once
// The realtime database tree: held in memory, persisted leaf by leaf in the
// store, and the one write path for realtime values (simulator, functions and
// socket clients all call set/update). Listeners get every change that touches
// their path, narrowed to it, in write order, on the writing thread: post the
// work to your own executor.
//
// Paths are slash-separated keys without a leading slash: "live/G1/status"; ""
// is the root.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bus.hpp"
#include "common/clock.hpp"
#include "store/store.hpp"

namespace lc::livedb {

struct LiveChange {
  std::string path; // where the value changed (at or below the listener's path)
  nlohmann::json value; // the new value there (null: removed)
};

using ListenFn = std::function<void(const std::vector<LiveChange> &)>;

// "/a//b/" -> "a/b"; none when a key holds a character the realtime database
// refuses
// (. $ # [ ] or a control character) or the path is too long.
std::optional<std::string> normalize_path(std::string_view path);
bool is_under(std::string_view path,
              std::string_view ancestor); // path == ancestor or inside it

class Tree {
public:
  Tree(store::Store &store, const Clock &clock);

  nlohmann::json get(std::string_view path) const;
  // Replaces the value at path (null or {} deletes it). Server values such as
  // {".sv":"timestamp"} and {".sv":{"increment":n}} are resolved here.
  // Throws std::invalid_argument with a sentence for a bad path or key.
  void set(std::string_view path, nlohmann::json value);
  // Writes each child: keys are paths relative to path ("a", "b/c"); null
  // deletes.
  void update(std::string_view path, const nlohmann::json &children);

  // The listener receives changes at, below or above its path (narrowed to the
  // path).
  Subscription listen(std::string_view path, ListenFn fn);

private:
  struct Listener {
    std::string path;
    ListenFn fn;
  };
  void apply_locked(const std::string &path, nlohmann::json value);
  nlohmann::json resolve_server_values(const std::string &path,
                                       nlohmann::json value) const;
  std::map<std::string, std::string>
  leaves_around_locked(const std::vector<std::string> &written) const;
  void persist_locked(const std::map<std::string, std::string> &before,
                      const std::vector<std::string> &written);
  void publish_locked(const std::vector<std::string> &written);
  const nlohmann::json *find_locked(std::string_view path) const;

  store::Store &store_;
  const Clock &clock_;
  mutable std::recursive_mutex mutex_;
  nlohmann::json root_ = nlohmann::json::object();
  std::uint64_t next_listener_ = 1;
  std::shared_ptr<std::map<std::uint64_t, Listener>> listeners_ =
      std::make_shared<std::map<std::uint64_t, Listener>>();
};

} // namespace lc::livedb
