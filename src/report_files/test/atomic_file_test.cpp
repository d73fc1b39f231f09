/*
 * Runs write_atomic, target_version, owned_temporary and commit_report against real files in a
 * temporary folder. write_atomic finishes a temporary file beside the target and passes its
 * WrittenFile to a callback, and that callback either moves it into place or throws to abandon the
 * save. The fixture near the end chains the steps of a whole save: record the target's version,
 * write, let something change, then commit. What remains on disk is checked as well as the
 * refusal, because a failed save must leave the user's file alone.
 */
#include "atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "refusal.hpp"
#include "report_files_commands.hpp"
#include "temp_dir.hpp"

namespace zuvo::report_files {
namespace {

using testing::entries;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Returns a view, not a copy, so the string has to outlive its use. A literal passed inside a
// write_atomic call is fine, since the temporary string lives until the end of that full
// expression.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ASSERT_EQ leaves only this helper, not the test. After a failed rename write_atomic carries on
// as if the commit had worked, and the caller's own checks then fail too.
void rename_into_place(const WrittenFile& written, const std::filesystem::path& target) {
  ASSERT_EQ(::rename(written.temporary.c_str(), target.c_str()), 0);
}

std::filesystem::perms mode_of(const std::filesystem::path& path) {
  return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}

TEST(WriteAtomic, NewFileIsComplete0600AndLeavesNoTemporary) {
  TempDir dir;
  const auto target = dir / "report.pdf";
  std::filesystem::path seen_temporary;
  // The callback is the one point where the temporary exists and the target does not, so the name,
  // the folder and the missing target are checked there. The temporary must share the target's
  // folder because rename cannot cross file systems.
  const WrittenFile written = write_atomic(target, as_bytes("%PDF-1.7 body"), [&](const WrittenFile& w) {
    seen_temporary = w.temporary;
    EXPECT_EQ(w.temporary.parent_path(), dir.path());
    EXPECT_TRUE(w.temporary.filename().string().starts_with(".zuvo-report-"));
    EXPECT_TRUE(w.temporary.filename().string().ends_with(".tmp"));
    EXPECT_FALSE(std::filesystem::exists(target));
    rename_into_place(w, target);
  });
  EXPECT_EQ(read_file(target), "%PDF-1.7 body");
  EXPECT_EQ(mode_of(target), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // A rename keeps the inode, so the version taken while the file had its temporary name must
  // still describe it under the final one.
  EXPECT_EQ(written.version, target_version(target));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"report.pdf"});
}

TEST(WriteAtomic, ReplacingKeepsModeOwnerAndAttributes) {
  TempDir dir;
  const auto target = dir / "report.pdf";
  write_file(target, "old");
  // Uses 0644 because a new file gets 0600: if the mode were not carried over, the check below
  // would see the difference.
  std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  // Changing the owner needs privileges and user attributes need file system support. Each result
  // is remembered, so the matching check is skipped where the setup could not be done.
  const bool can_chown = ::chown(target.c_str(), 4321, 4322) == 0;
  const bool has_xattr = ::setxattr(target.c_str(), "user.zuvo.origin", "shift", 5, 0) == 0;

  write_atomic(target, as_bytes("%PDF-new"), [&](const WrittenFile& w) { rename_into_place(w, target); });

  EXPECT_EQ(read_file(target), "%PDF-new");
  EXPECT_EQ(mode_of(target), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                 std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  if (can_chown) {
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 4322u);
  }
  if (has_xattr) {
    // The attribute is stored as 5 bytes without a terminator. The zero-filled buffer supplies one
    // for EXPECT_STREQ.
    char value[16] = {};
    EXPECT_EQ(::getxattr(target.c_str(), "user.zuvo.origin", value, sizeof value), 5);
    EXPECT_STREQ(value, "shift");
  }
}

TEST(WriteAtomic, FailedCommitRemovesOnlyOurTemporary) {
  TempDir dir;
  const auto target = dir / "report.pdf";
  write_file(target, "keep");
  // A throwing callback stands for a commit that was refused: the exception must reach the caller,
  // the target keeps its content and the temporary is gone.
  EXPECT_THROW(write_atomic(target, as_bytes("%PDF-new"),
                            [](const WrittenFile&) { throw Refusal("The selected file changed while saving. Nothing was replaced."); }),
               Refusal);
  EXPECT_EQ(read_file(target), "keep");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"report.pdf"});

  // Someone replaced our temporary file with their own: it is not ours to delete.
  std::filesystem::path temporary;
  EXPECT_THROW(write_atomic(target, as_bytes("%PDF-new"),
                            [&](const WrittenFile& w) {
                              temporary = w.temporary;
                              // Kept aside so that the stranger's file cannot reuse its inode number.
                              std::filesystem::rename(w.temporary, dir / "kept-aside");
                              // The name now leads to a different inode than the one write_atomic
                              // created. Cleanup by name alone would delete this file, so cleanup
                              // has to compare identity first.
                              write_file(w.temporary, "theirs");
                              refuse_general();
                            }),
               Refusal);
  EXPECT_EQ(read_file(temporary), "theirs");
}

TEST(WriteAtomic, TargetWithoutFolderIsRefused) {
  // A bare file name has no parent path, so there is no folder to put the temporary in. An
  // exception of another type would escape the catch and fail the test.
  try {
    write_atomic("report.pdf", as_bytes("%PDF-1.7"), [](const WrittenFile&) {});
    ADD_FAILURE() << "a target without a folder was written";
  } catch (const Refusal& refusal) {
    EXPECT_STREQ(refusal.what(), "Choose a destination folder.");
  }
}

