#include "plugins/updater/replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace zuvo::updater {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path &p, const std::string &bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The superuser writes into any folder without write permission; an immutable
// folder stops it too.
bool set_immutable(const fs::path &folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0)
    return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

bool make_unwritable(const fs::path &folder) {
  if (::geteuid() != 0)
    return ::chmod(folder.c_str(), 0555) == 0;
  return set_immutable(folder, true);
}

Digest digest_of(const std::string &bytes) {
  StreamingDigest d;
  d.add(bytes.data(), bytes.size());
  return d.finish();
}

struct ReplacementTest : ::testing::Test {
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("zuvo-replace-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "app");
    fs::create_directories(root / "cache");
    target = root / "app" / "zuvo-vizedov-arozov";
    package = root / "cache" / "update";
    write(target, "old executable");
    write(package, std::string(200000, 'n') + "new executable");
  }
  void TearDown() override {
    if (::geteuid() == 0)
      set_immutable(root / "app", false);
    ::chmod((root / "app").c_str(), 0755);
    fs::remove_all(root);
  }
  // Only the target is in the app's folder: nothing half-written is left.
  void expect_only_target() const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(root / "app"))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"zuvo-vizedov-arozov"});
  }
  fs::path root, target, package;
};

TEST_F(ReplacementTest, PutsThePackageInPlaceAsAnExecutable) {
  EXPECT_EQ(replace_executable(target, package, digest_of(read(package))), "");
  EXPECT_EQ(read(target), read(package));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0755));
  expect_only_target();
}

TEST_F(ReplacementTest, AFaultBeforeTheRenameLeavesTheOldFileAndNoTemporary) {
  bool reached = false;
  const auto failure =
      replace_executable(target, package, digest_of(read(package)), [&] {
        reached = true;
        return std::string("The computer was shut down.");
      });
  EXPECT_TRUE(reached);
  EXPECT_EQ(failure, "The computer was shut down.");
  EXPECT_EQ(read(target), "old executable");
  expect_only_target();
}

TEST_F(ReplacementTest, APackageChangedAfterItsCheckIsNotPutInPlace) {
  const auto checked = digest_of(read(package));
  write(package, "something else");
  EXPECT_EQ(replace_executable(target, package, checked), kCorruptSentence);
  EXPECT_EQ(read(target), "old executable");
  expect_only_target();
}

TEST_F(ReplacementTest, AReadOnlyFolderSaysSoAndChangesNothing) {
  if (!make_unwritable(root / "app"))
    GTEST_SKIP() << "this file system cannot make the folder unwritable here";
  EXPECT_EQ(replace_executable(target, package, digest_of(read(package))),
            kUnwritableSentence);
  EXPECT_EQ(read(target), "old executable");
  expect_only_target();
}

TEST_F(ReplacementTest, AMissingPackageChangesNothing) {
  EXPECT_EQ(replace_executable(target, root / "cache" / "gone", Digest{}),
            kCorruptSentence);
  EXPECT_EQ(read(target), "old executable");
  expect_only_target();
}

} // namespace
} // namespace zuvo::updater
