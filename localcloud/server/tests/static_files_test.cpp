/*
 * Builds a small folder tree with real files and symbolic links for each fixture test, and checks
 * how StaticFiles turns request paths into files, content types and HTTP answers. The tree is made
 * before a test and removed after it, so no test sees what another left on disk. Path rules are
 * checked through resolve() with one table of good and bad paths, while status, headers and body
 * are checked through answer(). The content type test needs no folder and runs without the
 * fixture.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "server/static_files.hpp"

namespace {
namespace fs = std::filesystem;
using lc::server::Incoming;
using lc::server::Request;
using lc::server::StaticFiles;
using lc::server::http::field;
using lc::server::http::status;
using lc::server::http::verb;

// The parent folders are made first because an output stream does not create them. The stream is a
// temporary that closes at the end of its statement, so the text is on disk before the next line
// runs.
void write(const fs::path &file, const std::string &text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// web/ holds a small build; secret/ beside it must never be answered, also
// not through links inside web/ or a sibling whose name starts like web's.
class StaticFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The random suffix keeps test runs at the same time out of each other's folders.
    base_ = fs::temp_directory_path() /
            ("lc-static-" + std::to_string(std::random_device{}()));
    web_ = base_ / "web";
    write(web_ / "index.html", "<!doctype html><div id=root></div>");
    write(web_ / "assets" / "index-AbC1.js", "console.log(1)");
    write(web_ / "assets" / "manrope.woff2", "wOF2");
    write(web_ / "zuvo-logo.svg", "<svg/>");
    write(web_ / ".env", "SECRET=1");
    write(base_ / "secret.txt", "secret");
    write(base_ / "web-other" / "secret.txt", "secret");
    // Two of these links leave web/: one names a file, the other a folder whose path begins with
    // the text of web's own path, so a plain comparison of leading characters would take it for
    // inside. The third stays inside and must be followed.
    fs::create_symlink(base_ / "secret.txt", web_ / "outside.txt");
    fs::create_symlink(base_ / "web-other", web_ / "escape");
    fs::create_symlink(web_ / "assets" / "index-AbC1.js", web_ / "inside.js");
  }
  // remove_all deletes links themselves without following them.
  void TearDown() override { fs::remove_all(base_); }

  fs::path base_, web_;
};

TEST_F(StaticFilesTest, ResolvesFilesInsideTheFolderOnly) {
  const StaticFiles files(web_);
  struct Case {
    // A std::string because one case holds a zero byte: 11 characters of "/index.html", the zero
    // and 3 of ".js" make 15, where a C string would end after 11.
    std::string path;
    const char *file; // relative to web/, nullptr: nothing is answered
    // Left null where the row is only about which file is found.
    const char *type = nullptr;
  };
  const std::vector<Case> cases = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"", "index.html", "text/html; charset=utf-8"},
      {"/assets/index-AbC1.js", "assets/index-AbC1.js",
       "text/javascript; charset=utf-8"},
      {"//assets//index-AbC1.js", "assets/index-AbC1.js"},
      {"/assets/manrope.woff2", "assets/manrope.woff2", "font/woff2"},
      {"/zuvo-logo.svg", "zuvo-logo.svg", "image/svg+xml"},
      {"/inside.js", "assets/index-AbC1.js"},
      // App routes boot the page; a missing file with an extension does not.
      {"/login", "index.html", "text/html; charset=utf-8"},
      {"/machines/A-01", "index.html"},
      {"/assets", "index.html"},
      {"/assets/missing.js", nullptr},
      {"/favicon.ico", nullptr},
      // Traversal, hidden files and links out of the folder.
      {"/../secret.txt", nullptr},
      {"/assets/../../secret.txt", nullptr},
      {"/assets/../index.html", nullptr},
      {"/..", nullptr},
      {"/./index.html", nullptr},
      {"/.env", nullptr},
      {"/outside.txt", nullptr},
      {"/escape/secret.txt", nullptr},
      {"/assets\\..\\..\\secret.txt", nullptr},
      {std::string("/index.html\0.js", 15), nullptr},
  };
  for (const auto &c : cases) {
    const auto found = files.resolve(c.path);
    if (!c.file) {
      // The message, with its look into found, is evaluated only when the check fails, that is
      // when a file was found.
      EXPECT_FALSE(found) << c.path << " answered " << found->file;
      continue;
    }
    // ASSERT leaves the test here, so the lines below do not look into an empty result.
    ASSERT_TRUE(found) << c.path;
    // Both sides are free of links: "/inside.js" has to come back as the path of
    // assets/index-AbC1.js.
    EXPECT_EQ(found->file, fs::canonical(web_ / c.file)) << c.path;
    if (c.type) {
      EXPECT_EQ(found->content_type, c.type) << c.path;
    }
  }
}

TEST(StaticContentTypes, NamesTheTypeByExtension) {
  // Only the last extension counts, so "a.JS.bak" is not a script, and a name without one gets the
  // general binary type.
  const std::vector<std::pair<const char *, const char *>> cases = {
      {"a.css", "text/css; charset=utf-8"},
      {"a.mjs", "text/javascript; charset=utf-8"},
      {"a.wasm", "application/wasm"},
      {"a.png", "image/png"},
      {"a.JS.bak", "application/octet-stream"},
      {"Makefile", "application/octet-stream"},
  };
  for (const auto &[name, type] : cases)
    EXPECT_EQ(lc::server::content_type_for(name), type) << name;
}

TEST_F(StaticFilesTest, AFolderWithoutAnIndexIsRefused) {
  // The folder exists here but has no index.html; in the next line the folder itself does not
  // exist.
  EXPECT_THROW(StaticFiles(web_ / "assets"), std::runtime_error);
  EXPECT_THROW(StaticFiles(base_ / "missing"), std::runtime_error);
}

TEST_F(StaticFilesTest, AnswersGetHeadAndMissingFiles) {
  const StaticFiles files(web_);
  Request req;
  req.method(verb::get);
  const auto got = files.answer(Incoming{req, "/assets/index-AbC1.js", {}, ""});
  EXPECT_EQ(got.result(), status::ok);
  EXPECT_EQ(got.body(), "console.log(1)");
  EXPECT_EQ(got[field::content_type], "text/javascript; charset=utf-8");
  EXPECT_EQ(got["X-Content-Type-Options"], "nosniff");

  req.method(verb::head);
  const auto head =
      files.answer(Incoming{req, "/assets/index-AbC1.js", {}, ""});
  EXPECT_EQ(head.result(), status::ok);
  EXPECT_TRUE(head.body().empty());
  // HEAD reports the 14 bytes of "console.log(1)" that GET would send, though its body is empty.
  EXPECT_EQ(head[field::content_length], "14");

  req.method(verb::get);
  const auto missing = files.answer(Incoming{req, "/../secret.txt", {}, ""});
  EXPECT_EQ(missing.result(), status::not_found);
  // The body is checked as well, since a 404 could still carry the file's text.
  EXPECT_NE(missing.body(), "secret");
}

} // namespace
