/*
 * Keeps documents in a sorted map keyed by path and serves reads, listings and commits from it. A
 * commit runs its whole batch through MapView on a copy of the map and swaps the copy in at the
 * end, so readers see all of a batch or none of it. The registered handlers then get the result,
 * one commit at a time and in commit order.
 */
#include "docstore/memory_backend.hpp"

#include "docstore/paths.hpp"

namespace lc::docstore {

namespace {

class MapView : public CommitView {
public:
  explicit MapView(std::map<std::string, Document> &docs) : docs_(docs) {}
  std::optional<Document> get(const std::string &path) override {
    auto it = docs_.find(path);
    if (it == docs_.end())
      return std::nullopt;
    return it->second;
  }
  void put(const Document &doc) override { docs_[doc.path] = doc; }
  void erase(const std::string &path) override { docs_.erase(path); }

private:
  std::map<std::string, Document> &docs_;
};

} // namespace

std::optional<Document> MemoryBackend::get(const std::string &path) {
  std::lock_guard lock(mutex_);
  auto it = docs_.find(path);
  if (it == docs_.end())
    return std::nullopt;
  return it->second;
}

std::vector<Document> MemoryBackend::list(const std::string &collection) {
  std::lock_guard lock(mutex_);
  std::vector<Document> out;
  const std::string prefix = collection + "/";
  // Keys are sorted, so the scan for "users" starts at "users/" and ends at the first key without
  // that prefix. "users/u1/apps/a1" is passed on the way but left out, because a second slash puts
  // it in a deeper collection.
  for (auto it = docs_.lower_bound(prefix);
       it != docs_.end() && it->first.starts_with(prefix); ++it) {
    if (it->first.find('/', prefix.size()) == std::string::npos)
      out.push_back(it->second);
  }
  return out;
}

CommitResult MemoryBackend::commit(const json &writes,
                                   const std::string &database) {
  // Commits queue on the notify lock first, so handlers that read the store
  // never wait on a commit that waits on them.
  std::unique_lock order(notify_mutex_);
  std::unique_lock lock(mutex_);
  // If apply_batch throws, only the copy is lost and docs_ stays as it was.
  std::map<std::string, Document> copy = docs_;
  MapView view(copy);
  CommitResult result = apply_batch(writes, view, clock_.next(), database);
  docs_.swap(copy);
  // Handlers run from a copy, with mutex_ released so that they can read the store. notify_mutex_
  // is still held, so a handler must not commit from inside its call.
  auto handlers = handlers_;
  lock.unlock();
  for (auto &h : handlers)
    h(result);
  return result;
}

void MemoryBackend::on_commit(ChangeHandler handler) {
  std::lock_guard lock(mutex_);
  handlers_.push_back(std::move(handler));
}

} // namespace lc::docstore
