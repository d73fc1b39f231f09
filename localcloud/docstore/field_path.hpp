#pragma once
// Field paths ("a.b", "a.`b-c`") and the nested field maps of a document.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lc::docstore {

using FieldPath = std::vector<std::string>;

// Maps nest at most this many steps in a document, as in the cloud; each step
// is three levels of JSON, so a path of this length stays far inside what the
// JSON input allows.
inline constexpr std::size_t kMaxFieldPathSegments = 20;

// Throws RpcError(InvalidArgument) on an empty segment, an unclosed quote or a
// path of more than kMaxFieldPathSegments segments.
FieldPath parse_field_path(std::string_view text);
std::string format_field_path(const FieldPath &path);
bool is_prefix_of(const FieldPath &prefix, const FieldPath &path);

// The value at the path in a document's fields (name -> typed value); null when
// absent.
const nlohmann::json *get_field(const nlohmann::json &fields,
                                const FieldPath &path);
// Sets the value, turning any non-map on the way into a map.
void set_field(nlohmann::json &fields, const FieldPath &path,
               nlohmann::json value);
void delete_field(nlohmann::json &fields, const FieldPath &path);

} // namespace lc::docstore