TEST(WriteAtomic, OwnedTemporaryChecksFolderKindAndIdentity) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  const Folder folder = Folder::selected(dir / "out");
  write_file(dir / "out/t.tmp", "x");
  const Identity recorded = target_version(dir / "out/t.tmp")->identity;
  EXPECT_TRUE(owned_temporary(dir / "out/t.tmp", folder, recorded));
  // Same device, but a file number one higher: matching the path and folder is not enough.
  EXPECT_FALSE(owned_temporary(dir / "out/t.tmp", folder, Identity{recorded.device, recorded.file + 1}));

  std::filesystem::rename(dir / "out/t.tmp", dir / "out/u.tmp");
  // The link leads to the very file that was recorded. A check that followed links would find the
  // right identity, so the link itself has to be noticed.
  std::filesystem::create_symlink(dir / "out/u.tmp", dir / "out/t.tmp");
  EXPECT_FALSE(owned_temporary(dir / "out/t.tmp", folder, recorded));

  std::filesystem::rename(dir / "out", dir / "gone");
  std::filesystem::create_directory(dir / "out");
  write_file(dir / "out/v.tmp", "x");
  // u.tmp is still the recorded file in the original directory, but that directory no longer sits
  // at the path stored in folder, so ownership is denied.
  EXPECT_FALSE(owned_temporary(dir / "gone/u.tmp", folder, recorded));
}

TEST(TargetVersion, AbsentRegularOrRefused) {
  TempDir dir;
  // An absent target is a normal answer, not a refusal, since saving under a new name starts from
  // it.
  EXPECT_EQ(target_version(dir / "none.pdf"), std::nullopt);
  write_file(dir / "a.pdf", "abc");
  EXPECT_EQ(target_version(dir / "a.pdf")->length, 3u);
  std::filesystem::create_symlink(dir / "a.pdf", dir / "link.pdf");
  try {
    target_version(dir / "link.pdf");
    ADD_FAILURE() << "a link was accepted";
  } catch (const Refusal& refusal) {
    EXPECT_STREQ(refusal.what(), "The selected file changed. Choose a regular file in Save As.");
  }
}

// A save commit while another program changes the target during the write.
class CommitReport : public ::testing::Test {
 protected:
  // Sets the session directly in the shared state and keeps a copy, so the commit's session check
  // passes unless a test alters it.
  void SetUp() override {
    session = files.inner.with([](Inner& inner) {
      inner.session = "s-1";
      return *inner.session;
    });
    write_file(target_path(), "theirs v1");
  }
  std::filesystem::path target_path() const { return dir / "shift.pdf"; }
  // Returns the refusal sentence, or an empty string when the commit went through. The order
  // matters: the version is taken before the write, and change runs after the temporary is
  // complete but before commit_report, the window in which another program could interfere.
  std::string save_with_change(const std::function<void()>& change) {
    const SaveTarget target = selected_target(target_path(), Format::pdf);
    const auto before = target_version(target.path);
    try {
      write_atomic(target.path, as_bytes("%PDF-ours"), [&](const WrittenFile& written) {
        change();
        commit_report(files, written, target, before, session, Format::pdf);
      });
    } catch (const Refusal& refusal) {
      return refusal.what();
    }
    return "";
  }

  TempDir dir;
  ReportFiles files{std::nullopt};
  std::string session;
};

TEST_F(CommitReport, TargetRewrittenInPlaceIsNotReplaced) {
  // The file is rewritten under the same name and grows from 9 to 17 bytes, so the length differs
  // even if the clock is too coarse to show a new time.
  EXPECT_EQ(save_with_change([&] { write_file(target_path(), "theirs v2, longer"); }),
            "The selected file changed while saving. Nothing was replaced.");
  EXPECT_EQ(read_file(target_path()), "theirs v2, longer");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"shift.pdf"});
}

TEST_F(CommitReport, TargetReplacedOrDeletedIsNotReplaced) {
  EXPECT_EQ(save_with_change([&] {
              write_file(dir / "other", "replacement");
              std::filesystem::rename(dir / "other", target_path());
            }),
            "The selected file changed while saving. Nothing was replaced.");
  EXPECT_EQ(read_file(target_path()), "replacement");
  // This time the version taken before the write exists and the target is gone at commit. The save
  // must not bring the deleted file back.
  EXPECT_EQ(save_with_change([&] { std::filesystem::remove(target_path()); }),
            "The selected file changed while saving. Nothing was replaced.");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
}

TEST_F(CommitReport, SessionEndedOrFolderSwappedMeanwhile) {
  EXPECT_EQ(save_with_change([&] { files.inner.with([](Inner& inner) { inner.session.reset(); }); }),
            kSessionSentence);
  EXPECT_EQ(read_file(target_path()), "theirs v1");
  // Puts the session back so that the next save is stopped by the folder check and not by the
  // session check.
  files.inner.with([](Inner& inner) { inner.session = "s-1"; });

  EXPECT_EQ(save_with_change([&] {
              // The temporary moves away with the old folder, and a new, empty folder takes over
              // the path. Only the folder's identity tells the two apart.
              std::filesystem::rename(dir.path(), dir.path().string() + "-moved");
              std::filesystem::create_directory(dir.path());
            }),
            kFolderChangedSentence);
  // The renamed folder lies beside dir, not inside it, so it is removed here explicitly.
  std::filesystem::remove_all(dir.path().string() + "-moved");
}

TEST_F(CommitReport, UnchangedTargetIsReplaced) {
  EXPECT_EQ(save_with_change([] {}), "");
  EXPECT_EQ(read_file(target_path()), "%PDF-ours");
}

}  // namespace
}  // namespace zuvo::report_files
