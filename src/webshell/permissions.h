// The resolved permission list: which "plugin:<set>|<command>" the page may call,
// from which window, and only from local content.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zuvo::webshell {

struct PermissionEntry {
  std::string key;  // "plugin:report-files|save_report"
  std::vector<std::string> windows;
  bool local_only = true;
  bool inert = false;  // a scope entry: named in the list, allows nothing
};

class PermissionList {
 public:
  PermissionList() = default;
  explicit PermissionList(std::vector<PermissionEntry> entries);

  bool allows(std::string_view key, std::string_view window, bool local_content) const;
  const PermissionEntry* find(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }
  const std::vector<PermissionEntry>& entries() const { return entries_; }

 private:
  std::vector<PermissionEntry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace zuvo::webshell
