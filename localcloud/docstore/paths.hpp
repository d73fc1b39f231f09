#pragma once
// Document names:
// "projects/<p>/databases/<d>/documents/<coll>/<doc>[/<coll>/<doc>...]". Inside
// the store a document is named by its relative path
// ("users/u1/app_installs/i1").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc::docstore {

using Segments = std::vector<std::string>;

Segments split_path(std::string_view relative);
std::string join_path(const Segments &segments);

// Segment-by-segment order of the client library: "__id<n>__" segments first,
// by number, then every other segment by UTF-8 bytes.
int compare_segment(std::string_view a, std::string_view b);
int compare_paths(const Segments &a, const Segments &b);
int compare_paths(std::string_view a, std::string_view b);

// "projects/<p>/databases/<d>" of a full name.
struct ParsedName {
  std::string database;
  std::string relative; // empty for the documents root
};
// Splits a full name; none when it is not under ".../documents".
std::optional<ParsedName> parse_name(std::string_view full);
std::string full_name(std::string_view database, std::string_view relative);

// An even, non-zero number of non-empty segments.
bool is_document_path(std::string_view relative);
// The collection path of a document ("a/b/c/d" -> "a/b/c").
std::string parent_collection(std::string_view document_path);
std::string last_segment(std::string_view path);

} // namespace lc::docstore
