#include "docstore/document.hpp"

#include "docstore/paths.hpp"

namespace lc::docstore {

json documentJson(const Document &doc, std::string_view database) {
  return json{{"name", fullName(database, doc.path)},
              {"fields", doc.fields.is_object() ? doc.fields : json::object()},
              {"createTime", formatTimestamp(doc.createTime)},
              {"updateTime", formatTimestamp(doc.updateTime)}};
}

} // namespace lc::docstore
