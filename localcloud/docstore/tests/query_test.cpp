/*
 * Parses structured queries from the wire form and runs them on plain vectors of documents, so
 * filters, order, limits and cursors are tested without a store. target() wraps a query with its
 * parent, parse_query checks it and builds a Query, run_query picks and sorts the documents, and
 * ids() reduces the outcome to last segments. Queries that are malformed or not supported are
 * refused while parsing, before any document is looked at.
 */
#include <gtest/gtest.h>

#include "docstore/paths.hpp"
#include "docstore/query.hpp"
#include "docstore/status.hpp"

using namespace lc::docstore;

namespace {

const std::string kRoot = "projects/zuvo-local/databases/(default)/documents";

Document doc(const std::string &path, json plain) {
  Document d;
  d.path = path;
  d.fields = fields_from_plain(plain);
  return d;
}

// Keeps the order of the documents, since the order of the result is part of what the tests check.
std::vector<std::string> ids(const std::vector<Document> &docs) {
  std::vector<std::string> out;
  for (const auto &d : docs)
    out.push_back(last_segment(d.path));
  return out;
}

json target(json sq, const std::string &parent = kRoot) {
  return json{{"structuredQuery", sq}, {"parent", parent}};
}

json field(const char *path) { return json{{"fieldPath", path}}; }

// The set is built for edge cases: n is an integer, a double, a text or absent; O10 shows that
// names sort as text; O5 lies in another collection and S in a sub-collection, so neither may
// appear in a query on orders.
std::vector<Document> orders() {
  return {doc("orders/O1", {{"status", "active"}, {"n", 1}}),
          doc("orders/O2", {{"status", "paused"}, {"n", 2.5}}),
          doc("orders/O3", {{"status", "done"}, {"n", 3}}),
          doc("orders/O4", {{"status", "active"}, {"n", "4"}}),
          doc("orders/O10", {{"status", "active"}}),
          doc("other/O5", {{"status", "active"}}),
          doc("orders/O1/sub/S", {{"status", "active"}})};
}

} // namespace

TEST(Query, InFilterWithNameOrderAndLimit) {
  Query q = parse_query(
      target({{"from", {{{"collectionId", "orders"}}}},
              {"where",
               {{"fieldFilter",
                 {{"field", field("status")},
                  {"op", "IN"},
                  {"value",
                   {{"arrayValue",
                     {{"values",
                       {{{"stringValue", "active"}},
                        {{"stringValue", "paused"}}}}}}}}}}}},
              {"orderBy",
               {{{"field", field("__name__")}, {"direction", "ASCENDING"}}}},
              {"limit", 50}}));
  EXPECT_EQ(q.collection, "orders");
  // Names compare as text, so O10 comes before O2. O3 is "done" and fails the filter, and five
  // documents of orders leave four.
  EXPECT_EQ(ids(run_query(q, orders())),
            (std::vector<std::string>{"O1", "O10", "O2", "O4"}));
}

TEST(Query, DocumentIdDescendingWithLimit) {
  // Here the limit comes as an object with a "value", the wrapped form, where the previous test
  // gave a bare number; parsing has to accept both.
  Query q = parse_query(
      target({{"from", {{{"collectionId", "orders"}}}},
              {"orderBy",
               {{{"field", field("__name__")}, {"direction", "DESCENDING"}}}},
              {"limit", {{"value", 3}}}}));
  // The full descending order is O4, O3, O2, O10, O1, and the limit keeps the first three.
  EXPECT_EQ(ids(run_query(q, orders())),
            (std::vector<std::string>{"O4", "O3", "O2"}));
}

TEST(Query, RangeMatchesOnlyTheSameTypeAndOrderByNeedsTheField) {
  // n >= 2 ordered by n: "4" (a text) and the document without n are not in the
  // result.
  Query q = parse_query(target(
      {{"from", {{{"collectionId", "orders"}}}},
       {"where",
        {{"fieldFilter",
          {{"field", field("n")},
           {"op", "GREATER_THAN_OR_EQUAL"},
           {"value", {{"integerValue", "2"}}}}}}},
       {"orderBy", {{{"field", field("n")}, {"direction", "DESCENDING"}}}}}));
  // Integers and doubles compare as numbers, so O3 with 3 comes before O2 with 2.5, while O1 with
  // 1 is below the bound.
  EXPECT_EQ(ids(run_query(q, orders())),
            (std::vector<std::string>{"O3", "O2"}));
  // The name order added behind follows the last direction.
  ASSERT_EQ(q.order_by.size(), 2u);
  // A name order is appended to make ties definite. It has to run in the same direction as the
  // last given order, here descending.
  EXPECT_TRUE(q.order_by[1].on_name && q.order_by[1].descending);

  Query texts =
      parse_query(target({{"from", {{{"collectionId", "orders"}}}},
                          {"where",
                           {{"fieldFilter",
                             {{"field", field("status")},
                              {"op", "LESS_THAN"},
                              {"value", {{"stringValue", "e"}}}}}}}}));
  // "active" and "done" sort before "e", "paused" does not. No order was given, so the result is
  // by name and O3, which is "done", stands between the active ones.
  EXPECT_EQ(ids(run_query(texts, orders())),
            (std::vector<std::string>{"O1", "O10", "O3", "O4"}));
}

