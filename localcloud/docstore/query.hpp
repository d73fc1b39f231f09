#pragma once
// Structured queries over one collection: filters, ordering (fields and the
// document id), cursors and limit, evaluated the way the client library
// evaluates them locally.
#include <optional>
#include <string>
#include <vector>

#include "docstore/document.hpp"
#include "docstore/field_path.hpp"

namespace lc::docstore {

struct Filter {
  enum class Kind { Field, Unary, And, Or };
  Kind kind = Kind::And;
  FieldPath field;              // Field, Unary
  bool onName = false;          // the field is __name__
  std::string op;               // "EQUAL", "IN", "IS_NULL", ...
  json value;                   // Field
  std::vector<Filter> children; // And, Or
};

struct Order {
  FieldPath field;
  bool onName = false;
  bool descending = false;
};

struct Cursor {
  std::vector<json> values;
  bool before = false;
};

struct Query {
  std::string collection; // relative path of the collection:
                          // "factory_configs/F1/orders"
  std::optional<Filter> where;
  std::vector<Order> orderBy; // always ends with __name__
  std::optional<int> limit;
  std::optional<Cursor> startAt, endAt;
};

// Parses a query target ({"structuredQuery", "parent"}) or a REST body.
// `parentRelative` overrides the body's parent (REST puts it in the address).
// Throws RpcError: INVALID_ARGUMENT for malformed queries, UNIMPLEMENTED for
// forms this store does not serve (collection groups, offsets, vector search).
Query parseQuery(
    const json &queryTarget,
    const std::optional<std::string> &parentRelative = std::nullopt);
Query parseStructuredQuery(const json &structuredQuery,
                           const std::string &parentRelative);

// The document belongs to the queried collection (its parent is exactly the
// collection).
bool inCollection(const Query &q, const std::string &documentPath);
bool matches(const Query &q, const Document &doc);
// Order of two matching documents under the query's ordering.
int compareDocuments(const Query &q, const Document &a, const Document &b);
// Filters, sorts, applies cursors and the limit.
std::vector<Document> runQuery(const Query &q,
                               std::vector<Document> candidates);

} // namespace lc::docstore
