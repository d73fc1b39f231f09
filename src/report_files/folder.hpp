#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "wire_json.hpp"

namespace zuvo::report_files {

struct Identity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& status);

// A destination folder pinned by its canonical path and by the identity of the directory, so
// that a folder moved, replaced or deleted since it was chosen is never written into.
struct Folder {
  std::filesystem::path path;
  Identity identity;
  bool operator==(const Folder&) const = default;

  // Canonicalises `path` (it must be a directory) and reads its identity from an open handle.
  static Folder selected(const std::filesystem::path& path);
  // Refuses a folder that no longer exists or no longer is the one recorded.
  void validate() const;
};

// The `Destination` wire record; no session check, so it runs without any lock.
Json destination(const std::optional<Folder>& folder);

}  // namespace zuvo::report_files
