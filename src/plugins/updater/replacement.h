// Putting a verified package in place of the running executable: a new file
// beside it (made exclusively, 0755), filled from the package while hashing it
// again, synced, renamed over the old one and the folder synced. Until the
// rename the old file is untouched; on any failure the new file is removed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "minisign.h"
#include "report_files/unique_fd.hpp"

namespace zuvo::updater {

using report_files::UniqueFd;

// A file this process is making, removed again unless it is kept.
class RemovedUnlessKept {
public:
  explicit RemovedUnlessKept(std::filesystem::path path)
      : path_(std::move(path)) {}
  RemovedUnlessKept(const RemovedUnlessKept &) = delete;
  RemovedUnlessKept &operator=(const RemovedUnlessKept &) = delete;
  ~RemovedUnlessKept();
  void keep() { kept_ = true; }
  const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
  bool kept_ = false;
};

// A name in `folder` that no other file is likely to have.
std::filesystem::path fresh_name(const std::filesystem::path &folder,
                                 const std::string &prefix);

// The sentences the page classifies failures by.
inline constexpr const char *kSpaceSentence =
    "There is not enough space on this computer for the update.";
inline constexpr const char *kCorruptSentence =
    "The download was cut short or corrupt, so it was not kept.";
inline constexpr const char *kUnwritableSentence =
    "The app's folder cannot be written, so the update was not put in place.";

// The sentence for a failed file operation during an update.
std::string file_failure(int error, const std::string &what);

// Writes everything or answers the failing errno.
int write_all(int fd, const char *data, std::size_t size);

// Answers empty when `target` now holds the package, else the sentence.
// `before_rename` runs once the new file is complete; a non-empty answer stops
// the replacement there with that sentence.
std::string
replace_executable(const std::filesystem::path &target,
                   const std::filesystem::path &package, const Digest &expected,
                   const std::function<std::string()> &before_rename = {});

} // namespace zuvo::updater
