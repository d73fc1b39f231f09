#include "docstore/query.hpp"

#include <algorithm>

#include "docstore/paths.hpp"
#include "docstore/status.hpp"

namespace lc::docstore {

namespace {

RpcError invalid(const std::string &why) {
  return RpcError(Code::InvalidArgument, why);
}

bool isNamePath(const std::string &text) { return text == "__name__"; }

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
const std::vector<std::string> kUnaryOps = {"IS_NAN", "IS_NULL", "IS_NOT_NAN",
                                            "IS_NOT_NULL"};

bool known(const std::vector<std::string> &ops, const std::string &op) {
  return std::find(ops.begin(), ops.end(), op) != ops.end();
}

std::string fieldText(const json &ref) {
  if (!ref.is_object() || !ref.contains("fieldPath") ||
      !ref["fieldPath"].is_string())
    throw invalid("A filter or order needs a field path.");
  return ref["fieldPath"].get<std::string>();
}

Filter parseFilter(const json &f) {
  Filter out;
  if (f.contains("compositeFilter")) {
    const json &c = f["compositeFilter"];
    std::string op = c.value("op", "AND");
    if (op != "AND" && op != "OR")
      throw invalid("Unknown composite filter " + op + ".");
    out.kind = op == "AND" ? Filter::Kind::And : Filter::Kind::Or;
    for (const auto &child : c.value("filters", json::array()))
      out.children.push_back(parseFilter(child));
    return out;
  }
  const bool isField = f.contains("fieldFilter");
  if (!isField && !f.contains("unaryFilter"))
    throw invalid("Unknown filter.");
  const json &body = f[isField ? "fieldFilter" : "unaryFilter"];
  out.kind = isField ? Filter::Kind::Field : Filter::Kind::Unary;
  std::string text = fieldText(body.value("field", json()));
  out.onName = isNamePath(text);
  if (!out.onName)
    out.field = parseFieldPath(text);
  out.op = body.value("op", "");
  if (!known(isField ? kFieldOps : kUnaryOps, out.op))
    throw RpcError(Code::Unimplemented,
                   "The filter operator " + out.op + " is not supported.");
  if (!isField)
    return out;
  out.value = normalizeValue(body.value("value", json()));
  if ((out.op == "IN" || out.op == "NOT_IN" ||
       out.op == "ARRAY_CONTAINS_ANY") &&
      !isArrayValue(out.value))
    throw invalid("The filter operator " + out.op + " needs a list.");
  return out;
}

std::optional<Cursor> parseCursor(const json &q, const char *key) {
  auto it = q.find(key);
  if (it == q.end())
    return std::nullopt;
  Cursor c;
  c.before = it->value("before", false);
  for (const auto &v : it->value("values", json::array()))
    c.values.push_back(normalizeValue(v));
  return c;
}

json nameValue(const Document &doc) {
  return json{{"referenceValue", doc.path}};
}

// References in queries carry full names; documents are compared by their
// relative path.
json relativeReference(const json &v) {
  if (!v.is_object() || !v.contains("referenceValue"))
    return v;
  auto parsed = parseName(v["referenceValue"].get<std::string>());
  return parsed ? json{{"referenceValue", parsed->relative}} : v;
}

const json *valueOf(const Document &doc, bool onName, const FieldPath &field,
                    json &scratch) {
  if (onName) {
    scratch = nameValue(doc);
    return &scratch;
  }
  return getField(doc.fields, field);
}

bool containsValue(const json &list, const json &v) {
  for (const auto &e : arrayElements(list))
    if (valuesEqual(relativeReference(e), v))
      return true;
  return false;
}

bool matchField(const Filter &f, const json *v) {
  if (!v)
    return false;
  const json target = relativeReference(f.value);
  const std::string &op = f.op;
  if (op == "EQUAL")
    return valuesEqual(*v, target);
  if (op == "NOT_EQUAL")
    return !isNullValue(*v) && !valuesEqual(*v, target);
  if (op == "IN")
    return containsValue(target, *v);
  if (op == "NOT_IN")
    return !isNullValue(*v) && !containsValue(target, *v);
  if (op == "ARRAY_CONTAINS")
    return containsValue(*v, target);
  if (op == "ARRAY_CONTAINS_ANY") {
    for (const auto &e : arrayElements(*v))
      if (containsValue(target, e))
        return true;
    return false;
  }
  // Range filters only match values of the same type.
  if (typeOrder(*v) != typeOrder(target) || isNaNValue(*v) ||
      isNaNValue(target))
    return false;
  int c = compareValues(*v, target);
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

bool matchFilter(const Filter &f, const Document &doc) {
  json scratch;
  switch (f.kind) {
  case Filter::Kind::And:
    return std::all_of(f.children.begin(), f.children.end(),
                       [&](const Filter &c) { return matchFilter(c, doc); });
  case Filter::Kind::Or:
    return std::any_of(f.children.begin(), f.children.end(),
                       [&](const Filter &c) { return matchFilter(c, doc); });
  case Filter::Kind::Field:
    return matchField(f, valueOf(doc, f.onName, f.field, scratch));
  case Filter::Kind::Unary: {
    const json *v = valueOf(doc, f.onName, f.field, scratch);
    if (!v)
      return false;
    if (f.op == "IS_NULL")
      return isNullValue(*v);
    if (f.op == "IS_NOT_NULL")
      return !isNullValue(*v);
    if (f.op == "IS_NAN")
      return isNaNValue(*v);
    return !isNaNValue(*v) && !isNullValue(*v);
  }
  }
  return false;
}

// Position of the document against a cursor: negative when it sorts before the
// cursor.
int compareToCursor(const Query &q, const Document &doc, const Cursor &c) {
  json scratch;
  for (std::size_t i = 0; i < c.values.size() && i < q.orderBy.size(); ++i) {
    const Order &o = q.orderBy[i];
    const json *v = valueOf(doc, o.onName, o.field, scratch);
    if (!v)
      return -1;
    int r = compareValues(*v, relativeReference(c.values[i]));
    if (o.descending)
      r = -r;
    if (r)
      return r;
  }
  return 0;
}

} // namespace

Query parseStructuredQuery(const json &sq, const std::string &parentRelative) {
  if (!sq.is_object())
    throw invalid("A query must be an object.");
  Query q;
  const json &from = sq.value("from", json::array());
  if (!from.is_array() || from.size() != 1)
    throw invalid("A query must name exactly one collection.");
  if (from[0].value("allDescendants", false))
    throw RpcError(
        Code::Unimplemented,
        "Collection group queries are not supported by the local cloud.");
  std::string id = from[0].value("collectionId", "");
  if (id.empty() || id.find('/') != std::string::npos)
    throw invalid("A query must name a collection.");
  if (!parentRelative.empty() && !isDocumentPath(parentRelative))
    throw invalid("A query's parent must be a document.");
  q.collection = parentRelative.empty() ? id : parentRelative + "/" + id;
  if (sq.contains("offset") && sq["offset"] != 0)
    throw RpcError(Code::Unimplemented, "Query offsets are not supported.");
  if (sq.contains("findNearest"))
    throw RpcError(Code::Unimplemented, "Vector queries are not supported.");
  if (sq.contains("where"))
    q.where = parseFilter(sq["where"]);
  for (const auto &o : sq.value("orderBy", json::array())) {
    Order order;
    std::string text = fieldText(o.value("field", json()));
    order.onName = isNamePath(text);
    if (!order.onName)
      order.field = parseFieldPath(text);
    order.descending = o.value("direction", "ASCENDING") == "DESCENDING";
    q.orderBy.push_back(std::move(order));
  }
  if (q.orderBy.empty() || !q.orderBy.back().onName) {
    Order name;
    name.onName = true;
    name.descending = !q.orderBy.empty() && q.orderBy.back().descending;
    q.orderBy.push_back(name);
  }
  if (sq.contains("limit")) {
    const json &l = sq["limit"];
    json n = l.is_object() ? l.value("value", json()) : l;
    if (!n.is_number_integer() || n.get<int>() < 0)
      throw invalid("A query's limit must be a whole number.");
    q.limit = n.get<int>();
  }
  q.startAt = parseCursor(sq, "startAt");
  q.endAt = parseCursor(sq, "endAt");
  return q;
}

Query parseQuery(const json &target,
                 const std::optional<std::string> &parentRelative) {
  if (!target.is_object() || !target.contains("structuredQuery"))
    throw invalid("A query target needs a structuredQuery.");
  std::string parent;
  if (parentRelative) {
    parent = *parentRelative;
  } else {
    auto parsed = parseName(target.value("parent", ""));
    if (!parsed)
      throw invalid("A query needs a parent under \".../documents\".");
    parent = parsed->relative;
  }
  return parseStructuredQuery(target["structuredQuery"], parent);
}

bool inCollection(const Query &q, const std::string &documentPath) {
  return documentPath.size() > q.collection.size() &&
         documentPath.compare(0, q.collection.size(), q.collection) == 0 &&
         documentPath[q.collection.size()] == '/' &&
         documentPath.find('/', q.collection.size() + 1) == std::string::npos;
}

bool matches(const Query &q, const Document &doc) {
  if (!inCollection(q, doc.path))
    return false;
  for (const auto &o : q.orderBy)
    if (!o.onName && !getField(doc.fields, o.field))
      return false;
  return !q.where || matchFilter(*q.where, doc);
}

int compareDocuments(const Query &q, const Document &a, const Document &b) {
  json sa, sb;
  for (const auto &o : q.orderBy) {
    int r = o.onName ? comparePaths(a.path, b.path)
                     : compareValues(*valueOf(a, false, o.field, sa),
                                     *valueOf(b, false, o.field, sb));
    if (r)
      return o.descending ? -r : r;
  }
  return 0;
}

std::vector<Document> runQuery(const Query &q,
                               std::vector<Document> candidates) {
  std::vector<Document> out;
  for (auto &d : candidates) {
    if (!matches(q, d))
      continue;
    if (q.startAt) {
      int c = compareToCursor(q, d, *q.startAt);
      if (c < 0 || (c == 0 && !q.startAt->before))
        continue;
    }
    if (q.endAt) {
      int c = compareToCursor(q, d, *q.endAt);
      if (c > 0 || (c == 0 && q.endAt->before))
        continue;
    }
    out.push_back(std::move(d));
  }
  std::sort(out.begin(), out.end(), [&](const Document &a, const Document &b) {
    return compareDocuments(q, a, b) < 0;
  });
  if (q.limit && out.size() > static_cast<std::size_t>(*q.limit))
    out.resize(*q.limit);
  return out;
}

} // namespace lc::docstore
