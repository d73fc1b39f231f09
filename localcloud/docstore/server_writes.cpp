/*
 * Turns plain JSON into the update and delete writes that a commit takes: merge_write() is
 * set_write() plus an update mask, and add_server_timestamp() extends a write that one of them has
 * built.
 */
#include "docstore/server_writes.hpp"

#include "docstore/field_path.hpp"
#include "docstore/paths.hpp"

namespace lc::docstore {

namespace {

// `prefix` is one shared stack, pushed and popped around each key. An empty object counts as a
// leaf, or it would be lost from the mask: {"a": {"b": 1, "c": {}}} yields a.b and a.c.
void leaf_paths(const json &object, FieldPath &prefix, json &out) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    prefix.push_back(it.key());
    if (it->is_object() && !it->empty())
      leaf_paths(*it, prefix, out);
    else
      out.push_back(format_field_path(prefix));
    prefix.pop_back();
  }
}

} // namespace

json set_write(const std::string &database, const std::string &path,
               const json &plain_fields) {
  return json{{"update",
               {{"name", full_name(database, path)},
                {"fields", fields_from_plain(plain_fields)}}}};
}

json merge_write(const std::string &database, const std::string &path,
                 const json &plain_fields,
                 const std::vector<std::string> &deletes) {
  json mask = json::array();
  FieldPath prefix;
  leaf_paths(plain_fields, prefix, mask);
  // A path in the mask without a value in the fields is what expresses a removal. These go in
  // unformatted, so they must already be dotted paths.
  for (const auto &d : deletes)
    mask.push_back(d);
  json w = set_write(database, path, plain_fields);
  w["updateMask"] = {{"fieldPaths", mask}};
  return w;
}

json delete_write(const std::string &database, const std::string &path) {
  return json{{"delete", full_name(database, path)}};
}

void add_server_timestamp(json &write, const std::string &field) {
  // Created on first use, so repeated calls collect several transforms in one write.
  if (!write.contains("updateTransforms"))
    write["updateTransforms"] = json::array();
  write["updateTransforms"].push_back(
      {{"fieldPath", field}, {"setToServerValue", "REQUEST_TIME"}});
}

} // namespace lc::docstore
