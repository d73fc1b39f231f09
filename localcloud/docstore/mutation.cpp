/*
 * Works out what one write does to one document, without touching any store. write_path finds the
 * target; apply_write checks the precondition against the document as it stands, builds the new
 * fields, runs the transforms over them and reports the outcome. Bad input and failed
 * preconditions are thrown as RpcError before anything is returned, so the caller never gets a
 * half-applied write.
 */
#include "docstore/mutation.hpp"

#include "common/json_input.hpp"
#include "docstore/field_path.hpp"
#include "docstore/paths.hpp"
#include "docstore/status.hpp"

namespace lc::docstore {

namespace {

RpcError invalid(const std::string &why) {
  return RpcError(Code::InvalidArgument, why);
}

// A name must both parse as a full name and lead to a document: one that ends at a collection,
// such as ".../documents/users", is refused.
std::string relative_of(const json &name) {
  if (!name.is_string())
    throw invalid("A write must name its document.");
  auto parsed = parse_name(name.get<std::string>());
  if (!parsed || !is_document_path(parsed->relative))
    throw invalid("\"" + name.get<std::string>() +
                  "\" is not a document name.");
  return parsed->relative;
}

void check_precondition(const json &write,
                        const std::optional<Document> &before,
                        std::string_view database, const std::string &path) {
  auto pre = write.find("currentDocument");
  if (pre == write.end() || !pre->is_object())
    return;
  // "exists" is tested before "updateTime". With both given and no document there, the caller gets
  // NotFound rather than FailedPrecondition.
  if (pre->contains("exists")) {
    bool wanted = (*pre)["exists"].get<bool>();
    if (wanted && !before)
      throw RpcError(Code::NotFound,
                     "No document to update: " + full_name(database, path));
    if (!wanted && before)
      throw RpcError(Code::AlreadyExists,
                     "Document already exists: " + full_name(database, path));
  }
  if (pre->contains("updateTime")) {
    auto ts = (*pre)["updateTime"].is_string()
                  ? parse_timestamp((*pre)["updateTime"].get<std::string>())
                  : std::nullopt;
    if (!ts)
      throw invalid("The precondition's updateTime is not a time.");
    // A document that does not exist fails any updateTime condition.
    if (!before || before->update_time != to_micros(*ts))
      throw RpcError(Code::FailedPrecondition,
                     "The document " + full_name(database, path) +
                         " was changed since it was read.");
  }
}

json numeric_sum(const json *current, const json &operand) {
  const auto oi = integer_of(operand);
  const auto od = double_of(operand);
  if (!oi && !od)
    throw invalid("increment needs a number.");
  const auto ci = current ? integer_of(*current) : std::nullopt;
  const auto cd = current ? double_of(*current) : std::nullopt;
  // A field that is absent or not a number counts as nothing to add to, so the operand becomes the
  // value.
  if (!ci && !cd)
    return normalize_value(operand);
  if (ci && oi) {
    const std::int64_t a = ci.value(), b = oi.value();
    std::int64_t r = 0;
    // Integer sums stick at the limits instead of wrapping: INT64_MAX plus 1 stays INT64_MAX. Two
    // integers can only overflow when they have the same sign, so the sign of b tells which limit
    // was passed.
    if (__builtin_add_overflow(a, b, &r))
      r = b > 0 ? INT64_MAX : INT64_MIN;
    return integer_value(r);
  }
  // One double makes the whole sum a double: integer 5 plus 2.5 is stored as doubleValue 7.5.
  const double a = ci ? static_cast<double>(ci.value()) : cd.value();
  const double b = oi ? static_cast<double>(oi.value()) : od.value();
  return normalize_value(json{{"doubleValue", a + b}});
}

json extreme(const json *current, const json &operand, bool want_max) {
  if (!integer_of(operand) && !double_of(operand))
    throw invalid("maximum and minimum need a number.");
  bool numeric = current && (integer_of(*current) || double_of(*current));
  // As with increment, a field that holds no number simply takes the operand.
  if (!numeric)
    return normalize_value(operand);
  int c = compare_values(operand, *current);
  // On a tie the current value stays, with its own number type. With 5 stored, a maximum of 8
  // gives 8 and a minimum of 8 keeps 5.
  return (want_max ? c > 0 : c < 0) ? normalize_value(operand) : *current;
}

json array_with(const json *current, const json &operand, bool append) {
  // A field that is absent or not an array starts as an empty list, so even a removal leaves an
  // array behind.
  json values = json::array();
  if (current && is_array_value(*current))
    values = array_elements(*current);
  const json &items = operand.value("values", json::array());
  if (append) {
    // Each item is compared with the list as it grows, so repeats within the operand collapse too:
    // [1] with [2, 2] appended becomes [1, 2]. Repeats already stored are kept.
    for (const auto &raw : items) {
      json v = normalize_value(raw);
      bool present = false;
      for (const auto &e : values)
        present = present || values_equal(e, v);
      if (!present)
        values.push_back(v);
    }
  } else {
    // Every equal element goes, not just the first: [1, 2, 1] without [1] becomes [2].
    json kept = json::array();
    for (const auto &e : values) {
      bool drop = false;
      for (const auto &raw : items)
        drop = drop || values_equal(e, normalize_value(raw));
      if (!drop)
        kept.push_back(e);
    }
    values = kept;
  }
  return json{{"arrayValue", {{"values", values}}}};
}

json transform_value(const json &t, const json *current, Micros commit_time) {
  if (t.contains("setToServerValue")) {
    if (t["setToServerValue"] != "REQUEST_TIME")
      throw invalid("Unknown server value.");
    // The time is the commit's own, so all such fields of one write get the same value.
    return timestamp_value(commit_time);
  }
  if (t.contains("increment"))
    return numeric_sum(current, t["increment"]);
  if (t.contains("maximum"))
    return extreme(current, t["maximum"], true);
  if (t.contains("minimum"))
    return extreme(current, t["minimum"], false);
  if (t.contains("appendMissingElements"))
    return array_with(current, t["appendMissingElements"], true);
  if (t.contains("removeAllFromArray"))
    return array_with(current, t["removeAllFromArray"], false);
  throw invalid("Unknown field transform.");
}

} // namespace

std::string write_path(const json &write) {
  if (!write.is_object())
    throw invalid("A write must be an object.");
  // A name that is absent is passed on as null, which relative_of refuses.
  if (write.contains("update"))
    return relative_of(write["update"].value("name", json()));
  if (write.contains("delete"))
    return relative_of(write["delete"]);
  if (write.contains("verify"))
    return relative_of(write["verify"]);
  if (write.contains("transform"))
    return relative_of(write["transform"].value("document", json()));
  throw invalid("A write must update, delete or verify a document.");
}

AppliedWrite apply_write(const json &write,
                         const std::optional<Document> &before,
                         Micros commit_time, std::string_view database) {
  const std::string path = write_path(write);
  check_precondition(write, before, database, path);
  AppliedWrite out;
  // A verify hands back the document it was given, with changed left false; its only effect is the
  // precondition check above.
  if (write.contains("verify")) {
    out.after = before;
    return out;
  }
  if (write.contains("delete")) {
    // Leaving out.after empty means the document is gone. Deleting one that was not there succeeds
    // but is not a change.
    out.changed = before.has_value();
    return out;
  }

  Document doc;
  doc.path = path;
  doc.create_time = before ? before->create_time : commit_time;
  // The old update time is only provisional; it is replaced at the end if the fields turn out to
  // differ.
  doc.update_time = before ? before->update_time : commit_time;
  json transforms = json::array();
  if (write.contains("update")) {
    const json &update = write["update"];
    json incoming = normalize_fields(update.value("fields", json::object()));
    auto mask = write.find("updateMask");
    // Without a mask the incoming fields replace the whole document.
    if (mask == write.end()) {
      doc.fields = std::move(incoming);
    } else {
      doc.fields = before ? before->fields : json::object();
      // The mask alone decides which fields are touched. With {a: 1, b: 2} stored, {a: 5, c: 9}
      // incoming and the mask [a, b], a is set, b is deleted because it has no incoming value, and
      // c is ignored: the result is {a: 5}.
      for (const auto &text : mask->value("fieldPaths", json::array())) {
        FieldPath fp = parse_field_path(text.get<std::string>());
        if (const json *v = get_field(incoming, fp)) {
          set_field(doc.fields, fp, *v);
        } else {
          delete_field(doc.fields, fp);
        }
      }
    }
    transforms = write.value("updateTransforms", json::array());
  } else {
    // A transform-only write starts from the stored fields, or from an empty document that it
    // thereby creates.
    doc.fields = before ? before->fields : json::object();
    transforms = write["transform"].value("fieldTransforms", json::array());
  }

  // Transforms run in order on the already updated fields, and each sees the ones before it. Two
  // increments by 1 on a field holding 3 give the results 4 and 5.
  for (const auto &t : transforms) {
    FieldPath fp = parse_field_path(t.value("fieldPath", std::string()));
    json result = transform_value(t, get_field(doc.fields, fp), commit_time);
    set_field(doc.fields, fp, result);
    out.transform_results.push_back(std::move(result));
  }

  // Copying or sending a value recurses once per level.
  if (!lc::nests_within(doc.fields))
    throw invalid("The document would nest deeper than " +
                  std::to_string(lc::kMaxJsonDepth) + " levels.");

  // A write that leaves existing fields equal keeps the old update time, so a later updateTime
  // precondition still holds. Creating a document is a change even when it has no fields.
  out.changed = !before || before->fields != doc.fields;
  if (out.changed)
    doc.update_time = commit_time;
  out.after = std::move(doc);
  return out;
}

} // namespace lc::docstore
