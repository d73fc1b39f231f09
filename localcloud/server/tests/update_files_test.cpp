/*
 * Runs UpdateFiles on a temporary folder with one ten-byte package and compares the status,
 * headers and body of what it answers. The tests send their requests through ask(), which calls
 * answer() directly, so no server or socket is involved. No feed file exists after the setup; the
 * feed test first sees that state and then publishes one itself.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "server/update_files.hpp"

namespace {
namespace fs = std::filesystem;
using lc::server::Incoming;
using lc::server::Request;
using lc::server::UpdateFiles;
using lc::server::http::field;
using lc::server::http::status;
using lc::server::http::verb;

class UpdateFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(folder_);
    // Each digit equals its own offset, so the expected body of a range can be read off: bytes 7
    // to 9 are "789".
    std::ofstream(folder_ / "zuvo-1.0.7", std::ios::binary) << "0123456789";
    // This file lies one level above the served folder, so the traversal case names something that
    // exists and its 404 comes from the name check.
    std::ofstream(folder_.parent_path() / "secret.json") << "{}";
    files_.set_origin("http://127.0.0.1:39111");
  }
  void TearDown() override { fs::remove_all(folder_); }

  lc::server::Response ask(verb method, const std::string &path,
                           const std::string &range = "") {
    // The 11 is HTTP version 1.1. A Range header is set only when one is given, so the default
    // asks for the whole file.
    Request raw{method, path, 11};
    if (!range.empty())
      raw.set(field::range, range);
    const Incoming in{raw, path, {}, "127.0.0.1"};
    return files_.answer(in);
  }

  // folder_ has to stay above files_: members are initialised in the order of declaration, and
  // files_ is built from folder_.
  fs::path folder_ = fs::temp_directory_path() /
                     ("lc-updates-" + std::to_string(std::random_device{}()));
  UpdateFiles files_{folder_};
};

TEST_F(UpdateFilesTest, TheFeedIsNoContentUntilOneIsPublished) {
  EXPECT_EQ(ask(verb::get, "/_local/updates/linux-x86_64.json").result(),
            status::no_content);
  // Written after the first request to the same UpdateFiles, so this also shows that a new feed is
  // noticed without a restart.
  std::ofstream(folder_ / "linux-x86_64.json")
      << R"({"url":"{{origin}}/_local/updates/zuvo-1.0.7"})";
  const auto r = ask(verb::get, "/_local/updates/linux-x86_64.json");
  EXPECT_EQ(r.result(), status::ok);
  EXPECT_EQ(r.body(),
            R"({"url":"http://127.0.0.1:39111/_local/updates/zuvo-1.0.7"})");
}

TEST_F(UpdateFilesTest, PackagesAnswerHeadAndOneRange) {
  const auto head = ask(verb::head, "/_local/updates/zuvo-1.0.7");
  EXPECT_EQ(head.result(), status::ok);
  EXPECT_EQ(head[field::content_length], "10");
  EXPECT_TRUE(head.body().empty());
  EXPECT_EQ(head[field::accept_ranges], "bytes");

  EXPECT_EQ(ask(verb::get, "/_local/updates/zuvo-1.0.7").body(), "0123456789");
  struct Case {
    std::string range;
    status expected;
    std::string body, content_range;
  };
  // An end past the file is cut to its last byte, a start at 10 is already one past it, and the
  // forms with no start or with two ranges are refused.
  for (const auto &c : std::initializer_list<Case>{
           {"bytes=0-3", status::partial_content, "0123", "bytes 0-3/10"},
           {"bytes=0-524287", status::partial_content, "0123456789",
            "bytes 0-9/10"},
           {"bytes=7-", status::partial_content, "789", "bytes 7-9/10"},
           {"bytes=10-", status::range_not_satisfiable, "", "bytes */10"},
           {"bytes=-3", status::range_not_satisfiable, "", "bytes */10"},
           {"bytes=0-1,4-5", status::range_not_satisfiable, "",
            "bytes */10"}}) {
    const auto r = ask(verb::get, "/_local/updates/zuvo-1.0.7", c.range);
    EXPECT_EQ(r.result(), c.expected) << c.range;
    // A 416 answer carries a message for people, whose wording is not checked.
    if (c.expected == status::partial_content) {
      EXPECT_EQ(r.body(), c.body) << c.range;
    }
    EXPECT_EQ(r[field::content_range], c.content_range) << c.range;
  }
}

TEST_F(UpdateFilesTest, OnlyPlainNamesInsideTheFolder) {
  // The first four fail the name check; "missing" passes it but has no file. It must not end in
  // .json, as an absent feed answers 204.
  for (const char *path :
       {"/_local/updates/../secret.json", "/_local/updates/.hidden",
        "/_local/updates/", "/_local/updates/a/b", "/_local/updates/missing"})
    EXPECT_EQ(ask(verb::get, path).result(), status::not_found) << path;
}

} // namespace
