/*
 * Exercises the document store against a real SQLite file in a temporary directory. Batches go in
 * through write_documents, subscribers collect the commits they are handed, and results are
 * checked through the same store, through a second store on the same file, or by raw SQL. Several
 * tests open a store in an inner block, because leaving the block closes it and what is read
 * afterwards must come from the file. The tests without the fixture need no database: they cover
 * the memory budget for recent documents, the sharing of one parse between threads, and the rules
 * for paths.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include "docstore/values.hpp"
#include "store/store.hpp"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Gives a test its own directory, named by process id and test name so that test processes running
// side by side do not share a database. Stores are locals of the test body, so they are gone
// before TearDown deletes the directory, and the clock, being a member, outlives them.
class StoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lc-store-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run can leave its directory behind and process ids are reused; without this a test
    // could open old documents.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Gives only the path. Two stores opened with it work on the same file, which several tests rely
  // on.
  fs::path db() const { return dir_ / "s.sqlite"; }

  lc::Clock clock_;
  fs::path dir_;
};

// Builds a field map with one entry: name("One") gives {"name": {"stringValue": "One"}}, hence the
// ["name"]["stringValue"] lookups in the assertions.
json name(const std::string &n) {
  return lc::docstore::fields_from_plain({{"name", n}});
}

// Four batches run while the subscription is alive but three commits are expected, because
// removing a document that does not exist publishes nothing.
TEST_F(StoreTest, WritesPublishBeforeAndAfterInCommitOrder) {
  lc::store::Store store(db(), clock_);
  std::vector<lc::store::DocumentCommit> seen;
  // The callback writes into seen by reference, so seen is declared before the subscription and is
  // destroyed after it.
  auto sub = store.subscribe_documents(
      [&](const lc::store::DocumentCommit &c) { seen.push_back(c); });

  store.write_documents(
      [](lc::store::DocumentBatch &b) { b.set("factories/f1", name("One")); });
  store.write_documents([](lc::store::DocumentBatch &b) {
    auto cur = b.get("factories/f1");
    // ASSERT_TRUE returns from the lambda only. On failure the batch would still commit, without
    // the rewrite, and the later assertions would fail too.
    ASSERT_TRUE(cur);
    b.set("factories/f1", name("Two"));
    b.set("factories/f1/machines/m1", name("M"));
    EXPECT_EQ(b.get("factories/f1")->fields()["name"]["stringValue"],
              "Two"); // sees its own staging
  });
  store.write_documents([](lc::store::DocumentBatch &b) {
    b.remove("factories/f1/machines/m1");
  });
  store.write_documents([](lc::store::DocumentBatch &b) {
    b.remove("factories/nothing");
  }); // no change

  ASSERT_EQ(seen.size(), 3u);
  // A document's first version has nothing before it; a removal, checked below, has nothing after
  // it.
  EXPECT_FALSE(seen[0].changes[0].before);
  // Strictly less: two commits made back to back must still get different times.
  EXPECT_LT(seen[0].commit_time_us, seen[1].commit_time_us);
  // The changes come in the order they were staged, so the factory is at 0 and the machine at 1.
  // The size is asserted first because the indexing below depends on it.
  ASSERT_EQ(seen[1].changes.size(), 2u);
  const auto &update = seen[1].changes[0];
  EXPECT_EQ(update.before->fields()["name"]["stringValue"], "One");
  EXPECT_EQ(update.after->fields()["name"]["stringValue"], "Two");
  // A rewrite keeps the creation time of the first commit and moves only the update time.
  EXPECT_EQ(update.after->create_time_us, seen[0].commit_time_us);
  EXPECT_EQ(update.after->update_time_us, seen[1].commit_time_us);
  EXPECT_FALSE(seen[2].changes[0].after);

  // Dropping the handle ends the subscription, so the write that follows must leave the count at
  // 3.
  sub.reset();
  store.write_documents(
      [](lc::store::DocumentBatch &b) { b.set("factories/f2", name("x")); });
  EXPECT_EQ(seen.size(), 3u);
}

// A batch can fail because its callback throws after staging, or because set refuses the path.
// Either way the exception reaches the caller of write_documents, and neither the file nor the
// subscribers see a change.
TEST_F(StoreTest, AFailedBatchChangesNothingAndPublishesNothing) {
  lc::store::Store store(db(), clock_);
  int published = 0;
  auto sub = store.subscribe_documents(
      [&](const lc::store::DocumentCommit &) { ++published; });
  EXPECT_THROW(store.write_documents([](lc::store::DocumentBatch &b) {
    b.set("a/1", name("x"));
    throw std::runtime_error("precondition failed");
  }),
               std::runtime_error);
  EXPECT_THROW(store.write_documents([](lc::store::DocumentBatch &b) {
    // A document path alternates collection and id, so it needs an even number of segments; "a"
    // has one.
    b.set("a", name("odd path"));
  }),
               std::invalid_argument);
  // Staged before the throw, so it would be found here if the batch had been committed in part.
  EXPECT_FALSE(store.get_document("a/1"));
  EXPECT_EQ(published, 0);
}

// Aims at versions the store keeps in memory: rolling back the database is not enough if the
// failed version has already replaced the committed one there.
TEST_F(StoreTest, AFailedRewriteOfARecentDocumentKeepsItsCommittedVersion) {
  lc::store::Store store(db(), clock_);
  std::vector<lc::store::DocumentCommit> seen;
  auto sub = store.subscribe_documents(
      [&](const lc::store::DocumentCommit &c) { seen.push_back(c); });
  store.write_documents(
      [](lc::store::DocumentBatch &b) { b.set("boards/g1", name("One")); });
  EXPECT_THROW(store.write_documents([](lc::store::DocumentBatch &b) {
    b.set("boards/g1", name("Lost"));
    throw std::runtime_error("precondition failed");
  }),
               std::runtime_error);
  // Would read "Lost" if the failed batch had left its staged version behind.
  EXPECT_EQ(store.get_document("boards/g1")->fields()["name"]["stringValue"],
            "One");
  store.write_documents([](lc::store::DocumentBatch &b) {
    // The next batch must start from the committed version as well, or its published "before"
    // would be wrong.
    EXPECT_EQ(b.get("boards/g1")->fields()["name"]["stringValue"], "One");
    b.set("boards/g1", name("Two"));
  });
  store.write_documents(
      [](lc::store::DocumentBatch &b) { b.remove("boards/g1"); });
  EXPECT_FALSE(store.get_document("boards/g1"));
  // The first write, the second rewrite and the removal make three; the failed batch is not among
  // them.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].changes[0].before->fields()["name"]["stringValue"], "One");
  EXPECT_EQ(seen[2].changes[0].before->fields()["name"]["stringValue"], "Two");
  // The creation time must come through both the failed and the successful rewrite unchanged.
  EXPECT_EQ(seen[2].changes[0].before->create_time_us, seen[0].commit_time_us);
}

// Answers "none" for a missing document, so that presence and content can be checked with one
// comparison. A document that exists must have a name string.
std::string name_in(lc::store::Store &store, const std::string &path) {
  const auto d = store.get_document(path);
  return d ? d->fields()["name"]["stringValue"].get<std::string>() : "none";
}

// A version written Deferred is read, listed and published at once; a second
// store on the same file shows what the file holds.
TEST_F(StoreTest, DeferredVersionsAreListedAtOnceAndReachTheFileLater) {
  using lc::store::Saving;
  // The returned callback captures the path and name by copy, so it does not depend on temporaries
  // from the call that made it.
  const auto defer = [](const std::string &path, const std::string &n) {
    return [=](lc::store::DocumentBatch &b) {
      b.set_text(path, name(n).dump(), Saving::Deferred);
    };
  };
  // Declared outside the block because the store reopened at the end is compared with it.
  std::int64_t created = 0;
  {
    lc::store::Store store(db(), clock_);
    lc::store::Store file(db(), clock_);
    std::vector<lc::store::DocumentCommit> seen;
    auto sub = store.subscribe_documents(
        [&](const lc::store::DocumentCommit &c) { seen.push_back(c); });
    // Both are saved at once. The second is not touched again, so the listings below have to merge
    // saved versions with unsaved ones.
    created = store
                  .write_documents([](lc::store::DocumentBatch &b) {
                    b.set("o/1/progress/current", name("v1"));
                    b.set("o/5/progress/current", name("saved"));
                  })
                  .commit_time_us;
    store.write_documents(defer("o/1/progress/current", "v2"));
    EXPECT_EQ(name_in(store, "o/1/progress/current"), "v2");
    EXPECT_EQ(name_in(file, "o/1/progress/current"), "v1");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].changes[0].before->fields()["name"]["stringValue"], "v1");
    // Deferring the save does not make the document new: the creation time is still that of v1.
    EXPECT_EQ(seen[1].changes[0].after->create_time_us, created);

    // A failed batch leaves the deferred version. Listings show the versions
    // not saved yet, a new document among them, and leave them unsaved.
    EXPECT_THROW(store.write_documents([](lc::store::DocumentBatch &b) {
      b.set_text("o/1/progress/current", name("lost").dump(), Saving::Deferred);
      throw std::runtime_error("refused");
    }),
                 std::runtime_error);
    store.write_documents(defer("o/4/progress/current", "fresh"));
    // Turns a listing into "path=name" strings, so one comparison covers its order, its members
    // and which version of each was given.
    const auto names = [](const std::vector<lc::store::Document> &docs) {
      std::vector<std::string> out;
      for (const auto &d : docs)
        out.push_back(d.path + "=" +
                      d.fields()["name"]["stringValue"].get<std::string>());
      return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(store.list_collection("o/1/progress")),
              Names{"o/1/progress/current=v2"});
    EXPECT_EQ(names(store.collection_group("progress")),
              (Names{"o/1/progress/current=v2", "o/4/progress/current=fresh",
                     "o/5/progress/current=saved"}));
    // The only document under o/4 is unsaved, so its collection cannot be learned from the file
    // alone.
    EXPECT_EQ(store.list_collection_ids("o/4"), Names{"progress"});
    EXPECT_EQ(name_in(file, "o/1/progress/current"), "v1");
    EXPECT_EQ(name_in(file, "o/4/progress/current"), "none");

    // A version written Now, or a removal, takes the place of a deferred one.
    store.write_documents(defer("o/1/progress/current", "v3"));
    // The batch must read v3, which the file does not have yet, before putting v4 in its place.
    store.write_documents([](lc::store::DocumentBatch &b) {
      EXPECT_EQ(b.get("o/1/progress/current")->fields()["name"]["stringValue"],
                "v3");
      b.set("o/1/progress/current", name("v4"));
    });
    EXPECT_EQ(name_in(file, "o/1/progress/current"), "v4");
    // This document exists only as a deferred version. The removal has to drop the pending save
    // too, or closing the store would bring the document back; the reopened store checks for
    // "none".
    store.write_documents(defer("o/2/progress/current", "gone"));
    store.write_documents(
        [](lc::store::DocumentBatch &b) { b.remove("o/2/progress/current"); });
    // Two versions are still waiting when the block ends, one new document and one rewrite;
    // closing the store must save both.
    store.write_documents(defer("o/3/progress/current", "new"));
    store.write_documents(defer("o/1/progress/current", "v5"));
  }
  // Opened after both earlier stores are closed, so what it reads has come from the file.
  lc::store::Store store(db(), clock_);
  EXPECT_EQ(name_in(store, "o/1/progress/current"), "v5");
  EXPECT_EQ(store.get_document("o/1/progress/current")->create_time_us,
            created);
  EXPECT_EQ(name_in(store, "o/2/progress/current"), "none");
  EXPECT_EQ(name_in(store, "o/3/progress/current"), "new");
}

// The budget is 100 and each put states its own size, so the evictions below can be followed by
// adding up the sizes.
TEST(RecentDocuments, KeepTheMostRecentlyUsedWithinTheirBudget) {
  lc::store::RecentDocuments recent(100);
  auto doc = [](const std::string &path) {
    return std::make_shared<const lc::store::Document>(
        lc::store::Document{path, json::object(), 1, 1});
  };
  recent.put(doc("a/1"), 40);
  recent.put(doc("a/2"), 40);
  EXPECT_TRUE(recent.find("a/1")); // now the most recently used
  // 40 + 40 + 40 = 120 exceeds 100. Had find not counted as a use, a/1 would be the oldest and go
  // instead of a/2.
  recent.put(doc("a/3"), 40);      // over budget: a/2 goes
  EXPECT_FALSE(recent.find("a/2"));
  EXPECT_TRUE(recent.find("a/1"));
  // The new size takes the place of the old: 60 + 40 = 100 just fits, so a/3 stays. Counting both
  // sizes of a/1 would give 140 and push a/3 out.
  recent.put(doc("a/1"), 60); // replacing keeps one entry per path
  // This lookup also makes a/3 the more recent of the two, which decides the next eviction.
  EXPECT_TRUE(recent.find("a/3"));
  // 100 + 50 = 150 is too much; dropping a/1 with its 60 leaves 90.
  recent.put(doc("a/4"), 50); // a/1 (least recent now) makes room
  EXPECT_FALSE(recent.find("a/1"));
  // Refusing it must not evict others first: a/3 is still found further down.
  recent.put(doc("big/1"), 101); // larger than the whole budget: not kept
  EXPECT_FALSE(recent.find("big/1"));
  recent.erase("a/4");
  EXPECT_FALSE(recent.find("a/4"));
  EXPECT_TRUE(recent.find("a/3"));
  // Exactly 100 is still within the budget; only a larger size is refused outright.
  recent.put(doc("a/3"), 100); // grown to the whole budget: the rest go
  EXPECT_TRUE(recent.find("a/3"));
  EXPECT_FALSE(recent.find("a/1"));
}

// The first store is closed at the end of the inner block, so the second one answers from the
// file.
TEST_F(StoreTest, ReadsCollectionsAndSurvivesReopening) {
  {
    lc::store::Store store(db(), clock_);
    store.write_documents([](lc::store::DocumentBatch &b) {
      b.set("factory_configs/f1", name("F"));
      b.set("factory_configs/f1/gateways/g2", name("G2"));
      // Written after g2 but expected first in the listing, which shows that the order is by path
      // and not by insertion.
      b.set("factory_configs/f1/gateways/g1", name("G1"));
      b.set("factory_configs/f1/shift_config/current", name("S"));
      b.set("factory_configs/f2/gateways/g9", name("G9"));
    });
  }
  lc::store::Store store(db(), clock_);
  const auto gateways = store.list_collection("factory_configs/f1/gateways");
  // Only the documents directly in this collection of f1 count, so g9 under f2 is left out.
  ASSERT_EQ(gateways.size(), 2u);
  EXPECT_EQ(gateways[0].path, "factory_configs/f1/gateways/g1");
  // A collection group gathers the collections of that name under different parents: g1 and g2 of
  // f1, and g9 of f2.
  EXPECT_EQ(store.collection_group("gateways").size(), 3u);
  EXPECT_EQ(store.list_collection_ids("factory_configs/f1"),
            (std::vector<std::string>{"gateways", "shift_config"}));
  EXPECT_EQ(store.list_collection_ids(""),
            (std::vector<std::string>{"factory_configs"}));
  // Commit times keep increasing after a restart.
  const auto before = store.get_document("factory_configs/f1")->update_time_us;
  const auto c = store.write_documents([](lc::store::DocumentBatch &b) {
    b.set("factory_configs/f1", name("F2"));
  });
  EXPECT_GT(c.commit_time_us, before);
}

// The documents table's version is kept in the file: a file written before it
// was kept (version 0) opens with its documents, one of a newer version is
// refused. A module's tables are made the first time they are given.
TEST_F(StoreTest, OpensEveryVersionItKnowsAndMakesAModulesTablesOnce) {
  // Opens its own handle for each call, so it reports what the file holds and not what a store
  // remembers.
  const auto version = [&] {
    lc::store::Database file(db());
    auto st = file.prepare("PRAGMA user_version");
    st.step();
    return st.integer(0);
  };
  {
    lc::store::Store store(db(), clock_);
    store.write_documents(
        [](lc::store::DocumentBatch &b) { b.set("factories/f1", name("F")); });
  }
  EXPECT_EQ(version(), 1);
  // The temporary handle is closed at the end of the statement, before the next store opens the
  // file.
  lc::store::Database(db()).exec("PRAGMA user_version = 0");
  {
    lc::store::Store store(db(), clock_);
    EXPECT_TRUE(store.get_document("factories/f1"));
    // IF NOT EXISTS would create the table again if this text were run again. That makes the
    // missing table below proof that the second ensure_schema call did not run it.
    constexpr std::string_view kModule =
        "CREATE TABLE IF NOT EXISTS module_rows (id INTEGER PRIMARY KEY);";
    store.ensure_schema(kModule);
    // Removes the table without ensure_schema knowing, so that a repeated run would show.
    store.transact(
        [](lc::store::Database &d) { d.exec("DROP TABLE module_rows"); });
    store.ensure_schema(kModule);
    // step() is true when there is a row, so false means that the schema has no such table.
    EXPECT_FALSE(store.read([](lc::store::Database &d) {
      return d.prepare("SELECT 1 FROM sqlite_master WHERE name = 'module_rows'")
          .step();
    })) << "given again, the tables are not made again";
  }
  // Opening the file at version 0 has also raised it to 1.
  EXPECT_EQ(version(), 1);
  lc::store::Database(db()).exec("PRAGMA user_version = 2");
  EXPECT_THROW(lc::store::Store(db(), clock_), lc::store::SqliteError);
}

// Compares update_time_us with the time on the document that get returns, for each place a
// document can be. The two must agree, a missing document included, or callers could not use one
// in place of the other.
TEST_F(StoreTest, UpdateTimeAnswersWhatGetWouldWhereverTheDocumentIs) {
  lc::store::Store store(db(), clock_);
  // Written once (only in the file), rewritten (kept in memory), rewritten or
  // created with its saving deferred, and then staged, removed or missing
  // inside the batch that asks.
  store.write_documents([](lc::store::DocumentBatch &b) {
    b.set("a/once", name("1"));
    b.set("a/rewritten", name("1"));
    b.set("a/deferred", name("1"));
    b.set("a/staged", name("1"));
    b.set("a/removed", name("1"));
  });
  store.write_documents([](lc::store::DocumentBatch &b) {
    b.set("a/rewritten", name("2"));
    b.set_text("a/deferred", name("2").dump(), lc::store::Saving::Deferred);
    b.set_text("a/deferred_new", name("1").dump(), lc::store::Saving::Deferred);
  });
  const std::vector<std::string> paths = {
      "a/once",   "a/rewritten", "a/deferred", "a/deferred_new",
      "a/staged", "a/removed",   "a/missing"};
  const auto agree = [&](lc::store::DocumentBatch &b) {
    for (const auto &p : paths) {
      const auto doc = b.get(p);
      // A missing document must give an empty optional; the path is printed because the loop hides
      // which one failed.
      EXPECT_EQ(b.update_time_us(p),
                doc ? std::optional(doc->update_time_us) : std::nullopt)
          << p;
    }
  };
  // The comparison runs before and after staging, so the second pass meets a staged rewrite and a
  // staged removal that are not committed yet.
  store.write_documents([&](lc::store::DocumentBatch &b) {
    agree(b);
    b.set("a/staged", name("2"));
    b.remove("a/removed");
    agree(b);
    // The commit time is already fixed while the callback runs, and staged versions carry it.
    EXPECT_EQ(b.update_time_us("a/staged"), b.commit_time_us());
    EXPECT_FALSE(b.update_time_us("a/removed"));
  });
  EXPECT_TRUE(store.get_document("a/once"));
}

// The text column must equal the JSON library's dump byte for byte. The cases gather what a writer
// could easily render differently: escapes and control characters, the limits of 64-bit integers,
// 24000.0 and -0.0 as floating-point numbers, empty containers and a key that needs escaping.
TEST_F(StoreTest, StoredTextIsTheLibrarysOwnTextOfTheFields) {
  lc::store::Store store(db(), clock_);
  const json cases[] = {
      {{"plain", "Navy jersey"}, {"empty", ""}, {"quote", "a\"b\\c"}},
      {{"control", std::string("tab\tnew\nline\x01\x7f")},
       {"text", "M\u00fcller \u2013 \U0001F9F6"}},
      {{"whole", 0},
       {"low", std::numeric_limits<std::int64_t>::min()},
       {"high", std::numeric_limits<std::uint64_t>::max()},
       {"negative", -42}},
      {{"fraction", 0.1},
       {"round", 24000.0},
       {"tiny", 1e-7},
       {"huge", 1e300},
       {"minus_zero", -0.0}},
      {{"yes", true}, {"no", false}, {"nothing", nullptr}},
      {{"nested",
        {{"mapValue", {{"fields", json::object()}}},
         {"list", json::array({1, "x", json::array(), json::object()})}}},
       {"k\"ey \u00e9", 1}},
  };
  for (const json &fields : cases) {
    // Each case rewrites the same document, so the query below finds the case just written. A
    // missing row would give an empty text and fail the comparison.
    store.write_documents(
        [&](lc::store::DocumentBatch &b) { b.set("a/doc", fields); });
    const std::string text = store.read([](lc::store::Database &db) {
      auto st = db.prepare("SELECT fields FROM documents WHERE path = 'a/doc'");
      return st.step() ? st.text(0) : std::string();
    });
    EXPECT_EQ(text, fields.dump()) << fields.dump();
  }
}

// A document written or read as its stored text parses it only when its
// fields are asked for; the text goes to the database as it is.
TEST_F(StoreTest, DocumentsHeldAsTextReadAsTheirFields) {
  lc::store::Store store(db(), clock_);
  std::vector<lc::store::DocumentVersion> published;
  auto sub = store.subscribe_documents([&](const lc::store::DocumentCommit &c) {
    for (const auto &ch : c.changes)
      published.push_back(ch.after);
  });
  // The keys are out of order and é is written as an escape. A parse followed by a dump would sort
  // the keys and write the letter itself, so getting this exact text back shows that it was stored
  // as given.
  const std::string text =
      R"({"b":{"integerValue":"7"},"a":{"stringValue":"\u00e9 \"x\""}})";
  store.write_documents(
      [&](lc::store::DocumentBatch &b) { b.set_text("a/doc", text); });
  const json fields = json::parse(text);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]->fields(), fields);
  EXPECT_EQ(store.get_document("a/doc")->fields(), fields);
  EXPECT_EQ(store.read([](lc::store::Database &db) {
    auto st = db.prepare("SELECT fields FROM documents WHERE path = 'a/doc'");
    return st.step() ? st.text(0) : std::string();
  }),
            text);
  // Read back after a restart: from the database's text.
  sub.reset();
  // The first store is still open, but the new one has none of its versions in memory and must
  // read the column.
  lc::store::Store reopened(db(), clock_);
  EXPECT_EQ(reopened.get_document("a/doc")->fields(), fields);
  EXPECT_EQ(reopened.list_collection("a").at(0).fields(), fields);

  // Valid JSON, but an array cannot be a field map. The batch is refused and the earlier version
  // stays readable.
  EXPECT_THROW(store.write_documents([](lc::store::DocumentBatch &b) {
    b.set_text("a/doc", "[1]");
  }),
               std::invalid_argument);
  EXPECT_EQ(store.get_document("a/doc")->fields(), fields);
}

// One committed version is read by the listeners' threads at once: its text
// is parsed once, and every reader gets the whole fields.
TEST(StoredDocument, ReadersOnManyThreadsShareOneParse) {
  // 200 fields give the parse some length, so the threads have a chance of meeting in it.
  json fields = json::object();
  for (int i = 0; i < 200; ++i)
    fields["f" + std::to_string(i)] = {{"integerValue", std::to_string(i)}};
  const auto doc = std::make_shared<const lc::store::Document>(
      lc::store::Document::from_text("a/doc", fields.dump(), 1, 1));
  // One slot per thread in a vector that is not resized, so the threads need no lock. The slots
  // are read only after the joins.
  std::vector<const json *> seen(8);
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < seen.size(); ++t)
    readers.emplace_back([&, t] { seen[t] = &doc->fields(); });
  for (auto &r : readers)
    r.join();
  for (const json *f : seen) {
    // Equal addresses, not merely equal contents: a second parse would have produced a different
    // object.
    EXPECT_EQ(f, seen[0]);
    EXPECT_EQ(*f, fields);
  }
  // A copy shares the parsed fields instead of holding its own.
  const lc::store::Document copy = *doc;
  EXPECT_EQ(&copy.fields(), seen[0]);
}

// Each batch reads the counter and writes it back plus one. If another batch could commit between
// the get and the set, an increment would be lost and the final value would fall short of 6 * 60 =
// 360.
TEST_F(StoreTest, ConcurrentWritersNeverLoseOrCorruptWrites) {
  lc::store::Store store(db(), clock_);
  constexpr int kThreads = 6, kWrites = 60;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i)
        store.write_documents([&](lc::store::DocumentBatch &b) {
          // The first batch finds no counter and starts at 0. Integers are kept as text in the
          // typed encoding, hence stoll.
          auto counter = b.get("counters/shared");
          const auto n = counter
                             ? std::stoll(counter->fields()["n"]["integerValue"]
                                              .get<std::string>())
                             : 0;
          b.set("counters/shared",
                lc::docstore::fields_from_plain({{"n", n + 1}}));
          // Thread and step make the path unique, so the row count must also come to 360.
          b.set("rows/t" + std::to_string(t) + "-" + std::to_string(i),
                name("row"));
        });
    });
  for (auto &th : threads)
    th.join();
  EXPECT_EQ(
      store.get_document("counters/shared")->fields()["n"]["integerValue"],
      std::to_string(kThreads * kWrites));
  EXPECT_EQ(store.list_collection("rows").size(),
            static_cast<std::size_t>(kThreads * kWrites));
  store.read([](lc::store::Database &d) {
    // SQLite answers this check with a single row "ok" when it finds no damage.
    auto st = d.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), "ok");
  });
}

TEST_F(StoreTest, AFullLogIsCopiedBackIntoTheFileByTheStoresOwnThread) {
  lc::store::Store store(db(), clock_);
  // About a page a document: the log fills past what asks for a checkpoint.
  const std::string text(3000, 'x');
  // 12 batches of 100 make 1200 documents named r0 to r1199.
  constexpr int kBatches = 12, kRows = 100;
  for (int batch = 0; batch < kBatches; ++batch)
    store.write_documents([&](lc::store::DocumentBatch &b) {
      for (int i = 0; i < kRows; ++i)
        b.set("rows/r" + std::to_string(batch * kRows + i), name(text));
    });
  // No writer copies it back any more; the file takes the rows all the same.
  const auto rows_bytes = static_cast<std::uintmax_t>(kBatches * kRows) * 3000;
  // The copying happens on another thread, so the test polls for up to 30 seconds instead of
  // expecting it at once. The steady clock keeps the limit unaffected by changes to the system
  // time.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (fs::file_size(db()) < rows_bytes &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(fs::file_size(db()), rows_bytes);
  EXPECT_EQ(store.list_collection("rows").size(),
            static_cast<std::size_t>(kBatches * kRows));
  // The last row written, 11 * 100 + 99, must be readable once the log has been copied back.
  EXPECT_EQ(store.get_document("rows/r1199")->fields(), name(text));
}

// Valid paths have an even number of non-empty segments. Refused are, among others, three segments
// (a collection), a doubled or outer slash, "." and "..", and an id wrapped in double underscores.
TEST(DocumentPath, Validity) {
  for (const char *good :
       {"users/u1", "a/b/c/d", "factory_configs/demo-factory/gateways/GWA1N7"})
    EXPECT_TRUE(lc::store::valid_document_path(good)) << good;
  for (const char *bad : {"", "users", "users/", "/users/u1", "a//b/c", "a/b/c",
                          "a/..", "a/__x__", "a/."})
    EXPECT_FALSE(lc::store::valid_document_path(bad)) << bad;
  // The parent is the path without its last segment, a/b/c, and the collection id is the last
  // segment of that, c.
  EXPECT_EQ(lc::store::parent_collection("a/b/c/d"), "a/b/c");
  EXPECT_EQ(lc::store::collection_id("a/b/c/d"), "c");
}

} // namespace
