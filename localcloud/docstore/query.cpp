/*
 * Turns a structured query in JSON into a Query and evaluates it over a list of documents. Parsing
 * refuses unsupported features outright, so they cannot quietly give a wrong result. Evaluation
 * filters with matches, applies the cursors, sorts and then cuts to the limit. The document name
 * is handled as a reference value holding the relative path, and full names in the query are
 * shortened to that form before they are compared.
 */
#include "docstore/query.hpp"

#include <algorithm>

#include "docstore/paths.hpp"
#include "docstore/status.hpp"

namespace lc::docstore {

namespace {

RpcError invalid(const std::string &why) {
  return RpcError(Code::InvalidArgument, why);
}

bool is_name_path(const std::string &text) { return text == "__name__"; }

// Each operator accepted here needs its own branch in match_field; one without a branch would
// parse but match no document.
const std::vector<std::string> kFieldOps = {"LESS_THAN",
                                            "LESS_THAN_OR_EQUAL",
                                            "GREATER_THAN",
                                            "GREATER_THAN_OR_EQUAL",
                                            "EQUAL",
                                            "NOT_EQUAL",
                                            "ARRAY_CONTAINS",
                                            "IN",
                                            "ARRAY_CONTAINS_ANY",
                                            "NOT_IN"};
// match_filter treats whatever is left after its three named checks as IS_NOT_NAN, so a new entry
// here needs a branch there as well.
const std::vector<std::string> kUnaryOps = {"IS_NAN", "IS_NULL", "IS_NOT_NAN",
                                            "IS_NOT_NULL"};

bool known(const std::vector<std::string> &ops, const std::string &op) {
  return std::find(ops.begin(), ops.end(), op) != ops.end();
}

std::string field_text(const json &ref) {
  if (!ref.is_object() || !ref.contains("fieldPath") ||
      !ref["fieldPath"].is_string())
    throw invalid("A filter or order needs a field path.");
  return ref["fieldPath"].get<std::string>();
}

Filter parse_filter(const json &f) {
  Filter out;
  if (f.contains("compositeFilter")) {
    const json &c = f["compositeFilter"];
    std::string op = c.value("op", "AND");
    if (op != "AND" && op != "OR")
      throw invalid("Unknown composite filter " + op + ".");
    out.kind = op == "AND" ? Filter::Kind::And : Filter::Kind::Or;
    // Composite filters may nest, and each child is parsed by the same rules.
    for (const auto &child : c.value("filters", json::array()))
      out.children.push_back(parse_filter(child));
    return out;
  }
  const bool is_field = f.contains("fieldFilter");
  if (!is_field && !f.contains("unaryFilter"))
    throw invalid("Unknown filter.");
  const json &body = f[is_field ? "fieldFilter" : "unaryFilter"];
  out.kind = is_field ? Filter::Kind::Field : Filter::Kind::Unary;
  std::string text = field_text(body.value("field", json()));
  // "__name__" is not a stored field, so it sets a flag and is not parsed as a field path.
  out.on_name = is_name_path(text);
  if (!out.on_name)
    out.field = parse_field_path(text);
  out.op = body.value("op", "");
  if (!known(is_field ? kFieldOps : kUnaryOps, out.op))
    throw RpcError(Code::Unimplemented,
                   "The filter operator " + out.op + " is not supported.");
  if (!is_field)
    return out;
  out.value = normalize_value(body.value("value", json()));
  // List operators are checked here, so match_field can rely on their value being an array.
  if ((out.op == "IN" || out.op == "NOT_IN" ||
       out.op == "ARRAY_CONTAINS_ANY") &&
      !is_array_value(out.value))
    throw invalid("The filter operator " + out.op + " needs a list.");
  return out;
}

std::optional<Cursor> parse_cursor(const json &q, const char *key) {
  auto it = q.find(key);
  if (it == q.end())
    return std::nullopt;
  Cursor c;
  // Cursor values are matched with the sort orders by position. "before" says on which side of
  // equal documents the cursor lies, and counts as false when absent.
  c.before = it->value("before", false);
  for (const auto &v : it->value("values", json::array()))
    c.values.push_back(normalize_value(v));
  return c;
}

json name_value(const Document &doc) {
  return json{{"referenceValue", doc.path}};
}

// References in queries carry full names; documents are compared by their
// relative path.
json relative_reference(const json &v) {
  if (!v.is_object() || !v.contains("referenceValue"))
    return v;
  // A reference that does not parse as a full name is left as it is. Only the value itself is
  // converted; lists are handled element by element in contains_value.
  auto parsed = parse_name(v["referenceValue"].get<std::string>());
  return parsed ? json{{"referenceValue", parsed->relative}} : v;
}

// Returns null when the document lacks the field. The pointer leads either into doc or, for a
// name, into scratch, so both must outlive its use, and two names held at once need two scratch
// values.
const json *value_of(const Document &doc, bool on_name, const FieldPath &field,
                     json &scratch) {
  if (on_name) {
    scratch = name_value(doc);
    return &scratch;
  }
  return get_field(doc.fields, field);
}

bool contains_value(const json &list, const json &v) {
  // List entries are shortened one by one. This lets "__name__" IN a list holding
  // "projects/p/databases/d/documents/users/u1" match the document "users/u1".
  for (const auto &e : array_elements(list))
    if (values_equal(relative_reference(e), v))
      return true;
  return false;
}

bool match_field(const Filter &f, const json *v) {
  // A document without the field matches no field filter, not even NOT_EQUAL or NOT_IN.
  if (!v)
    return false;
  const json target = relative_reference(f.value);
  const std::string &op = f.op;
  if (op == "EQUAL")
    return values_equal(*v, target);
  // A stored null is also refused by NOT_EQUAL and NOT_IN, whatever the target is.
  if (op == "NOT_EQUAL")
    return !is_null_value(*v) && !values_equal(*v, target);
  if (op == "IN")
    return contains_value(target, *v);
  if (op == "NOT_IN")
    return !is_null_value(*v) && !contains_value(target, *v);
  if (op == "ARRAY_CONTAINS")
    return contains_value(*v, target);
  if (op == "ARRAY_CONTAINS_ANY") {
    // One common element is enough.
    for (const auto &e : array_elements(*v))
      if (contains_value(target, e))
        return true;
    return false;
  }
  // Range filters only match values of the same type.
  if (type_order(*v) != type_order(target) || is_na_n_value(*v) ||
      is_na_n_value(target))
    return false;
  // Both sides now have the same type order and neither is NaN, so the sign alone decides. The
  // number 5 never gets here against the text "5", and NaN does not even match NaN with
  // LESS_THAN_OR_EQUAL.
  int c = compare_values(*v, target);
  if (op == "LESS_THAN")
    return c < 0;
  if (op == "LESS_THAN_OR_EQUAL")
    return c <= 0;
  if (op == "GREATER_THAN")
    return c > 0;
  if (op == "GREATER_THAN_OR_EQUAL")
    return c >= 0;
  return false;
}

bool match_filter(const Filter &f, const Document &doc) {
  json scratch;
  switch (f.kind) {
  case Filter::Kind::And:
    // With no children, And accepts every document and Or accepts none.
    return std::all_of(f.children.begin(), f.children.end(),
                       [&](const Filter &c) { return match_filter(c, doc); });
  case Filter::Kind::Or:
    return std::any_of(f.children.begin(), f.children.end(),
                       [&](const Filter &c) { return match_filter(c, doc); });
  case Filter::Kind::Field:
    return match_field(f, value_of(doc, f.on_name, f.field, scratch));
  case Filter::Kind::Unary: {
    const json *v = value_of(doc, f.on_name, f.field, scratch);
    // An absent field is not the same as null: it fails IS_NULL as well as IS_NOT_NULL.
    if (!v)
      return false;
    if (f.op == "IS_NULL")
      return is_null_value(*v);
    if (f.op == "IS_NOT_NULL")
      return !is_null_value(*v);
    if (f.op == "IS_NAN")
      return is_na_n_value(*v);
    // This is IS_NOT_NAN, which refuses null as well as NaN.
    return !is_na_n_value(*v) && !is_null_value(*v);
  }
  }
  return false;
}

// Position of the document against a cursor: negative when it sorts before the
// cursor.
int compare_to_cursor(const Query &q, const Document &doc, const Cursor &c) {
  json scratch;
  // A cursor may have fewer values than there are orders. Sorted by age and then name, the cursor
  // [30] gives 0 for every document with age 30, and "before" then keeps or drops them all
  // together.
  for (std::size_t i = 0; i < c.values.size() && i < q.order_by.size(); ++i) {
    const Order &o = q.order_by[i];
    const json *v = value_of(doc, o.on_name, o.field, scratch);
    // run_query calls matches first, which already drops documents that lack a sort field.
    if (!v)
      return -1;
    int r = compare_values(*v, relative_reference(c.values[i]));
    // In a descending order larger values come first: 40 against a cursor at 30 compares as 1 and
    // becomes -1, before the cursor.
    if (o.descending)
      r = -r;
    if (r)
      return r;
  }
  return 0;
}

} // namespace

Query parse_structured_query(const json &sq,
                             const std::string &parent_relative) {
  if (!sq.is_object())
    throw invalid("A query must be an object.");
  Query q;
  const json &from = sq.value("from", json::array());
  // Results come from a single collection, so a list of several sources is refused rather than cut
  // to the first.
  if (!from.is_array() || from.size() != 1)
    throw invalid("A query must name exactly one collection.");
  if (from[0].value("allDescendants", false))
    throw RpcError(
        Code::Unimplemented,
        "Collection group queries are not supported by the local cloud.");
  std::string id = from[0].value("collectionId", "");
  // A slash in the id would reach into another level of the path, and in_collection relies on a
  // plain collection path.
  if (id.empty() || id.find('/') != std::string::npos)
    throw invalid("A query must name a collection.");
  if (!parent_relative.empty() && !is_document_path(parent_relative))
    throw invalid("A query's parent must be a document.");
  // The parent "orgs/o1" with the id "users" gives "orgs/o1/users"; an empty parent means a
  // top-level collection.
  q.collection = parent_relative.empty() ? id : parent_relative + "/" + id;
  // An offset of 0 changes nothing and is accepted.
  if (sq.contains("offset") && sq["offset"] != 0)
    throw RpcError(Code::Unimplemented, "Query offsets are not supported.");
  if (sq.contains("findNearest"))
    throw RpcError(Code::Unimplemented, "Vector queries are not supported.");
  if (sq.contains("where"))
    q.where = parse_filter(sq["where"]);
  for (const auto &o : sq.value("orderBy", json::array())) {
    Order order;
    std::string text = field_text(o.value("field", json()));
    order.on_name = is_name_path(text);
    if (!order.on_name)
      order.field = parse_field_path(text);
    order.descending = o.value("direction", "ASCENDING") == "DESCENDING";
    q.order_by.push_back(std::move(order));
  }
  // The name goes last as a tie-breaker, so that documents with equal fields still have a fixed
  // order. It takes the direction of the last order given: age DESCENDING becomes age DESCENDING,
  // then name DESCENDING.
  if (q.order_by.empty() || !q.order_by.back().on_name) {
    Order name;
    name.on_name = true;
    name.descending = !q.order_by.empty() && q.order_by.back().descending;
    q.order_by.push_back(name);
  }
  if (sq.contains("limit")) {
    const json &l = sq["limit"];
    // The limit may be plain, as in 10, or wrapped, as in {"value": 10}. Zero is allowed and gives
    // an empty result.
    json n = l.is_object() ? l.value("value", json()) : l;
    if (!n.is_number_integer() || n.get<int>() < 0)
      throw invalid("A query's limit must be a whole number.");
    q.limit = n.get<int>();
  }
  q.start_at = parse_cursor(sq, "startAt");
  q.end_at = parse_cursor(sq, "endAt");
  return q;
}

Query parse_query(const json &target,
                  const std::optional<std::string> &parent_relative) {
  if (!target.is_object() || !target.contains("structuredQuery"))
    throw invalid("A query target needs a structuredQuery.");
  std::string parent;
  // A parent passed in wins, and the target's own "parent" is then not read.
  if (parent_relative) {
    parent = *parent_relative;
  } else {
    auto parsed = parse_name(target.value("parent", ""));
    if (!parsed)
      throw invalid("A query needs a parent under \".../documents\".");
    parent = parsed->relative;
  }
  return parse_structured_query(target["structuredQuery"], parent);
}

bool in_collection(const Query &q, const std::string &document_path) {
  // Only direct children count. For "users", "users/u1" is in; "users2/x" fails the slash check
  // and "users/u1/apps/a1" has a further slash.
  return document_path.size() > q.collection.size() &&
         document_path.compare(0, q.collection.size(), q.collection) == 0 &&
         document_path[q.collection.size()] == '/' &&
         document_path.find('/', q.collection.size() + 1) == std::string::npos;
}

bool matches(const Query &q, const Document &doc) {
  if (!in_collection(q, doc.path))
    return false;
  // A document without one of the sort fields is not in the result at all. compare_documents
  // depends on this, since it reads those fields without checking. Cursors and the limit are not
  // considered here.
  for (const auto &o : q.order_by)
    if (!o.on_name && !get_field(doc.fields, o.field))
      return false;
  return !q.where || match_filter(*q.where, doc);
}

int compare_documents(const Query &q, const Document &a, const Document &b) {
  // Each side has its own scratch value. Both documents must already have passed matches for this
  // query, or a sort field could be null here.
  json sa, sb;
  for (const auto &o : q.order_by) {
    // Names go through compare_paths, so numeric ids sort by number: "users/__id9__" comes before
    // "users/__id10__".
    int r = o.on_name ? compare_paths(a.path, b.path)
                      : compare_values(*value_of(a, false, o.field, sa),
                                       *value_of(b, false, o.field, sb));
    if (r)
      return o.descending ? -r : r;
  }
  return 0;
}

std::vector<Document> run_query(const Query &q,
                                std::vector<Document> candidates) {
  std::vector<Document> out;
  for (auto &d : candidates) {
    if (!matches(q, d))
      continue;
    // With "before" set, documents equal to the start cursor are kept; otherwise the result starts
    // after them.
    if (q.start_at) {
      int c = compare_to_cursor(q, d, *q.start_at);
      if (c < 0 || (c == 0 && !q.start_at->before))
        continue;
    }
    // The end cursor works the other way round: "before" set drops the documents equal to it,
    // otherwise they are the last ones kept.
    if (q.end_at) {
      int c = compare_to_cursor(q, d, *q.end_at);
      if (c > 0 || (c == 0 && q.end_at->before))
        continue;
    }
    out.push_back(std::move(d));
  }
  std::sort(out.begin(), out.end(), [&](const Document &a, const Document &b) {
    return compare_documents(q, a, b) < 0;
  });
  // The cut must follow the sort, or it would keep whichever documents came first in the input.
  // The test is for a limit being present, so a limit of 0 empties the result.
  if (q.limit && out.size() > static_cast<std::size_t>(*q.limit))
    out.resize(*q.limit);
  return out;
}

} // namespace lc::docstore
