/*
 * Checks the helpers that take document names and field paths apart, order them and walk nested
 * fields. Paths separated by slashes name documents, and paths separated by dots, with backquotes
 * around unusual segments, name fields inside one. The field helpers work on typed values, so a
 * step down goes through a "mapValue".
 */
#include <gtest/gtest.h>

#include "docstore/field_path.hpp"
#include "docstore/paths.hpp"
#include "docstore/status.hpp"
#include "docstore/values.hpp"

using namespace lc::docstore;

TEST(Paths, NamesSplitIntoDatabaseAndRelativePath) {
  auto p = parse_name("projects/zuvo-local/databases/(default)/documents/users/"
                      "u1/app_installs/i1");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->database, "projects/zuvo-local/databases/(default)");
  EXPECT_EQ(p->relative, "users/u1/app_installs/i1");
  EXPECT_EQ(full_name(p->database, p->relative),
            "projects/zuvo-local/databases/(default)/documents/users/u1/"
            "app_installs/i1");
  auto root = parse_name("projects/p/databases/(default)/documents");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->relative, "");
  EXPECT_FALSE(parse_name("projects/p/databases/(default)/docs/a/b"));
  EXPECT_TRUE(is_document_path("a/b/c/d"));
  // A document path has an even number of segments, none of them empty; an odd number names a
  // collection.
  for (const char *bad : {"", "a", "a/b/c", "a//b", "/a/b", "a/b/"})
    EXPECT_FALSE(is_document_path(bad)) << bad;
}

TEST(Paths, IdsCompareSegmentBySegment) {
  // As whole strings "a/b/x" > "a/b-c/x" ('/' < '-' is false), but segment-wise
  // "b" < "b-c".
  EXPECT_LT(compare_paths("a/b/x", "a/b-c/x"), 0);
  // A plain string comparison gives the opposite order, so sorting by whole strings would break
  // name order.
  EXPECT_GT(std::string("a/b/x").compare("a/b-c/x"), 0);
  EXPECT_LT(compare_paths("c/A", "c/a"), 0);
  // A path that is a prefix of another sorts before it.
  EXPECT_LT(compare_paths("c/d", "c/d/e/f"), 0);
  // Numeric ids sort first, by number.
  EXPECT_LT(compare_paths("c/__id9__", "c/__id10__"), 0);
  EXPECT_LT(compare_paths("c/__id99__", "c/A"), 0);
  EXPECT_EQ(compare_paths("c/x", "c/x"), 0);
}

TEST(FieldPaths, QuotedSegmentsParseAndFormat) {
  EXPECT_EQ(parse_field_path("a.b.c"), (FieldPath{"a", "b", "c"}));
  EXPECT_EQ(parse_field_path("a.`b-c`.`x.y`"), (FieldPath{"a", "b-c", "x.y"}));
  // Inside backquotes a backslash escapes a backquote or another backslash; after C++ unescaping
  // the parsed segment is we`ird\.
  EXPECT_EQ(parse_field_path("`we\\`ird\\\\`"), (FieldPath{"we`ird\\"}));
  // Segments with a hyphen or a dot, or starting with a digit, are quoted; underscores and later
  // digits need no quotes.
  EXPECT_EQ(format_field_path({"a", "b-c", "x.y", "9lives", "ok_1"}),
            "a.`b-c`.`x.y`.`9lives`.ok_1");
  for (const char *bad : {"", "a..b", ".a", "a.", "`open"})
    EXPECT_THROW(parse_field_path(bad), RpcError) << bad;
}

TEST(FieldPaths, SetCreatesMapsAndDeleteLeavesSiblings) {
  json fields = json::object();
  set_field(fields, {"a", "b"}, integer_value(1));
  set_field(fields, {"a", "c"}, integer_value(2));
  set_field(fields, {"n"}, integer_value(3));
  set_field(fields, {"n", "deeper"},
            integer_value(4)); // a non-map on the way becomes a map
  ASSERT_NE(get_field(fields, {"a", "b"}), nullptr);
  EXPECT_EQ(*get_field(fields, {"n", "deeper"}), integer_value(4));
  delete_field(fields, {"a", "b"});
  // Deleting below a map that does not exist must neither fail nor create it.
  delete_field(fields, {"missing", "x"});
  EXPECT_EQ(get_field(fields, {"a", "b"}), nullptr);
  EXPECT_EQ(*get_field(fields, {"a", "c"}), integer_value(2));
  // The path runs through c, which is a number, so the lookup ends with null.
  EXPECT_EQ(get_field(fields, {"a", "c", "x"}), nullptr);
}
