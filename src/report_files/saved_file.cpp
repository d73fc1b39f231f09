/*
 * Checks a saved report against its receipt in order: the folder, the path, the version of the
 * opened file, then its first bytes.
 */
#include "saved_file.hpp"

#include <fcntl.h>

#include <array>
#include <cerrno>

#include "refusal.hpp"
#include "unique_fd.hpp"

namespace zuvo::report_files {

void SavedFile::validate() const {
  folder.validate();

  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) refuse_general();
  if (!S_ISREG(status.st_mode)) throw Refusal("The saved file has moved or changed. Save a new copy to open it.");

  // `O_NOFOLLOW` refuses a link put there after `lstat`; version and bytes then come from this one
  // open file.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd || ::fstat(fd.get(), &status) != 0) refuse_general();
  if (version_of(status) != version) throw Refusal("The saved file has changed. Save a new copy to open it.");

  std::array<std::uint8_t, 8> head{};
  std::size_t got = 0;
  // A read may return fewer bytes than asked or be interrupted; at end of file the bytes got so
  // far are judged alone.
  while (got < head.size()) {
    const ssize_t n = ::read(fd.get(), head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) refuse_general();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (!signature(std::span(head.data(), got), format)) {
    throw Refusal("The saved file no longer has the expected format.");
  }
}

}  // namespace zuvo::report_files
