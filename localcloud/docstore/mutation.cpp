#include "docstore/mutation.hpp"

#include "docstore/field_path.hpp"
#include "docstore/paths.hpp"
#include "docstore/status.hpp"

namespace lc::docstore {

namespace {

RpcError invalid(const std::string &why) {
  return RpcError(Code::InvalidArgument, why);
}

std::string relativeOf(const json &name) {
  if (!name.is_string())
    throw invalid("A write must name its document.");
  auto parsed = parseName(name.get<std::string>());
  if (!parsed || !isDocumentPath(parsed->relative))
    throw invalid("\"" + name.get<std::string>() +
                  "\" is not a document name.");
  return parsed->relative;
}

void checkPrecondition(const json &write, const std::optional<Document> &before,
                       std::string_view database, const std::string &path) {
  auto pre = write.find("currentDocument");
  if (pre == write.end() || !pre->is_object())
    return;
  if (pre->contains("exists")) {
    bool wanted = (*pre)["exists"].get<bool>();
    if (wanted && !before)
      throw RpcError(Code::NotFound,
                     "No document to update: " + fullName(database, path));
    if (!wanted && before)
      throw RpcError(Code::AlreadyExists,
                     "Document already exists: " + fullName(database, path));
  }
  if (pre->contains("updateTime")) {
    auto ts = (*pre)["updateTime"].is_string()
                  ? parseTimestamp((*pre)["updateTime"].get<std::string>())
                  : std::nullopt;
    if (!ts)
      throw invalid("The precondition's updateTime is not a time.");
    if (!before || before->updateTime != toMicros(*ts))
      throw RpcError(Code::FailedPrecondition,
                     "The document " + fullName(database, path) +
                         " was changed since it was read.");
  }
}

json numericSum(const json *current, const json &operand) {
  const auto oi = integerOf(operand);
  const auto od = doubleOf(operand);
  if (!oi && !od)
    throw invalid("increment needs a number.");
  const auto ci = current ? integerOf(*current) : std::nullopt;
  const auto cd = current ? doubleOf(*current) : std::nullopt;
  if (!ci && !cd)
    return normalizeValue(operand);
  if (ci && oi) {
    const std::int64_t a = ci.value(), b = oi.value();
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
      r = b > 0 ? INT64_MAX : INT64_MIN;
    return integerValue(r);
  }
  const double a = ci ? static_cast<double>(ci.value()) : cd.value();
  const double b = oi ? static_cast<double>(oi.value()) : od.value();
  return normalizeValue(json{{"doubleValue", a + b}});
}

json extreme(const json *current, const json &operand, bool wantMax) {
  if (!integerOf(operand) && !doubleOf(operand))
    throw invalid("maximum and minimum need a number.");
  bool numeric = current && (integerOf(*current) || doubleOf(*current));
  if (!numeric)
    return normalizeValue(operand);
  int c = compareValues(operand, *current);
  return (wantMax ? c > 0 : c < 0) ? normalizeValue(operand) : *current;
}

json arrayWith(const json *current, const json &operand, bool append) {
  json values = json::array();
  if (current && isArrayValue(*current))
    values = arrayElements(*current);
  const json &items = operand.value("values", json::array());
  if (append) {
    for (const auto &raw : items) {
      json v = normalizeValue(raw);
      bool present = false;
      for (const auto &e : values)
        present = present || valuesEqual(e, v);
      if (!present)
        values.push_back(v);
    }
  } else {
    json kept = json::array();
    for (const auto &e : values) {
      bool drop = false;
      for (const auto &raw : items)
        drop = drop || valuesEqual(e, normalizeValue(raw));
      if (!drop)
        kept.push_back(e);
    }
    values = kept;
  }
  return json{{"arrayValue", {{"values", values}}}};
}

json transformValue(const json &t, const json *current, Micros commitTime) {
  if (t.contains("setToServerValue")) {
    if (t["setToServerValue"] != "REQUEST_TIME")
      throw invalid("Unknown server value.");
    return timestampValue(commitTime);
  }
  if (t.contains("increment"))
    return numericSum(current, t["increment"]);
  if (t.contains("maximum"))
    return extreme(current, t["maximum"], true);
  if (t.contains("minimum"))
    return extreme(current, t["minimum"], false);
  if (t.contains("appendMissingElements"))
    return arrayWith(current, t["appendMissingElements"], true);
  if (t.contains("removeAllFromArray"))
    return arrayWith(current, t["removeAllFromArray"], false);
  throw invalid("Unknown field transform.");
}

} // namespace

std::string writePath(const json &write) {
  if (!write.is_object())
    throw invalid("A write must be an object.");
  if (write.contains("update"))
    return relativeOf(write["update"].value("name", json()));
  if (write.contains("delete"))
    return relativeOf(write["delete"]);
  if (write.contains("verify"))
    return relativeOf(write["verify"]);
  if (write.contains("transform"))
    return relativeOf(write["transform"].value("document", json()));
  throw invalid("A write must update, delete or verify a document.");
}

AppliedWrite applyWrite(const json &write,
                        const std::optional<Document> &before,
                        Micros commitTime, std::string_view database) {
  const std::string path = writePath(write);
  checkPrecondition(write, before, database, path);
  AppliedWrite out;
  if (write.contains("verify")) {
    out.after = before;
    return out;
  }
  if (write.contains("delete")) {
    out.changed = before.has_value();
    return out;
  }

  Document doc;
  doc.path = path;
  doc.createTime = before ? before->createTime : commitTime;
  doc.updateTime = before ? before->updateTime : commitTime;
  json transforms = json::array();
  if (write.contains("update")) {
    const json &update = write["update"];
    json incoming = normalizeFields(update.value("fields", json::object()));
    auto mask = write.find("updateMask");
    if (mask == write.end()) {
      doc.fields = std::move(incoming);
    } else {
      doc.fields = before ? before->fields : json::object();
      for (const auto &text : mask->value("fieldPaths", json::array())) {
        FieldPath fp = parseFieldPath(text.get<std::string>());
        if (const json *v = getField(incoming, fp)) {
          setField(doc.fields, fp, *v);
        } else {
          deleteField(doc.fields, fp);
        }
      }
    }
    transforms = write.value("updateTransforms", json::array());
  } else {
    doc.fields = before ? before->fields : json::object();
    transforms = write["transform"].value("fieldTransforms", json::array());
  }

  for (const auto &t : transforms) {
    FieldPath fp = parseFieldPath(t.value("fieldPath", std::string()));
    json result = transformValue(t, getField(doc.fields, fp), commitTime);
    setField(doc.fields, fp, result);
    out.transformResults.push_back(std::move(result));
  }

  out.changed = !before || before->fields != doc.fields;
  if (out.changed)
    doc.updateTime = commitTime;
  out.after = std::move(doc);
  return out;
}

} // namespace lc::docstore
