/*
 * Replaces a file in one step, so that a reader finds either the old content or the new. The bytes
 * go to a temporary file beside the target, which takes over the target's security, is
 * synchronised and is then passed to the caller's commit step for the rename. Device and inode
 * numbers, taken from open handles, decide whether a path still leads to the same file, both
 * before the commit and before any clean-up. Failed system calls become refusals.
 */
#include "atomic_file.hpp"

#include <fcntl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "ids.hpp"
#include "refusal.hpp"
#include "unique_fd.hpp"

namespace zuvo::report_files {

namespace {

// A write may take only part of the bytes: if 4 of 10 are taken, the loop goes on with the other
// 6. An interrupted call is repeated, and a result of 0 is refused, since retrying it could loop
// for ever.
void write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) refuse_general();
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

void full_sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) refuse_general();
  }
}

// Namespaces whose attributes an ordinary user may be unable to set; they are kept where
// permitted, like the owner.
bool privileged_attribute(const std::string& name) {
  return name.starts_with("security.") || name.starts_with("trusted.");
}

// The kernel returns the names in one block, each ended by a zero byte: "user.a" and "user.b" take
// 14 bytes, with names starting at 0 and 7. The size is asked for first, and ERANGE means the list
// grew in between, so both calls are repeated. A filesystem without attributes gives an empty
// list.
std::vector<std::string> attribute_names(int fd) {
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return {};
      refuse_general();
    }
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) refuse_general();
    std::vector<std::string> names;
    for (std::size_t start = 0; start < static_cast<std::size_t>(got);) {
      const std::size_t end = list.find('\0', start);
      names.emplace_back(list.substr(start, end - start));
      start = end + 1;
    }
    return names;
  }
}

// None means the attribute was removed after its name was listed. A value that grew between the
// two calls is read again, and one that shrank is cut to the length actually read.
std::optional<std::string> attribute_value(int fd, const std::string& name) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0 && errno == ENODATA) return std::nullopt;
    if (size < 0) refuse_general();
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) refuse_general();
    value.resize(static_cast<std::size_t>(got));
    return value;
  }
}

// Permission bits, owner and group where permitted, and extended attributes (which carry the
// access-control lists) of the file being replaced.
void copy_security(int from, int to) {
  struct stat status {};
  if (::fstat(from, &status) != 0) refuse_general();
  // Must come before fchmod, because a change of owner can clear the set-user-ID and set-group-ID
  // bits.
  if (::fchown(to, status.st_uid, status.st_gid) != 0 && errno != EPERM) refuse_general();
  // The mask keeps the permission, set-ID and sticky bits and drops the file type, which is also
  // part of st_mode.
  if (::fchmod(to, status.st_mode & 07777) != 0) refuse_general();
  for (const std::string& name : attribute_names(from)) {
    const auto value = attribute_value(from, name);
    if (!value) continue;
    if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) {
      // Any other attribute that cannot be copied stops the replacement, so an access list is not
      // lost silently.
      if (privileged_attribute(name) && (errno == EPERM || errno == ENOTSUP)) continue;
      refuse_general();
    }
  }
}

}  // namespace

FileVersion version_of(const struct stat& status) {
  return FileVersion{identity_of(status), static_cast<std::uint64_t>(status.st_size),
                     FileTime{status.st_mtim.tv_sec, status.st_mtim.tv_nsec}};
}

std::optional<FileVersion> target_version(const std::filesystem::path& target) {
  struct stat status {};
  // lstat does not follow a link, so a symbolic link at the target is refused below as not
  // regular.
  if (::lstat(target.c_str(), &status) != 0) {
    if (errno == ENOENT) return std::nullopt;
    refuse_general();
  }
  if (!S_ISREG(status.st_mode)) throw Refusal("The selected file changed. Choose a regular file in Save As.");
  // The version is read from the opened file and not from the path; O_NOFOLLOW makes the open fail
  // if a link has taken the file's place since lstat.
  const UniqueFd fd(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd || ::fstat(fd.get(), &status) != 0) refuse_general();
  return version_of(status);
}

// Answers false in place of passing on a refusal, so the handler in write_atomic can call it
// without replacing the error it is about to rethrow.
bool owned_temporary(const std::filesystem::path& temporary, const Folder& folder, Identity recorded) {
  try {
    folder.validate();
  } catch (const Refusal&) {
    return false;
  }
  struct stat status {};
  if (::lstat(temporary.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const UniqueFd fd(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return fd && ::fstat(fd.get(), &status) == 0 && identity_of(status) == recorded;
}

WrittenFile write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         const CommitStep& commit) {
  const std::filesystem::path parent = target.parent_path();
  if (parent.empty()) throw Refusal("Choose a destination folder.");
  // In the target's own folder, because rename cannot move a file across filesystems.
  const std::filesystem::path temporary = parent / (".zuvo-report-" + draw_id() + ".tmp");
  const Folder folder = Folder::selected(parent);

  // O_EXCL makes the call fail if the name is already taken, so an existing file is not opened and
  // overwritten.
  UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  struct stat status {};
  if (!out) refuse_general();
  if (::fstat(out.get(), &status) != 0) {
    // Without its identity the new file cannot be told from a stranger's, so it stays.
    refuse_general();
  }
  const Identity created = identity_of(status);

  try {
    const UniqueFd existing(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (existing) {
      // A target that does not exist skips this, and the new file keeps mode 0600.
      copy_security(existing.get(), out.get());
    } else if (errno != ENOENT) {
      refuse_general();
    }

    write_all(out.get(), bytes);
    full_sync(out.get());
    // Read again after the last write, so that the length and time in the version are the final
    // ones.
    if (::fstat(out.get(), &status) != 0) refuse_general();
    // close can report a late write error, so its result counts; release keeps the handle from
    // being closed a second time.
    if (::close(out.release()) != 0) refuse_general();
    const WrittenFile written{temporary, version_of(status)};
    if (!owned_temporary(temporary, folder, created)) refuse_general();
    // Inside the try block, so a commit that throws before its rename has the temporary file
    // removed. After a rename the old path is gone, owned_temporary answers false and nothing is
    // unlinked.
    commit(written);
    return written;
  } catch (...) {
    if (owned_temporary(temporary, folder, created)) ::unlink(temporary.c_str());
    throw;
  }
}

void sync_folder(const std::filesystem::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) static_cast<void>(::fsync(fd.get()));
}

}  // namespace zuvo::report_files
