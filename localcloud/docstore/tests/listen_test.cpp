/*
 * Drives ListenTargets directly against a MemoryBackend, with no HTTP or channel around it, and
 * checks the exact order of the messages a client would get. Tests write through the store, whose
 * commit callback leaves the result in last_commit_; changed() feeds those changes to the targets
 * and describe() turns the JSON into short lines to compare. A new commit overwrites last_commit_,
 * so changed() has to run after a write and before the next one if its messages matter. Targets
 * stay registered within a test, so later expectations depend on the earlier steps.
 */
#include <gtest/gtest.h>

#include "docstore/listen.hpp"
#include "docstore/memory_backend.hpp"
#include "docstore/paths.hpp"
#include "docstore/server_writes.hpp"

using namespace lc::docstore;

namespace {

const std::string kDb = "projects/zuvo-local/databases/(default)";
const std::string kRoot = kDb + "/documents";

// A short description of each message: "ADD 2", "doc 2 orders/O1", "CURRENT 2",
// "global", ...
std::vector<std::string> describe(const std::vector<json> &messages) {
  std::vector<std::string> out;
  for (const auto &m : messages) {
    if (m.contains("targetChange")) {
      const json &t = m["targetChange"];
      // A target change without ids speaks for the whole stream. It counts as the global snapshot
      // when it carries a read time.
      if (!t.contains("targetIds")) {
        out.push_back(t.contains("readTime") ? "global" : "?");
        continue;
      }
      std::string s = t.value("targetChangeType", "NO_CHANGE");
      for (int id : t["targetIds"])
        s += " " + std::to_string(id);
      if (t.contains("cause"))
        s += " cause " + std::to_string(t["cause"]["code"].get<int>());
      out.push_back(s);
    } else if (m.contains("documentChange")) {
      out.push_back(
          "doc " +
          std::to_string(m["documentChange"]["targetIds"][0].get<int>()) + " " +
          parse_name(m["documentChange"]["document"]["name"].get<std::string>())
              ->relative);
    } else {
      // A delete means the document is gone; a remove means it still exists but has left the
      // target's set. Both name the document by its full name in a plain field, unlike a document
      // change, which nests it.
      const std::string kind =
          m.contains("documentDelete") ? "documentDelete" : "documentRemove";
      out.push_back(
          (kind == "documentDelete" ? "delete " : "remove ") +
          std::to_string(m[kind]["removedTargetIds"][0].get<int>()) + " " +
          parse_name(m[kind]["document"].get<std::string>())->relative);
    }
  }
  return out;
}

using Lines = std::vector<std::string>;

class ListenFixture : public ::testing::Test {
protected:
  // The callback has run by the time commit returns, so put() and drop() leave last_commit_ ready
  // for changed().
  void SetUp() override {
    store_.on_commit([this](const CommitResult &r) { last_commit_ = r; });
  }
  void put(const std::string &path, json plain) {
    store_.commit(json::array({set_write(kDb, path, plain)}), kDb);
  }
  void drop(const std::string &path) {
    store_.commit(json::array({delete_write(kDb, path)}), kDb);
  }
  // The read check refuses paths that start with "secret" (rfind from position 0 is a prefix test)
  // and allows the others, which is how one test gets a denied target without any real rules.
  Lines add(json target) {
    return describe(targets_.handle(
        {{"database", kDb}, {"addTarget", target}}, store_,
        [this](const std::string &p) { return p.rfind("secret", 0) != 0; }));
  }
  // Without a new write in between, a second call would feed the same changes to the targets
  // again.
  Lines changed() {
    return describe(targets_.update(last_commit_.changes, store_));
  }
  // Takes paths relative to the documents root and builds the full names that an addTarget request
  // carries.
  json docs_target(int id, std::vector<std::string> paths) {
    json names = json::array();
    for (auto &p : paths)
      names.push_back(kRoot + "/" + p);
    return {{"documents", {{"documents", names}}}, {"targetId", id}};
  }
  json query_target(int id, json sq) {
    return {{"query", {{"structuredQuery", sq}, {"parent", kRoot}}},
            {"targetId", id}};
  }

  MemoryBackend store_;
  ListenTargets targets_{kDb};
  CommitResult last_commit_;
};

} // namespace

TEST_F(ListenFixture, DocumentTargetsAreAckedThenCurrentThenGlobal) {
  put("factory_configs/F1", {{"name", "Mill"}});
  EXPECT_EQ(
      add(docs_target(2, {"factory_configs/F1"})),
      (Lines{"ADD 2", "doc 2 factory_configs/F1", "CURRENT 2", "global"}));
  // A missing document: no document at all, the client concludes it does not
  // exist.
  EXPECT_EQ(add(docs_target(4, {"factory_configs/NONE"})),
            (Lines{"ADD 4", "CURRENT 4", "global"}));
  put("factory_configs/NONE", {{"x", 1}});
  EXPECT_EQ(changed(),
            (Lines{"doc 4 factory_configs/NONE", "NO_CHANGE 4", "global"}));
  drop("factory_configs/F1");
  EXPECT_EQ(changed(),
            (Lines{"delete 2 factory_configs/F1", "NO_CHANGE 2", "global"}));
  // No target watches this document, so the commit yields nothing at all, not even a global
  // snapshot.
  put("users/u1", {{"x", 1}});
  EXPECT_TRUE(changed().empty());
  // The read check can be empty here because removing a target never asks it; calling an empty
  // std::function would throw.
  EXPECT_EQ(describe(targets_.handle({{"removeTarget", 4}}, store_, {})),
            (Lines{"REMOVE 4"}));
  put("factory_configs/NONE", {{"x", 2}});
  EXPECT_TRUE(changed().empty());
}

