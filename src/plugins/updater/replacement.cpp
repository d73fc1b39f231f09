#include "replacement.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace zuvo::updater {

RemovedUnlessKept::~RemovedUnlessKept() {
  if (!kept_)
    ::unlink(path_.c_str());
}

std::filesystem::path fresh_name(const std::filesystem::path &folder,
                                 const std::string &prefix) {
  ensure_sodium();
  std::array<std::uint8_t, 6> noise{};
  randombytes_buf(noise.data(), noise.size());
  std::array<char, 13> hex{};
  sodium_bin2hex(hex.data(), hex.size(), noise.data(), noise.size());
  return folder / (prefix + hex.data());
}

std::string file_failure(int error, const std::string &what) {
  if (error == ENOSPC || error == EDQUOT)
    return kSpaceSentence;
  return "The update could not be " + what + " (" + std::strerror(error) + ").";
}

int write_all(int fd, const char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    data += n;
    size -= std::size_t(n);
  }
  return 0;
}

std::string
replace_executable(const std::filesystem::path &target,
                   const std::filesystem::path &package, const Digest &expected,
                   const std::function<std::string()> &before_rename) {
  UniqueFd source(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source)
    return kCorruptSentence;
  const auto folder = target.parent_path();
  RemovedUnlessKept pending(
      fresh_name(folder, "." + target.filename().string() + ".update-"));
  UniqueFd out(::open(pending.path().c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
  if (!out) {
    const int error = errno;
    pending.keep(); // nothing was made, and the name may be someone else's
    if (error == EACCES || error == EPERM || error == EROFS)
      return kUnwritableSentence;
    return file_failure(error, "put in place");
  }
  if (::fchmod(out.get(), 0755) != 0)
    return file_failure(errno, "put in place");
  StreamingDigest digest;
  std::array<char, 1 << 16> buffer{};
  while (true) {
    const ssize_t n = ::read(source.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return file_failure(errno, "read back");
    if (n == 0)
      break;
    digest.add(buffer.data(), std::size_t(n));
    if (const int error = write_all(out.get(), buffer.data(), std::size_t(n)))
      return file_failure(error, "put in place");
  }
  if (::fsync(out.get()) != 0 || ::close(out.release()) != 0)
    return file_failure(errno, "put in place");
  // The package is read again here, so a file changed after its check is
  // caught.
  if (digest.finish() != expected)
    return kCorruptSentence;
  if (before_rename) {
    if (auto failure = before_rename(); !failure.empty())
      return failure;
  }
  if (::rename(pending.path().c_str(), target.c_str()) != 0) {
    const int error = errno;
    if (error == EACCES || error == EPERM || error == EROFS)
      return kUnwritableSentence;
    return file_failure(error, "put in place");
  }
  pending.keep();
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir)
    ::fsync(dir.get());
  return {};
}

} // namespace zuvo::updater
