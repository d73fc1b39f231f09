#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "folder.hpp"

namespace zuvo::report_files {

inline constexpr std::uintmax_t kPreferenceFileLimit = 16'384;

// "report-destination.json" in the application's per-user configuration directory, which keeps
// the destination folder across restarts.
class PreferenceFile {
 public:
  // No directory: the platform could not name one, and nothing is remembered. An empty one
  // leaves the file without a folder: "Local preferences are unavailable."
  explicit PreferenceFile(std::optional<std::filesystem::path> config_dir);

  std::filesystem::path preference_path() const;

  // The remembered folder, unvalidated; a missing, oversized or malformed file gives none.
  std::optional<Folder> load() const;
  void remember(const Folder& folder) const;

 private:
  std::optional<std::filesystem::path> config_dir_;
};

// {"path":…,"identity":{"device":…,"file":…}}; duplicate keys or wrong types give none.
std::optional<Folder> parse_folder(std::string_view text);
std::string serialise_folder(const Folder& folder);

}  // namespace zuvo::report_files
