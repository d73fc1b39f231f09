/*
 * Runs the dialog's save command and the write commands together on real files in a temporary
 * folder, with only the dialog itself faked. A test sets the path to pick, the save command asks
 * the fake, and the queued answer puts the file in the scope. Both command sets share that one
 * scope, which is how a pick in the first allows a write in the second. Several tests change the
 * disk between the two steps to see the write refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "plugins/dialog/dialog_commands.h"
#include "plugins/fs/fs_commands.h"
#include "plugins/fs/picked_files.h"
#include "plugins/testing/command_call.h"

namespace zuvo::fs {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using plugins::testing::answer;
using plugins::testing::call;
using plugins::testing::QueuedMainThread;

// Answers the dialog from the event loop with the path the test chose.
struct PickingDialogs final : webshell::DialogService {
  explicit PickingDialogs(QueuedMainThread& m) : main(m) {}
  void save_file(const webshell::SaveDialogRequest& r, webshell::PathChoice done) override {
    // Requests are kept so that tests can check what was passed on, or that nothing was.
    requests.push_back(r);
    // The answer is queued, not given at once, so the dialog counts as open until the queue runs.
    // The path is copied now, so changing it later does not affect this answer.
    main.post([done = std::move(done), pick = next] { done(pick); });
  }
  void pick_folder(const webshell::FolderDialogRequest&, webshell::PathChoice done) override { done(std::nullopt); }
  QueuedMainThread& main;
  std::optional<stdfs::path> next;
  std::vector<webshell::SaveDialogRequest> requests;
};

// Binary mode returns the bytes as stored. A missing file reads as an empty string, so existence
// has to be checked separately.
std::string read(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PickedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must be a writable array, because mkdtemp() fills in the X's in place.
    char tmpl[] = "/tmp/zuvo-fs-XXXXXX";
    dir = ::mkdtemp(tmpl);
    // Picks answer with resolved folders, so the expected paths must have no links in them even
    // where /tmp is one.
    dir = stdfs::canonical(dir);
  }
  void TearDown() override { stdfs::remove_all(dir); }

  // The page's save: the dialog answers `file`; the reply is what the page gets.
  webshell::CommandReply pick(const stdfs::path& file, json args = {{"defaultPath", "export.csv"}}) {
    dialogs.next = file;
    // The queue is handed over because the dialog's answer waits in it; without it there would be
    // no reply to return.
    return answer(dialog_set, "save", args, nullptr, &main);
  }
  webshell::CommandReply write_text(const std::string& path, const std::string& text) {
    return answer(fs_set, "write_text_file", {{"path", path}, {"contents", text}});
  }

  stdfs::path dir;
  // Members are built in this order, and the later ones hold references to the earlier: the
  // dialogs to the queue, the command sets to the dialogs and the scope. Moving a set up would
  // bind it to objects not yet built.
  QueuedMainThread main;
  PickingDialogs dialogs{main};
  webshell::FileScope scope;
  webshell::CommandSet dialog_set = dialog::make_dialog_commands(dialogs, scope);
  webshell::CommandSet fs_set = make_fs_commands(scope);
};

TEST_F(PickedFileTest, APickedFileCanBeWrittenAsTextAndAsBytes) {
  const stdfs::path file = dir / "speed.csv";
  const auto picked = pick(file, {{"defaultPath", "speed.csv"}, {"filters", {{{"name", "CSV"}, {"extensions", {"csv"}}}}}});
  ASSERT_TRUE(picked.ok()) << picked.sentence();
  EXPECT_EQ(picked.json(), file.string());
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].suggested_name, "speed.csv");
  EXPECT_EQ(dialogs.requests[0].filters[0].extensions, std::vector<std::string>{"csv"});

  // The text begins with a byte order mark and has no final line break; both must come through
  // unchanged.
  ASSERT_TRUE(write_text(file.string(), "\xEF\xBB\xBFMachine,RPM\nK-01,212").ok());
  EXPECT_EQ(read(file), "\xEF\xBB\xBFMachine,RPM\nK-01,212");

  ::chmod(file.c_str(), 0600);
  // The zero byte and 0xff would not survive handling as a C string or as UTF-8 text. The expected
  // string below needs its explicit length of 6 for the same zero.
  auto png = std::make_shared<const webshell::Bytes>(webshell::Bytes{0x89, 'P', 'N', 'G', 0, 0xff});
  ASSERT_TRUE(answer(fs_set, "write_file", {{"path", file.string()}}, png).ok());
  EXPECT_EQ(read(file), std::string("\x89PNG\0\xff", 6));
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "an existing file keeps its permissions";
  EXPECT_EQ(std::distance(stdfs::directory_iterator(dir), {}), 1) << "no temporary file is left behind";
}

TEST_F(PickedFileTest, PathsThatWereNotPickedAreRefused) {
  ASSERT_TRUE(pick(dir / "picked.txt").ok());
  // An empty choice stands for the user cancelling.
  dialogs.next.reset();
  EXPECT_TRUE(answer(dialog_set, "save", json::object(), nullptr, &main).json().is_null()) << "cancel answers null";

  const std::string refused[] = {
      (dir / "other.txt").string(),  // never picked
      "picked.txt",                  // relative
      (dir / "picked.txt/").string(),
      "/etc/passwd",
  };
  for (const auto& path : refused) {
    const auto reply = write_text(path, "x");
    ASSERT_FALSE(reply.ok()) << path;
    EXPECT_EQ(reply.sentence(), kNotInScope) << path;
  }
  EXPECT_FALSE(stdfs::exists(dir / "other.txt"));
  // The folder "sub" does not exist, so the match rests on the spelling alone: "sub/.." cancels
  // out.
  EXPECT_TRUE(write_text((dir / "sub" / ".." / "picked.txt").string(), "same file").ok())
      << "a spelling of the picked path that means the same file is the same file";
}

TEST_F(PickedFileTest, ALinkOrFolderSwappedInAfterThePickIsRefused) {
  const stdfs::path victim = dir / "victim.txt";
  std::ofstream(victim) << "keep me";

  const stdfs::path file = dir / "report.txt";
  ASSERT_TRUE(pick(file).ok());
  // The file did not exist at the pick, so its name is free for the link. The path is still in
  // scope, but it now resolves to victim.txt instead of the recorded report.txt.
  stdfs::create_symlink(victim, file);
  auto reply = write_text(file.string(), "overwritten");
  EXPECT_FALSE(reply.ok());
  EXPECT_NE(reply.sentence().find("not where it was"), std::string::npos) << reply.sentence();
  EXPECT_EQ(read(victim), "keep me");

  // The folder itself replaced by a link to another folder.
  stdfs::create_directory(dir / "exports");
  stdfs::create_directory(dir / "elsewhere");
  ASSERT_TRUE(pick(dir / "exports" / "a.txt").ok());
  stdfs::rename(dir / "exports", dir / "exports-old");
  // The path now resolves into "elsewhere", which differs from the recorded folder.
  stdfs::create_directory_symlink(dir / "elsewhere", dir / "exports");
  EXPECT_FALSE(write_text((dir / "exports" / "a.txt").string(), "x").ok());
  EXPECT_FALSE(stdfs::exists(dir / "elsewhere" / "a.txt"));

  // Same path, a new folder made in its place.
  stdfs::remove(dir / "exports");
  // Here the path resolves exactly as recorded, so only the device and inode can give the exchange
  // away. The original folder still exists as "exports-old", so its inode number cannot have been
  // reused.
  stdfs::create_directory(dir / "exports");
  EXPECT_FALSE(write_text((dir / "exports" / "a.txt").string(), "x").ok());
}

TEST_F(PickedFileTest, ALinkTheUserPickedIsFollowedOnceAtThePick) {
  stdfs::create_directory(dir / "real");
  std::ofstream(dir / "real" / "target.csv") << "old";
  stdfs::create_symlink(dir / "real" / "target.csv", dir / "shortcut.csv");
  ASSERT_TRUE(pick(dir / "shortcut.csv").ok());
  // The page goes on using the link's path, while the record leads to real/target.csv. The rename
  // happens in that folder, which is why the link is still a link afterwards.
  ASSERT_TRUE(write_text((dir / "shortcut.csv").string(), "new").ok());
  EXPECT_EQ(read(dir / "real" / "target.csv"), "new");
  EXPECT_TRUE(stdfs::is_symlink(dir / "shortcut.csv"));
}

TEST_F(PickedFileTest, SaveDialogArgumentsAreChecked) {
  struct Case {
    json args;
    // A part of the expected sentence. The words "argument defaultPath" and "argument filters"
    // occur in none of save_request_from()'s sentences, so those two cases are refused before it
    // runs.
    const char* words;
  } cases[] = {
      {{{"defaultPath", 5}}, "argument defaultPath"},
      {{{"defaultPath", "a\nb.csv"}}, "suggested file name"},
      {{{"filters", {{{"name", "CSV"}}}}}, "file type"},
      {{{"filters", {{{"name", "CSV"}, {"extensions", {"c/sv"}}}}}}, "file type"},
      {{{"filters", {{{"name", "CSV"}, {"extensions", json::array()}}}}}, "file type"},
      {{{"filters", "csv"}}, "argument filters"},
      {{{"title", ""}}, "title"},
  };
  for (const auto& c : cases) {
    const auto reply = answer(dialog_set, "save", c.args, nullptr, &main);
    ASSERT_FALSE(reply.ok()) << c.args;
    EXPECT_NE(reply.sentence().find(c.words), std::string::npos) << reply.sentence();
  }
  EXPECT_TRUE(dialogs.requests.empty());

  // A folder in the suggestion is a starting place only when it exists.
  pick(dir / "x.csv", {{"defaultPath", (dir / "x.csv").string()}});
  // The missing folder is no error: the dialog still opens, only without a starting place.
  pick(dir / "y.csv", {{"defaultPath", "/no/such/folder/y.csv"}});
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_EQ(dialogs.requests[0].folder, dir);
  EXPECT_EQ(dialogs.requests[0].suggested_name, "x.csv");
  EXPECT_FALSE(dialogs.requests[1].folder.has_value());
}

TEST_F(PickedFileTest, OneSaveDialogAtATime) {
  dialogs.next = dir / "one.txt";
  // The queue is not run here, so the first dialog has no answer yet. The second ask needs no
  // queue, as it is refused within the call.
  EXPECT_FALSE(call(dialog_set, "save", json::object()).has_value()) << "still open";
  const auto second = answer(dialog_set, "save", json::object());
  EXPECT_EQ(second.sentence(), "A save dialog is already open. Finish it first.");
  // Running the queue delivers the first answer, which clears the open flag.
  main.drain();
  EXPECT_TRUE(pick(dir / "two.txt").ok()) << "the next one opens once the first answered";
}

TEST_F(PickedFileTest, AFolderThatVanishedBeforeTheAnswerIsASentence) {
  const auto reply = pick(dir / "gone" / "x.txt");
  ASSERT_FALSE(reply.ok());
  EXPECT_NE(reply.sentence().find("could not be opened"), std::string::npos);
  // The failed pick recorded nothing, so the path is refused as one never chosen.
  EXPECT_EQ(write_text((dir / "gone" / "x.txt").string(), "x").sentence(), kNotInScope);
}

}  // namespace
}  // namespace zuvo::fs
