#include "docstore/server_writes.hpp"

#include "docstore/field_path.hpp"
#include "docstore/paths.hpp"

namespace lc::docstore {

namespace {

void leafPaths(const json &object, FieldPath &prefix, json &out) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    prefix.push_back(it.key());
    if (it->is_object() && !it->empty())
      leafPaths(*it, prefix, out);
    else
      out.push_back(formatFieldPath(prefix));
    prefix.pop_back();
  }
}

} // namespace

json setWrite(const std::string &database, const std::string &path,
              const json &plainFields) {
  return json{{"update",
               {{"name", fullName(database, path)},
                {"fields", fieldsFromPlain(plainFields)}}}};
}

json mergeWrite(const std::string &database, const std::string &path,
                const json &plainFields,
                const std::vector<std::string> &deletes) {
  json mask = json::array();
  FieldPath prefix;
  leafPaths(plainFields, prefix, mask);
  for (const auto &d : deletes)
    mask.push_back(d);
  json w = setWrite(database, path, plainFields);
  w["updateMask"] = {{"fieldPaths", mask}};
  return w;
}

json deleteWrite(const std::string &database, const std::string &path) {
  return json{{"delete", fullName(database, path)}};
}

void addServerTimestamp(json &write, const std::string &field) {
  if (!write.contains("updateTransforms"))
    write["updateTransforms"] = json::array();
  write["updateTransforms"].push_back(
      {{"fieldPath", field}, {"setToServerValue", "REQUEST_TIME"}});
}

} // namespace lc::docstore
