/*
 * Decides whether a call is permitted by looking its key up in an index over the entries, then
 * checking that entry's flags and windows; an unknown key is refused.
 */
#include "permissions.h"

#include <algorithm>

namespace zuvo::webshell {

PermissionList::PermissionList(std::vector<PermissionEntry> entries) : entries_(std::move(entries)) {
  // emplace keeps the first index, so a later entry with an equal key is never consulted.
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key, i);
}

const PermissionEntry* PermissionList::find(std::string_view key) const {
  const auto it = index_.find(std::string(key));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

bool PermissionList::allows(std::string_view key, std::string_view window, bool local_content) const {
  const PermissionEntry* e = find(key);
  if (!e || e->inert) return false;
  if (e->local_only && !local_content) return false;
  return std::find(e->windows.begin(), e->windows.end(), window) != e->windows.end();
}

}  // namespace zuvo::webshell
