/*
 * Pins a folder by its resolved path and by its device and inode numbers, and later checks that
 * both still hold. The check repeats the whole selection and compares the results.
 */
#include "folder.hpp"

#include <fcntl.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "refusal.hpp"
#include "text.hpp"
#include "unique_fd.hpp"

namespace zuvo::report_files {

Identity identity_of(const struct stat& status) {
  return Identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

Folder Folder::selected(const std::filesystem::path& path) {
  // realpath allocates the result with malloc, so it must be released with free.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) refuse_general();
  std::filesystem::path canonical(real.get());

  struct stat status {};
  if (::lstat(canonical.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) refuse_general();

  const UniqueFd fd(::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fstat(fd.get(), &status) != 0) refuse_general();
  return Folder{std::move(canonical), identity_of(status)};
}

// A folder deleted and made again under the same name normally has another inode number and is
// refused, although its path matches.
void Folder::validate() const {
  const Folder now = selected(path);
  if (now.path != path || now.identity != identity) throw Refusal(kFolderChangedSentence);
}

Json destination(const std::optional<Folder>& folder) {
  Json answer = Json::object();
  if (!folder) {
    answer["folder"] = nullptr;
    answer["available"] = false;
    return answer;
  }
  bool available = true;
  try {
    folder->validate();
  } catch (const Refusal&) {
    // A folder that fails the check is still named in the answer, only marked unavailable.
    available = false;
  }
  answer["folder"] = path_text(folder->path);
  answer["available"] = available;
  return answer;
}

}  // namespace zuvo::report_files
