/*
 * Checks how a folder is remembered: as a canonical path together with the identity of the
 * directory found there. Folder::selected creates that pair, validate compares it with the disk
 * later, and destination turns it into the JSON shown to the user without refusing. PreferenceFile
 * stores the pair as one JSON record and, on load, treats a missing, oversized or malformed record
 * as no folder at all.
 */
#include "folder.hpp"

#include <gtest/gtest.h>

#include "preference_file.hpp"
#include "refusal.hpp"
#include "temp_dir.hpp"

namespace zuvo::report_files {
namespace {

using testing::TempDir;
using testing::write_file;

// An empty result means the step finished without a refusal; exceptions of other types are not
// caught here.
std::string refusal_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const Refusal& refusal) {
    return refusal.what();
  }
  return "";
}

TEST(Folder, SelectedIsCanonicalAndThroughLinks) {
  TempDir dir;
  std::filesystem::create_directories(dir / "real/inner");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  // The path resolves in steps: link becomes real, the "." disappears, and inner/../inner shrinks
  // to inner. The result is real/inner, so both ways of choosing the folder compare equal.
  const Folder folder = Folder::selected(dir / "link/./inner/../inner");
  EXPECT_EQ(folder.path, dir / "real/inner");
  EXPECT_EQ(folder, Folder::selected(dir / "real/inner"));
}

TEST(Folder, SelectedRefusesMissingAndFiles) {
  TempDir dir;
  write_file(dir / "file", "x");
  EXPECT_EQ(refusal_of([&] { Folder::selected(dir / "missing"); }), kGeneralSentence);
  // A file that exists gets the same sentence as a missing path: only a directory can be selected.
  EXPECT_EQ(refusal_of([&] { Folder::selected(dir / "file"); }), kGeneralSentence);
}

TEST(Folder, ValidateNoticesRecreatedAndMovedFolders) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  const Folder folder = Folder::selected(dir / "out");
  EXPECT_EQ(refusal_of([&] { folder.validate(); }), "");

  std::filesystem::rename(dir / "out", dir / "moved");
  // With nothing at the path, validate gives the general sentence. Once a new directory takes the
  // name, it reports a changed folder, because the path matches but the identity does not.
  EXPECT_EQ(refusal_of([&] { folder.validate(); }), kGeneralSentence);
  std::filesystem::create_directory(dir / "out");
  EXPECT_EQ(refusal_of([&] { folder.validate(); }), kFolderChangedSentence);

  // The same directory reached through a different path is not the remembered one either.
  std::filesystem::create_directory_symlink(dir / "moved", dir / "alias");
  // Built by hand because Folder::selected would resolve the link. The identity is right and only
  // the path is not canonical, so both halves of the pair have to match.
  const Folder through_link{dir / "alias", Folder::selected(dir / "moved").identity};
  EXPECT_EQ(refusal_of([&] { through_link.validate(); }), kFolderChangedSentence);
}

TEST(Destination, OnlyFolderAndAvailable) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  const Folder folder = Folder::selected(dir / "out");
  EXPECT_EQ(destination(std::nullopt).dump(), R"({"folder":null,"available":false})");
  EXPECT_EQ(destination(folder).dump(), R"({"folder":")" + (dir / "out").string() + R"(","available":true})");

  std::filesystem::rename(dir / "out", dir / "old");
  // Where validate would refuse, destination answers with available set to false, so the user
  // interface can still show the old path.
  EXPECT_EQ(destination(folder)["available"], false);
  // Deleted only after its replacement exists, so the file system cannot hand the replacement
  // the same inode number.
  std::filesystem::create_directory(dir / "out");
  std::filesystem::remove(dir / "old");
  EXPECT_EQ(destination(folder)["available"], false);
  EXPECT_EQ(destination(folder)["folder"], (dir / "out").string());
}

TEST(Destination, PathBytesThatAreNotTextAreReplaced) {
  // The folder does not exist, and none is needed: the path is converted to text either way, with
  // the one bad byte replaced by U+FFFD.
  const Folder folder{"/tmp/zuvo-\xFF-missing", {}};
  EXPECT_EQ(destination(folder)["folder"], "/tmp/zuvo-\xEF\xBF\xBD-missing");
}

