#pragma once
// Writes built from plain JSON, for code inside the local cloud (simulator,
// functions) that changes documents through the same commit path as the
// clients.
#include <string>
#include <vector>

#include "docstore/values.hpp"

namespace lc::docstore {

// Replaces the whole document.
json set_write(const std::string &database, const std::string &path,
               const json &plain_fields);
// Sets only the leaf fields named in `plain_fields` (nested objects are walked,
// so sibling keys of a nested map survive); a leaf listed in `deletes` (dotted
// paths) is removed.
json merge_write(const std::string &database, const std::string &path,
                 const json &plain_fields,
                 const std::vector<std::string> &deletes = {});
json delete_write(const std::string &database, const std::string &path);
// Adds a server time stamp transform on `field` (a dotted path) to an update
// write.
void add_server_timestamp(json &write, const std::string &field);

} // namespace lc::docstore
