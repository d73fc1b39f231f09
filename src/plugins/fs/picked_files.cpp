/*
 * Works in two phases: a pick is resolved into a record of its real folder, that folder's device
 * and inode, and the file name; a later write looks the record up and compares it with the disk.
 * Once the folder is open, the write goes through its descriptor and not its path, so renaming or
 * replacing the folder's path no longer redirects it. The old content stays in place until the
 * finished temporary takes its name.
 */
#include "picked_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace zuvo::fs {
namespace stdfs = std::filesystem;
namespace {

const char* const kMoved =
    "The chosen file is not where it was when it was picked (a folder or link was put in its place). Save it again.";

std::string failed(int error) {
  return std::string("The file could not be written: ") + std::strerror(error) + ".";
}

// Closes its descriptor at the end of the scope unless release() has handed it over, which the
// write needs where it closes by hand to see the result.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The name "a.txt" gives something like ".a.txt.123.part". Each thread has its own generator, as
// one engine must not be advanced by two threads at once.
std::string temporary_name(const std::string& name) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return "." + name + "." + std::to_string(random() % 1000000000ULL) + ".part";
}

// A write may take fewer bytes than offered, so the loop goes on from what is done. An interrupted
// call is repeated, a zero result counts as failure so that the loop ends, and empty content
// succeeds at once.
bool write_all(int fd, std::span<const std::uint8_t> content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

}  // namespace

PickResult resolve_pick(const stdfs::path& picked) {
  const char* const unreadable = "The chosen folder could not be opened. Choose another place to save the file.";
  if (!picked.is_absolute() || picked.filename().empty()) return {std::nullopt, unreadable};
  std::error_code ec;
  // A link the user picked is followed once, now; what it points at is what gets written.
  stdfs::path target = picked.lexically_normal();
  // The link itself is examined, not its target. A name that does not exist yet is simply no link,
  // which is the usual case for a new file.
  if (stdfs::is_symlink(stdfs::symlink_status(target, ec))) {
    target = stdfs::weakly_canonical(target, ec);
    if (ec) return {std::nullopt, unreadable};
  }
  // The folder must exist, though the file need not. Links in the folder's path are resolved here,
  // so the write can compare against the real location.
  const stdfs::path folder = stdfs::canonical(target.parent_path(), ec);
  if (ec) return {std::nullopt, unreadable};
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {std::nullopt, unreadable};
  return {webshell::PickedFile{picked.lexically_normal(), folder, target.filename().string(), std::uint64_t(st.st_dev),
                               std::uint64_t(st.st_ino)},
          {}};
}

std::string write_picked_file(const webshell::FileScope& scope, const std::string& path_text,
                              std::span<const std::uint8_t> content) {
  const stdfs::path requested(path_text);
  // System calls stop at a zero byte, so a name holding one would be looked up as one path and
  // opened as another.
  if (path_text.find('\0') != std::string::npos || !requested.is_absolute()) return kNotInScope;
  const auto picked = scope.find(requested);
  if (!picked) return kNotInScope;

  // The path as the page names it must still lead to what was picked.
  std::error_code ec;
  const stdfs::path now = stdfs::weakly_canonical(requested, ec);
  if (ec || now != picked->folder / picked->name) return kMoved;

  Fd folder(::open(picked->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (folder.get() < 0) return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? kMoved : failed(errno);
  struct stat dir {};
  if (::fstat(folder.get(), &dir) != 0) return failed(errno);
  // The comparison uses the opened folder, not its path, so nothing can be exchanged between this
  // check and the steps that follow.
  if (std::uint64_t(dir.st_dev) != picked->folder_device || std::uint64_t(dir.st_ino) != picked->folder_inode)
    return kMoved;

  mode_t mode = 0666;
  bool replaces = false;
  struct stat existing {};
  // A link under the name is examined as itself and so fails the regular file test, as a folder
  // does.
  if (::fstatat(folder.get(), picked->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(existing.st_mode)) return kMoved;
    // The mask drops the file type bits: 0100600 becomes 0600.
    mode = existing.st_mode & 07777;
    replaces = true;
  } else if (errno != ENOENT) {
    return failed(errno);
  }

  const std::string temp = temporary_name(picked->name);
  // O_EXCL makes the call fail if the name is taken, so no other file is written into. Being in
  // the same folder keeps the rename within one file system.
  Fd out(::openat(folder.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (out.get() < 0) return failed(errno);
  const auto abandon = [&](int error) {
    ::close(out.release());
    ::unlinkat(folder.get(), temp.c_str(), 0);
    return failed(error);
  };
  // A write that returned zero may have left errno at zero, hence the fallback.
  if (!write_all(out.get(), content)) return abandon(errno ? errno : EIO);
  // The process's umask trimmed the mode at creation: with umask 022, 0666 became 0644. This puts
  // the old file's mode back; a new file keeps the trimmed one.
  if (replaces && ::fchmod(out.get(), mode) != 0) return abandon(errno);
  // The data must reach the disk before the rename, or a crash could leave the name on an
  // incomplete file.
  if (::fsync(out.get()) != 0) return abandon(errno);
  // Closing can still report a failed write. The descriptor is released first so that the
  // destructor does not close it a second time.
  if (::close(out.release()) != 0) {
    const int error = errno;
    ::unlinkat(folder.get(), temp.c_str(), 0);
    return failed(error);
  }
  // A link put in the name's place meanwhile is replaced, never written through.
  if (::renameat(folder.get(), temp.c_str(), folder.get(), picked->name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder.get(), temp.c_str(), 0);
    return failed(error);
  }
  ::fsync(folder.get());
  // The folder sync's result is not consulted, since the new content already stands under the
  // name.
  return {};
}

}  // namespace zuvo::fs
