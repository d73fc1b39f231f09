// Things the page holds by number ("rid") between calls, such as an offered
// update and its downloaded file. The command set that makes one adds it here
// and hands the page its number; "resources|close" lets go of it. A resource's
// own destructor does its release work once the last holder is gone, so a
// download still running when the page closes its update cleans up after
// itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace zuvo::webshell {

class ResourceTable {
public:
  using Rid = std::uint32_t;

  template <class T> Rid add(std::shared_ptr<T> resource) {
    std::lock_guard lock(mutex_);
    const Rid rid = next_++;
    held_.emplace(rid, Entry{typeid(T), std::move(resource)});
    return rid;
  }

  // The resource when `rid` holds one of type T, else null.
  template <class T> std::shared_ptr<T> get(Rid rid) const {
    std::lock_guard lock(mutex_);
    const auto it = held_.find(rid);
    if (it == held_.end() || it->second.type != typeid(T))
      return nullptr;
    return std::static_pointer_cast<T>(it->second.resource);
  }

  // False when nothing was held under `rid`.
  bool close(Rid rid) {
    std::shared_ptr<void> released; // destroyed outside the lock
    std::lock_guard lock(mutex_);
    const auto it = held_.find(rid);
    if (it == held_.end())
      return false;
    released = std::move(it->second.resource);
    held_.erase(it);
    return true;
  }

private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> resource;
  };
  mutable std::mutex mutex_;
  std::map<Rid, Entry> held_;
  Rid next_ = 1;
};

} // namespace zuvo::webshell
