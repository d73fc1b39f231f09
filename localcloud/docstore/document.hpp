#pragma once
// A stored document and its wire form.
#include <optional>
#include <string>
#include <string_view>

#include "docstore/values.hpp"

namespace lc::docstore {

struct Document {
  std::string path; // relative: "factory_configs/F1"
  json fields = json::object();
  Micros create_time = 0;
  Micros update_time = 0;
};

// {"name", "fields", "createTime", "updateTime"} under the given database.
json document_json(const Document &doc, std::string_view database);

} // namespace lc::docstore