TEST_F(ListenFixture, GlobalReadTimeCoversTheCommit) {
  // Three messages are ADD, CURRENT and global: a/b does not exist yet, so no document comes
  // between them.
  EXPECT_EQ(add(docs_target(2, {"a/b"})).size(), 3u);
  put("a/b", {{"x", 1}});
  auto messages = targets_.update(last_commit_.changes, store_);
  ASSERT_FALSE(messages.empty());
  auto global = parse_timestamp(
      messages.back()["targetChange"]["readTime"].get<std::string>());
  auto updated = parse_timestamp(
      messages.front()["documentChange"]["document"]["updateTime"]
          .get<std::string>());
  ASSERT_TRUE(global && updated);
  // A client takes its view as complete up to the global read time, so that time must not lie
  // before the update time of a document sent in the same round.
  EXPECT_GE(*global, *updated);
  EXPECT_EQ(to_micros(*updated), last_commit_.commit_time);
}

TEST_F(ListenFixture, QueryTargetsFollowTheirMatchingSet) {
  put("orders/O1", {{"status", "active"}});
  put("orders/O2", {{"status", "done"}});
  json sq = {{"from", {{{"collectionId", "orders"}}}},
             {"where",
              {{"fieldFilter",
                {{"field", {{"fieldPath", "status"}}},
                 {"op", "EQUAL"},
                 {"value", {{"stringValue", "active"}}}}}}}};
  EXPECT_EQ(add(query_target(2, sq)),
            (Lines{"ADD 2", "doc 2 orders/O1", "CURRENT 2", "global"}));
  put("orders/O2", {{"status", "active"}});
  EXPECT_EQ(changed(), (Lines{"doc 2 orders/O2", "NO_CHANGE 2", "global"}));
  // O1 still exists but no longer has the status asked for, so it is a remove, while dropping O2
  // below gives a delete.
  put("orders/O1", {{"status", "done"}});
  EXPECT_EQ(changed(), (Lines{"remove 2 orders/O1", "NO_CHANGE 2", "global"}));
  drop("orders/O2");
  EXPECT_EQ(changed(), (Lines{"delete 2 orders/O2", "NO_CHANGE 2", "global"}));
  put("orders/O1/items/I",
      {{"status", "active"}}); // a sub-collection is another collection
  EXPECT_TRUE(changed().empty());
}

TEST_F(ListenFixture, LimitQueriesDiffTheirTopN) {
  for (const char *id : {"O1", "O2", "O3"})
    put(std::string("orders/") + id, {{"n", 1}});
  json sq = {
      {"from", {{{"collectionId", "orders"}}}},
      {"orderBy",
       {{{"field", {{"fieldPath", "__name__"}}}, {"direction", "DESCENDING"}}}},
      {"limit", 2}};
  EXPECT_EQ(add(query_target(6, sq)),
            (Lines{"ADD 6", "doc 6 orders/O3", "doc 6 orders/O2", "CURRENT 6",
                   "global"}));
  // O9 sorts first in descending order and pushes O2 out of the top two. The leaving document is
  // reported before the arriving one.
  put("orders/O9", {{"n", 1}});
  EXPECT_EQ(changed(), (Lines{"remove 6 orders/O2", "doc 6 orders/O9",
                              "NO_CHANGE 6", "global"}));
  // Deleting O9 frees a place that O2 fills although this commit did not touch O2, so the target
  // has to look at the stored documents and not just at the changed ones.
  drop("orders/O9");
  EXPECT_EQ(changed(), (Lines{"delete 6 orders/O9", "doc 6 orders/O2",
                              "NO_CHANGE 6", "global"}));
  put("orders/O1", {{"n", 2}}); // outside the top two
  EXPECT_TRUE(changed().empty());
}

TEST_F(ListenFixture, ResumeResetsBeforeTheFullSet) {
  put("a/b", {{"x", 1}});
  json t = docs_target(2, {"a/b"});
  // A resume token does not lead to a difference being sent: RESET makes the client drop what it
  // holds, then the full set follows as for a new target.
  t["resumeToken"] = resume_token_for(5);
  EXPECT_EQ(add(t),
            (Lines{"ADD 2", "RESET 2", "doc 2 a/b", "CURRENT 2", "global"}));
  // The token is the number's eight bytes, highest first, in base64.
  EXPECT_EQ(resume_token_for(0x0102030405060708), "AQIDBAUGBwg=");
}

TEST_F(ListenFixture, DeniedAndUnsupportedTargetsAreRemovedWithACause) {
  // The causes are gRPC codes: 7 is permission denied, 12 unimplemented and 3 invalid argument.
  // The last case fails because "a" has a single segment and so names a collection, not a
  // document.
  EXPECT_EQ(add(docs_target(2, {"secrets/s1"})), (Lines{"REMOVE 2 cause 7"}));
  EXPECT_EQ(add(query_target(4, {{"from",
                                  {{{"collectionId", "orders"},
                                    {"allDescendants", true}}}}})),
            (Lines{"REMOVE 4 cause 12"}));
  EXPECT_EQ(add(docs_target(6, {"a"})), (Lines{"REMOVE 6 cause 3"}));
  // A refused target is not kept, so later commits have nothing to report to it.
  EXPECT_TRUE(targets_.empty());
}
