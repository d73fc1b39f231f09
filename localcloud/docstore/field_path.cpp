/*
 * Turns field path text into segments and back, and walks those segments through a document's
 * typed values. Between two segments lies a mapValue and its fields object, so a.b is found at
 * fields["a"]["mapValue"]["fields"]["b"]. Reading leaves the document alone, while setting builds
 * the maps it lacks on the way.
 */
#include "docstore/field_path.hpp"

#include "docstore/status.hpp"

namespace lc::docstore {

using json = nlohmann::json;

namespace {

bool is_simple_segment(const std::string &s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9'))
    return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || c == '_';
    if (!ok)
      return false;
  }
  return true;
}

RpcError bad_path(std::string_view text) {
  return RpcError(Code::InvalidArgument,
                  "Invalid field path \"" + std::string(text) + "\".");
}

// Null means the value is not a map. A map without a fields object is given an empty one, so even
// a delete passing through can add it.
json *child_fields(json &value) {
  if (!value.is_object() || !value.contains("mapValue"))
    return nullptr;
  json &map = value["mapValue"];
  if (!map.contains("fields") || !map["fields"].is_object())
    map["fields"] = json::object();
  return &map["fields"];
}

} // namespace

FieldPath parse_field_path(std::string_view text) {
  FieldPath out;
  std::string current;
  // segment_quoted outlives the closing quote, so that a quoted empty segment is told apart from a
  // missing one, as in "a..b".
  bool quoted = false, segment_quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '\\') {
        if (++i >= text.size())
          throw bad_path(text);
        current += text[i];
      } else if (c == '`') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == '`') {
      quoted = segment_quoted = true;
    } else if (c == '.') {
      if (current.empty() && !segment_quoted)
        throw bad_path(text);
      // A dot means one more segment will follow: with 19 stored, current is the 20th and this dot
      // would open a 21st.
      if (out.size() + 1 >= kMaxFieldPathSegments)
        throw RpcError(Code::InvalidArgument,
                       "A field path may have at most " +
                           std::to_string(kMaxFieldPathSegments) +
                           " segments.");
      out.push_back(std::move(current));
      current.clear();
      segment_quoted = false;
    } else {
      current += c;
    }
  }
  if (quoted || (current.empty() && !segment_quoted))
    throw bad_path(text);
  out.push_back(std::move(current));
  return out;
}

// Quotes and escapes whatever the parser would otherwise split or misread: the segments a and b-c
// give a.`b-c`.
std::string format_field_path(const FieldPath &path) {
  std::string out;
  for (const auto &s : path) {
    if (!out.empty())
      out += '.';
    if (is_simple_segment(s)) {
      out += s;
      continue;
    }
    out += '`';
    for (char c : s) {
      if (c == '`' || c == '\\')
        out += '\\';
      out += c;
    }
    out += '`';
  }
  return out;
}

// Equal paths count as prefixes, and so does an empty prefix.
bool is_prefix_of(const FieldPath &prefix, const FieldPath &path) {
  if (prefix.size() > path.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (prefix[i] != path[i])
      return false;
  return true;
}

const json *get_field(const json &fields, const FieldPath &path) {
  const json *level = &fields;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!level->is_object())
      return nullptr;
    auto it = level->find(path[i]);
    if (it == level->end())
      return nullptr;
    if (i + 1 == path.size())
      return &*it;
    // The const lookup below needs the key to exist, so it is checked first.
    if (!it->is_object() || !it->contains("mapValue"))
      return nullptr;
    const json &map = (*it)["mapValue"];
    auto f = map.find("fields");
    if (f == map.end())
      return nullptr;
    level = &*f;
  }
  return nullptr;
}

// The path must not be empty, since its last segment names the slot to write.
void set_field(json &fields, const FieldPath &path, json value) {
  json *level = &fields;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    json &slot = (*level)[path[i]];
    json *next = child_fields(slot);
    if (!next) {
      slot = json{{"mapValue", {{"fields", json::object()}}}};
      next = child_fields(slot);
    }
    level = next;
  }
  (*level)[path.back()] = std::move(value);
}

// Stops quietly when a step is absent or not a map. Parent maps stay even when this empties them.
void delete_field(json &fields, const FieldPath &path) {
  json *level = &fields;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    auto it = level->find(path[i]);
    if (it == level->end())
      return;
    level = child_fields(*it);
    if (!level)
      return;
  }
  level->erase(path.back());
}

} // namespace lc::docstore