TEST(Query, SubcollectionsCompositeFiltersAndCursors) {
  // Events e1 to e6 have times 1000 to 6000; odd ones are "onset" and even ones "clear". The event
  // x, also at 5000, belongs to N2 and must not show up in a query whose parent is N1.
  std::vector<Document> events;
  for (int i = 1; i <= 6; ++i)
    events.push_back(
        doc("device_telemetry/G1/slave_analytics/N1/fault_events/e" +
                std::to_string(i),
            {{"ts", i * 1000}, {"kind", i % 2 ? "onset" : "clear"}}));
  events.push_back(doc("device_telemetry/G1/slave_analytics/N2/fault_events/x",
                       {{"ts", 5000}, {"kind", "onset"}}));
  json sq = {
      {"from", {{{"collectionId", "fault_events"}}}},
      {"where",
       {{"compositeFilter",
         {{"op", "AND"},
          {"filters",
           {{{"fieldFilter",
              {{"field", field("ts")},
               {"op", "GREATER_THAN_OR_EQUAL"},
               {"value", {{"integerValue", "2000"}}}}}},
            {{"fieldFilter",
              {{"field", field("ts")},
               {"op", "LESS_THAN_OR_EQUAL"},
               {"value", {{"integerValue", "6000"}}}}}},
            {{"fieldFilter",
              {{"field", field("kind")},
               {"op", "NOT_EQUAL"},
               {"value", {{"stringValue", "clear"}}}}}}}}}}}},
      {"orderBy", {{{"field", field("ts")}, {"direction", "DESCENDING"}}}},
      {"limit", 2}};
  Query q = parse_query(
      target(sq, kRoot + "/device_telemetry/G1/slave_analytics/N1"));
  // The range keeps e2 to e6 and the inequality drops the even ones; newest first leaves e5 and
  // e3, which also fills the limit of two.
  EXPECT_EQ(ids(run_query(q, events)), (std::vector<std::string>{"e5", "e3"}));
  // The cursor follows the query's direction: in descending order "after 5000" means smaller
  // times, so e5 is skipped and e3 remains.
  sq["startAt"] = {{"values", {{{"integerValue", "5000"}}}},
                   {"before", false}}; // startAfter(5000)
  // With the limit gone, the shorter result comes from the cursor alone.
  sq.erase("limit");
  EXPECT_EQ(
      ids(run_query(parse_query(target(
                        sq, kRoot + "/device_telemetry/G1/slave_analytics/N1")),
                    events)),
      (std::vector<std::string>{"e3"}));
}

TEST(Query, UnsupportedAndMalformedFormsAreRefused) {
  // Returns the code of the refusal, or Ok when the query was accepted, which then fails the
  // comparison. Unimplemented stands for forms that are valid but not supported, InvalidArgument
  // for broken ones.
  auto code = [](json sq) {
    try {
      parse_query(target(sq));
    } catch (const RpcError &e) {
      return e.code();
    }
    return Code::Ok;
  };
  EXPECT_EQ(code({{"from",
                   {{{"collectionId", "orders"}, {"allDescendants", true}}}}}),
            Code::Unimplemented);
  EXPECT_EQ(code({{"from", {{{"collectionId", "orders"}}}}, {"offset", 3}}),
            Code::Unimplemented);
  EXPECT_EQ(code({{"from", {{{"collectionId", "orders"}}}},
                  {"where",
                   {{"fieldFilter",
                     {{"field", field("a")},
                      {"op", "LIKE"},
                      {"value", {{"stringValue", "x"}}}}}}}}),
            Code::Unimplemented);
  EXPECT_EQ(code({{"from", json::array()}}), Code::InvalidArgument);
  // The operator is supported, but IN needs an array of values and gets a single text.
  EXPECT_EQ(code({{"from", {{{"collectionId", "orders"}}}},
                  {"where",
                   {{"fieldFilter",
                     {{"field", field("a")},
                      {"op", "IN"},
                      {"value", {{"stringValue", "x"}}}}}}}}),
            Code::InvalidArgument);
  EXPECT_EQ(code({{"from", {{{"collectionId", "orders"}}}}, {"limit", -1}}),
            Code::InvalidArgument);
}

TEST(Query, NameFiltersUseFullReferences) {
  Query q = parse_query(
      target({{"from", {{{"collectionId", "orders"}}}},
              {"where",
               {{"fieldFilter",
                 {{"field", field("__name__")},
                  {"op", "GREATER_THAN"},
                  {"value", {{"referenceValue", kRoot + "/orders/O3"}}}}}}}}));
  // The reference is compared by name order, not by number, so O10 sorts before O3 and is left
  // out; just O4 follows it.
  EXPECT_EQ(ids(run_query(q, orders())), (std::vector<std::string>{"O4"}));
}
