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
  bool on_name = false;         // the field is __name__
  std::string op;               // "EQUAL", "IN", "IS_NULL", ...
  json value;                   // Field
  std::vector<Filter> children; // And, Or
};

struct Order {
  FieldPath field;
  bool on_name = false;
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
  std::vector<Order> order_by; // always ends with __name__
  std::optional<int> limit;
  std::optional<Cursor> start_at, end_at;
};

// Parses a query target ({"structuredQuery", "parent"}) or a REST body.
// `parent_relative` overrides the body's parent (REST puts it in the address).
// Throws RpcError: INVALID_ARGUMENT for malformed queries, UNIMPLEMENTED for
// forms this store does not serve (collection groups, offsets, vector search).
Query parse_query(
    const json &query_target,
    const std::optional<std::string> &parent_relative = std::nullopt);
Query parse_structured_query(const json &structured_query,
                             const std::string &parent_relative);

// The document belongs to the queried collection (its parent is exactly the
// collection).
bool in_collection(const Query &q, const std::string &document_path);
bool matches(const Query &q, const Document &doc);
// Order of two matching documents under the query's ordering.
int compare_documents(const Query &q, const Document &a, const Document &b);
// Filters, sorts, applies cursors and the limit.
std::vector<Document> run_query(const Query &q,
                                std::vector<Document> candidates);

} // namespace lc::docstore