TEST(PreferenceFile, ParseAcceptsOnlyTheRecordShape) {
  struct Case {
    const char* text;
    bool parsed;
  };
  // Key order and unknown keys do not matter, and 18446744073709551615 is the largest unsigned
  // 64-bit value. Duplicate keys are refused at both levels, since keeping either value would be a
  // guess. Negative numbers, fractions, wrong types and cut-off text also give no folder.
  const Case cases[] = {
      {R"({"path":"/srv/reports","identity":{"device":2049,"file":131}})", true},
      {R"({"identity":{"file":131,"device":2049},"path":"/srv/reports","extra":[1]})", true},
      {R"({"path":"/srv/reports","identity":{"device":18446744073709551615,"file":1}})", true},
      {R"({"path":"/srv/reports"})", false},
      {R"({"identity":{"device":1,"file":2}})", false},
      {R"({"path":"/a","path":"/b","identity":{"device":1,"file":2}})", false},
      {R"({"path":"/a","identity":{"device":1,"device":3,"file":2}})", false},
      {R"({"path":7,"identity":{"device":1,"file":2}})", false},
      {R"({"path":"/a","identity":{"device":-1,"file":2}})", false},
      {R"({"path":"/a","identity":{"device":1.5,"file":2}})", false},
      {R"({"path":"/a","identity":[1,2]})", false},
      {R"(["/a"])", false},
      {R"({"path":"/a",)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_folder(c.text).has_value(), c.parsed) << c.text;
  const auto folder = parse_folder(cases[0].text);
  EXPECT_EQ(folder->path, "/srv/reports");
  // Device and file are matched by key name: 2049 is the device and 131 the file.
  EXPECT_EQ(folder->identity, (Identity{2049, 131}));
}

TEST(PreferenceFile, RememberWritesCompactRecordAt0600AndLoadReadsIt) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  const Folder folder = Folder::selected(dir / "out");
  // Neither config nor config/zuvo exists yet, so remember has to create both levels.
  const PreferenceFile preferences(dir / "config/zuvo");
  preferences.remember(folder);

  const auto path = dir / "config/zuvo/report-destination.json";
  EXPECT_EQ(testing::read_file(path), serialise_folder(folder));
  EXPECT_EQ(serialise_folder(folder).find(' '), std::string::npos);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(preferences.load(), folder);
  // The record is the only entry, so writing it left no temporary file behind.
  EXPECT_EQ(testing::entries(dir / "config/zuvo"), std::vector<std::string>{"report-destination.json"});

  // A later write keeps the permission bits the user gave the file.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  // Stores a different folder, so the load at the end proves that the record was really replaced
  // while its mode stayed.
  preferences.remember(Folder::selected(dir.path()));
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  EXPECT_EQ(preferences.load()->path, dir.path());
}

TEST(PreferenceFile, SizeLimitIs16384Bytes) {
  TempDir dir;
  const PreferenceFile preferences(dir.path());
  const std::string record = R"({"path":"/srv/reports","identity":{"device":1,"file":2}})";
  // JSON allows trailing spaces, so padding changes the size and nothing else. The record has 56
  // bytes and gets the limit minus 56 spaces, which lands exactly on the limit and is accepted.
  // One more space below is refused.
  write_file(dir / "report-destination.json", record + std::string(kPreferenceFileLimit - record.size(), ' '));
  EXPECT_TRUE(preferences.load().has_value());
  write_file(dir / "report-destination.json", record + std::string(kPreferenceFileLimit + 1 - record.size(), ' '));
  EXPECT_FALSE(preferences.load().has_value());
}

TEST(PreferenceFile, UnusableLocationsGiveNoFolderOrTheGeneralSentence) {
  TempDir dir;
  write_file(dir / "not-a-folder", "x");
  // The parent is a regular file, so the folder zuvo can never be created under it. Reading
  // quietly gives no folder, while writing has to tell the user.
  const PreferenceFile blocked(dir / "not-a-folder/zuvo");
  const Folder folder = Folder::selected(dir.path());
  EXPECT_FALSE(blocked.load().has_value());
  EXPECT_EQ(refusal_of([&] { blocked.remember(folder); }), kGeneralSentence);

  // No location is known at all. Loading still works as if nothing was stored, and only remember
  // refuses.
  const PreferenceFile unknown(std::nullopt);
  EXPECT_FALSE(unknown.load().has_value());
  EXPECT_EQ(refusal_of([&] { unknown.remember(folder); }), kGeneralSentence);
  EXPECT_FALSE(PreferenceFile(dir / "nothing-yet").load().has_value());

  // An empty path is not the same as no location: remember answers it with its own sentence
  // instead of the general one.
  const PreferenceFile no_folder(std::filesystem::path{});
  EXPECT_FALSE(no_folder.load().has_value());
  EXPECT_EQ(refusal_of([&] { no_folder.remember(folder); }), "Local preferences are unavailable.");
}

}  // namespace
}  // namespace zuvo::report_files
