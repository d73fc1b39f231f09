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

Segments splitPath(std::string_view relative);
std::string joinPath(const Segments &segments);

// Segment-by-segment order of the client library: "__id<n>__" segments first,
// by number, then every other segment by UTF-8 bytes.
int compareSegment(std::string_view a, std::string_view b);
int comparePaths(const Segments &a, const Segments &b);
int comparePaths(std::string_view a, std::string_view b);

// "projects/<p>/databases/<d>" of a full name.
struct ParsedName {
  std::string database;
  std::string relative; // empty for the documents root
};
// Splits a full name; none when it is not under ".../documents".
std::optional<ParsedName> parseName(std::string_view full);
std::string fullName(std::string_view database, std::string_view relative);

// An even, non-zero number of non-empty segments.
bool isDocumentPath(std::string_view relative);
// The collection path of a document ("a/b/c/d" -> "a/b/c").
std::string parentCollection(std::string_view documentPath);
std::string lastSegment(std::string_view path);

} // namespace lc::docstore
