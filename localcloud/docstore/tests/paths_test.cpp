#include <gtest/gtest.h>

#include "docstore/field_path.hpp"
#include "docstore/paths.hpp"
#include "docstore/status.hpp"
#include "docstore/values.hpp"

using namespace lc::docstore;

TEST(Paths, NamesSplitIntoDatabaseAndRelativePath) {
  auto p = parseName("projects/zuvo-local/databases/(default)/documents/users/"
                     "u1/app_installs/i1");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->database, "projects/zuvo-local/databases/(default)");
  EXPECT_EQ(p->relative, "users/u1/app_installs/i1");
  EXPECT_EQ(fullName(p->database, p->relative),
            "projects/zuvo-local/databases/(default)/documents/users/u1/"
            "app_installs/i1");
  auto root = parseName("projects/p/databases/(default)/documents");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->relative, "");
  EXPECT_FALSE(parseName("projects/p/databases/(default)/docs/a/b"));
  EXPECT_TRUE(isDocumentPath("a/b/c/d"));
  for (const char *bad : {"", "a", "a/b/c", "a//b", "/a/b", "a/b/"})
    EXPECT_FALSE(isDocumentPath(bad)) << bad;
}

TEST(Paths, IdsCompareSegmentBySegment) {
  // As whole strings "a/b/x" > "a/b-c/x" ('/' < '-' is false), but segment-wise
  // "b" < "b-c".
  EXPECT_LT(comparePaths("a/b/x", "a/b-c/x"), 0);
  EXPECT_GT(std::string("a/b/x").compare("a/b-c/x"), 0);
  EXPECT_LT(comparePaths("c/A", "c/a"), 0);
  EXPECT_LT(comparePaths("c/d", "c/d/e/f"), 0);
  // Numeric ids sort first, by number.
  EXPECT_LT(comparePaths("c/__id9__", "c/__id10__"), 0);
  EXPECT_LT(comparePaths("c/__id99__", "c/A"), 0);
  EXPECT_EQ(comparePaths("c/x", "c/x"), 0);
}

TEST(FieldPaths, QuotedSegmentsParseAndFormat) {
  EXPECT_EQ(parseFieldPath("a.b.c"), (FieldPath{"a", "b", "c"}));
  EXPECT_EQ(parseFieldPath("a.`b-c`.`x.y`"), (FieldPath{"a", "b-c", "x.y"}));
  EXPECT_EQ(parseFieldPath("`we\\`ird\\\\`"), (FieldPath{"we`ird\\"}));
  EXPECT_EQ(formatFieldPath({"a", "b-c", "x.y", "9lives", "ok_1"}),
            "a.`b-c`.`x.y`.`9lives`.ok_1");
  for (const char *bad : {"", "a..b", ".a", "a.", "`open"})
    EXPECT_THROW(parseFieldPath(bad), RpcError) << bad;
}

TEST(FieldPaths, SetCreatesMapsAndDeleteLeavesSiblings) {
  json fields = json::object();
  setField(fields, {"a", "b"}, integerValue(1));
  setField(fields, {"a", "c"}, integerValue(2));
  setField(fields, {"n"}, integerValue(3));
  setField(fields, {"n", "deeper"},
           integerValue(4)); // a non-map on the way becomes a map
  ASSERT_NE(getField(fields, {"a", "b"}), nullptr);
  EXPECT_EQ(*getField(fields, {"n", "deeper"}), integerValue(4));
  deleteField(fields, {"a", "b"});
  deleteField(fields, {"missing", "x"});
  EXPECT_EQ(getField(fields, {"a", "b"}), nullptr);
  EXPECT_EQ(*getField(fields, {"a", "c"}), integerValue(2));
  EXPECT_EQ(getField(fields, {"a", "c", "x"}), nullptr);
}
