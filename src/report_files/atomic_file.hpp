#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "folder.hpp"

namespace zuvo::report_files {

struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

// What an open regular file looks like; two equal versions mean nobody touched it in between.
struct FileVersion {
  Identity identity;
  std::uint64_t length = 0;
  FileTime modified;
  bool operator==(const FileVersion&) const = default;
};

FileVersion version_of(const struct stat& status);

// The version of an existing target, none when nothing is there.
std::optional<FileVersion> target_version(const std::filesystem::path& target);

// The complete, synchronised temporary file that the commit step renames over the target.
struct WrittenFile {
  std::filesystem::path temporary;
  FileVersion version;
};

using CommitStep = std::function<void(const WrittenFile&)>;

// Writes `bytes` to a new temporary file beside `target` (mode 0600, or the existing target's
// security), synchronises it and hands it to `commit`, which renames it. On any failure the
// temporary file is removed, but only while it is still the one this call created.
WrittenFile write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         const CommitStep& commit);

bool owned_temporary(const std::filesystem::path& temporary, const Folder& folder, Identity recorded);

// Makes a rename inside `folder` durable; a failure changes nothing already in place.
void sync_folder(const std::filesystem::path& folder);

}  // namespace zuvo::report_files
