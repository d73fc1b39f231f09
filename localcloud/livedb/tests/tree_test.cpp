/*
 * Checks the realtime tree, the message framing and the access rules of the live database. The
 * tree tests share a fixture that keeps a store in a temporary directory: values are written
 * through the tree and read back from memory, or from the database file once both objects have
 * been rebuilt over it. The frame tests feed strings to an assembler and look at when a message
 * comes out, and the rules test walks a table of paths for one member.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "livedb/frames.hpp"
#include "livedb/rules.hpp"
#include "livedb/tree.hpp"

namespace {
namespace fs = std::filesystem;
using lc::livedb::LiveChange;
using nlohmann::json;

// Gives each test its own directory, store and tree. The tree holds a reference to the store, so
// teardown goes tree, store, files.
class TreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and test name keep parallel runs out of each other's files; clearing the
    // directory first removes what an interrupted run may have left under the same name.
    dir_ = fs::temp_directory_path() /
           ("lc-tree-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    store_ = std::make_unique<lc::store::Store>(dir_ / "t.sqlite", clock_);
    tree_ = std::make_unique<lc::livedb::Tree>(*store_, clock_);
  }
  void TearDown() override {
    tree_.reset();
    store_.reset();
    fs::remove_all(dir_);
  }
  // Acts as a restart: the new tree has nothing but the stored rows to start from, so a get after
  // this shows what was persisted.
  void reopen() {
    tree_.reset();
    store_ = std::make_unique<lc::store::Store>(dir_ / "t.sqlite", clock_);
    tree_ = std::make_unique<lc::livedb::Tree>(*store_, clock_);
  }

  // Declared before the store and the tree, which are both built with it, so that it is destroyed
  // after them.
  lc::Clock clock_{7000};
  fs::path dir_;
  std::unique_ptr<lc::store::Store> store_;
  std::unique_ptr<lc::livedb::Tree> tree_;
};

TEST_F(TreeTest, SetUpdateAndDeleteShapeTheTree) {
  auto &t = *tree_;
  t.set("live/G1", {{"status", "running"}, {"m", {{"A01", {1, 2, 3}}}}});
  // Update keys are paths: m/A02 is added beside m/A01, where a set on m would have dropped A01.
  t.update("live/G1",
           {{"status", "paused"}, {"m/A02", {4}}, {"meta/by", "sim"}});
  EXPECT_EQ(t.get("live/G1/status"), "paused");
  EXPECT_EQ(t.get("/live//G1/m/A02/"), json({4}));
  EXPECT_EQ(t.get("live/G1/meta"), json({{"by", "sim"}}));
  // Deleting the last child removes the empty parents too.
  t.update("live/G1", {{"meta/by", nullptr}});
  EXPECT_EQ(t.get("live/G1/meta"), nullptr);
  // A get answers null both for an absent key and for one holding null, so the parent is asked
  // whether the key itself is gone.
  EXPECT_FALSE(t.get("live/G1").contains("meta"));
  t.set("live/G1/m", json::object());
  EXPECT_EQ(t.get("live/G1/m"), nullptr);
  // A leaf can become a node and back.
  t.set("live/G1/status/deep", 1);
  EXPECT_EQ(t.get("live/G1/status"), json({{"deep", 1}}));
  t.set("live/G1/status", "x");
  // The path now runs through the string "x", which has no children, so it reads as null.
  EXPECT_EQ(t.get("live/G1/status/deep"), nullptr);
  t.set("", nullptr);
  EXPECT_EQ(t.get(""), nullptr);
}

TEST_F(TreeTest, RefusesBadPathsAndKeys) {
  for (const char *bad : {"live/.info", "a$b", "a#", "a[1]", "x/y]"})
    EXPECT_THROW(tree_->set(bad, 1), std::invalid_argument) << bad;
  // Here the path is fine and the key inside the value is refused.
  EXPECT_THROW(tree_->set("ok", {{"bad.key", 1}}), std::invalid_argument);
  EXPECT_THROW(tree_->update("ok", json::array()), std::invalid_argument);
  EXPECT_THROW(tree_->set("ok", {{".sv", "unknown"}}), std::invalid_argument);
  // The refusals come before the tree is touched, so nothing of the failed writes may show.
  EXPECT_EQ(tree_->get("ok"), nullptr);
}

TEST_F(TreeTest, ResolvesServerValues) {
  tree_->set("c", {{"at", {{".sv", "timestamp"}}}, {"n", 5}});
  // The clock is read a second time here, after the write, hence the tolerance.
  EXPECT_NEAR(tree_->get("c/at").get<double>(),
              static_cast<double>(clock_.now_ms()), 100.0);
  // The stored 5 becomes 5 + 2 = 7, while fresh has no number to add to and takes the 3 itself.
  tree_->update("c", {{"n", {{".sv", {{"increment", 2}}}}},
                      {"fresh", {{".sv", {{"increment", 3}}}}}});
  EXPECT_EQ(tree_->get("c/n"), 7);
  EXPECT_EQ(tree_->get("c/fresh"), 3);
}

TEST_F(TreeTest, ListenersGetChangesNarrowedToTheirPath) {
  struct Case {
    std::string listen;
    std::function<void(lc::livedb::Tree &)> write;
    std::vector<std::pair<std::string, json>> expected;
  };
  // The cases run in order on this one tree, so each starts from what the writes before it left.
  tree_->set("live", {{"G1", {{"a", 1}, {"b", 2}}}, {"G2", {{"a", 9}}}});
  const std::vector<Case> cases = {
      {"live/G1", [](auto &t) { t.set("live/G1/a", 5); }, {{"live/G1/a", 5}}},
      {"live/G1/a",
       [](auto &t) {
         // A write above the listener is reported at the listener's own path. It also drops G1/b
         // and G2 from the tree for the cases that follow.
         t.set("live", {{"G1", {{"a", 6}}}});
       },
       {{"live/G1/a", 6}}},
      {"live/G1", [](auto &t) { t.set("live/G2/a", 1); }, {}},
      {"live/G1",
       [](auto &t) {
         // G1/b is already gone by now, yet its null is still reported: changes follow the written
         // paths, not a comparison of old and new values.
         t.update("live", {{"G1/b", nullptr}, {"G2/a", 3}});
       },
       {{"live/G1/b", nullptr}}},
      {"live/G1/zz",
       [](auto &t) { t.set("live/G1", nullptr); },
       {{"live/G1/zz", nullptr}}},
  };
  for (const auto &c : cases) {
    std::vector<LiveChange> got;
    auto sub = tree_->listen(c.listen, [&](const std::vector<LiveChange> &ch) {
      got.insert(got.end(), ch.begin(), ch.end());
    });
    c.write(*tree_);
    // This has to end the test on a mismatch, because the loop below indexes the expected list by
    // the size of got.
    ASSERT_EQ(got.size(), c.expected.size()) << c.listen;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].path, c.expected[i].first);
      EXPECT_EQ(got[i].value, c.expected[i].second);
    }
  }
}

// The reset runs inside the write that called the listener, so it takes the tree's mutex again on
// the same thread and changes the listener map during publishing.
TEST_F(TreeTest, AListenerMayUnsubscribeItselfAndStopsAfterReset) {
  int calls = 0;
  lc::Subscription sub;
  sub = tree_->listen("x", [&](const auto &) {
    ++calls;
    sub.reset();
  });
  tree_->set("x", 1);
  tree_->set("x", 2);
  EXPECT_EQ(calls, 1);
}

TEST_F(TreeTest, PersistsEveryLeafAcrossRestarts) {
  tree_->set("live/G1", {{"a", 1}, {"m", {{"A01", {1, 2}}}}});
  // A01 is the last child of m, so m disappears with it.
  tree_->update("live/G1", {{"m/A01", nullptr}, {"t", 99}});
  // The stored leaf live/G1/a has to give way to live/G1/a/b; a row left for both would put a leaf
  // and a node at one path on reload.
  tree_->set("live/G1/a/b", "nested");
  tree_->set("users/u1", {{"note", "x"}});
  tree_->set("users/u1", nullptr);
  const json before = tree_->get("");
  reopen();
  EXPECT_EQ(tree_->get(""), before);
  EXPECT_EQ(tree_->get("live/G1"), json({{"a", {{"b", "nested"}}}, {"t", 99}}));
}

TEST_F(TreeTest, StoredLeavesFollowEveryKindOfWrite) {
  // Each write is followed by a restart: what comes back must be what was
  // there.
  const std::vector<std::function<void(lc::livedb::Tree &)>> writes = {
      [](auto &t) {
        t.set("live/G1", {{"t", 1},
                          {"m", {{"A01", {1, 2}}, {"A02", {3}}}},
                          {"h", {{"A01", {{"r", 1}}}}}});
      },
      [](auto &t) {
        // A set replaces the whole subtree, so the row of a leaf missing from the new value has to
        // be deleted too.
        t.set(
            "live/G1",
            {{"t", 2}, {"m", {{"A01", {1, 2}}}}, {"h", {{"A01", {{"r", 2}}}}}});
      },                                             // A02 gone
      [](auto &t) { t.set("live/G1/t/deep", "x"); }, // a leaf becomes a node
      [](auto &t) { t.set("live/G1/t", 7); },        // and a leaf again
      [](auto &t) {
        t.set("live/G1/t/none", nullptr);
      }, // deleting below a leaf changes nothing
      [](auto &t) {
        t.update("live", {{"G1/m/A01", nullptr}, {"G2", {{"t", 3}}}});
      },
      [](auto &t) {
        // A root write has to clear the rows of everything outside the new value.
        t.set("", {{"other", {{"k", true}}}});
      },
  };
  for (std::size_t i = 0; i < writes.size(); ++i) {
    writes[i](*tree_);
    const json expected = tree_->get("");
    reopen();
    EXPECT_EQ(tree_->get(""), expected) << "after write " << i;
  }
  // Compares with a written-out tree, since the loop alone would accept a write that was lost in
  // memory and on disk alike.
  EXPECT_EQ(tree_->get(""), json({{"other", {{"k", true}}}}));
}

TEST(Frames, SplitsAndReassemblesLongMessages) {
  const std::string message = "{\"d\":\"" + std::string(40000, 'x') + "\"}";
  const auto frames = lc::livedb::split_message(message);
  // The message has 6 + 40000 + 2 = 40008 characters, sent as three fragments after a frame
  // holding their count.
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0], "3");
  lc::livedb::FrameAssembler a;
  std::optional<std::string> out;
  for (const auto &f : frames) {
    // Checked before each feed, so a message that came out ahead of the last fragment would fail
    // here.
    EXPECT_FALSE(out);
    out = a.feed(f);
  }
  EXPECT_EQ(out, message);
  EXPECT_EQ(lc::livedb::split_message("{}"), std::vector<std::string>{"{}"});
}

TEST(Frames, KeepAliveAndCountsCarryNoMessage) {
  lc::livedb::FrameAssembler a;
  EXPECT_FALSE(a.feed("0"));
  EXPECT_FALSE(a.waiting());
  EXPECT_FALSE(a.feed("99999")); // over the fragment limit: ignored
  EXPECT_FALSE(a.waiting());
  EXPECT_EQ(a.feed("1234567"), "1234567"); // too long to be a count
  EXPECT_FALSE(a.feed("2"));
  EXPECT_FALSE(a.feed("{\"a\":"));
  // While fragments are awaited, a frame starting with a digit is content, not a count.
  EXPECT_EQ(a.feed("1}"), "{\"a\":1}");
}

TEST(Frames, AMessageGrowingPastItsBoundEndsTheConnection) {
  const std::string slice(lc::livedb::kMaxFrameChars, 'x');
  // Rounded down, so this many full fragments stay within the bound and one more goes past it.
  const std::size_t fits = lc::livedb::kMaxMessageChars / slice.size();
  struct Case {
    const char *name;
    std::string count;  // the count frame, when there is one
    std::size_t big;    // then a frame of this many characters, when not 0
    std::size_t slices; // then this many full fragments
    bool too_big;
  };
  const std::vector<Case> cases = {
      {"one huge fragment", "2", lc::livedb::kMaxMessageChars + 1, 0, true},
      {"one huge plain frame", "", lc::livedb::kMaxMessageChars + 1, 0, true},
      {"many fragments past the bound", std::to_string(fits + 1), 0, fits + 1,
       true},
      {"fragments up to the bound", std::to_string(fits), 0, fits, false},
  };
  for (const auto &c : cases) {
    lc::livedb::FrameAssembler a;
    std::optional<std::string> last;
    if (!c.count.empty())
      last = a.feed(c.count);
    if (c.big)
      last = a.feed(std::string(c.big, 'x'));
    for (std::size_t i = 0; i < c.slices; ++i)
      last = a.feed(slice);
    EXPECT_EQ(a.too_big(), c.too_big) << c.name;
    // A message comes out exactly when the bound was kept.
    EXPECT_EQ(last.has_value(), !c.too_big) << c.name;
    if (c.too_big) {
      EXPECT_FALSE(a.feed("{}")) << c.name << ": nothing after the bound";
    }
  }
}

// The member may read below its two gateways but write nothing there, and may do both on its own
// user node. Parents such as "live" and "users" are refused because they would take in other
// members' data.
TEST(Rules, ReadOnlyOwnGatewaysWriteOnlyOwnNode) {
  lc::auth::Membership m{"u1", "owner", "f1", {"G1", "G2"}};
  const std::optional<lc::auth::Membership> who = m;
  struct Case {
    const char *path;
    bool read, write;
  };
  for (const Case c :
       std::vector<Case>{{"live/G1", true, false},
                         {"live/G2/accepted_ingest_revision", true, false},
                         {"live/G3", false, false},
                         {"live", false, false},
                         {"", false, false},
                         {"users/u1/prefs", true, true},
                         {"users/u1", true, true},
                         {"users/u2", false, false},
                         {"users", false, false},
                         {"other/x", false, false}}) {
    EXPECT_EQ(lc::livedb::may_read(who, c.path), c.read) << c.path;
    EXPECT_EQ(lc::livedb::may_write(who, c.path), c.write) << c.path;
    // Without a membership even the paths this member may read are closed.
    EXPECT_FALSE(lc::livedb::may_read(std::nullopt, c.path));
  }
}

} // namespace
