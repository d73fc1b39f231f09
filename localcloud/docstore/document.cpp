/*
 * Builds a document's wire form; the relative path becomes a full name, and fields that are not an
 * object become an empty one.
 */
#include "docstore/document.hpp"

#include "docstore/paths.hpp"

namespace lc::docstore {

json document_json(const Document &doc, std::string_view database) {
  return json{{"name", full_name(database, doc.path)},
              {"fields", doc.fields.is_object() ? doc.fields : json::object()},
              {"createTime", format_timestamp(doc.create_time)},
              {"updateTime", format_timestamp(doc.update_time)}};
}

} // namespace lc::docstore
