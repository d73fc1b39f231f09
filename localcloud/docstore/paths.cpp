/*
 * Splits, joins, orders and classifies slash-separated document names. The functions keep no state
 * and build on split_path, which drops empty segments; code that must refuse stray slashes
 * therefore checks the text itself.
 */
#include "docstore/paths.hpp"

#include <charconv>
#include <cstdint>

namespace lc::docstore {

namespace {

std::optional<std::int64_t> numeric_id(std::string_view s) {
  // The length test rules out "__id__", which has no digits, and keeps the subtraction below from
  // wrapping. "__id42__" has 8 characters, so the 2 from position 4 are read: "42".
  if (s.size() <= 6 || !s.starts_with("__id") || !s.ends_with("__"))
    return std::nullopt;
  std::string_view digits = s.substr(4, s.size() - 6);
  std::int64_t n = 0;
  auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Trailing letters or a number beyond 64 bits make it an ordinary segment.
  if (ec != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return n;
}

// Reduces a comparison to -1, 0 or 1, so callers can negate it without overflow.
int sign(int v) { return (v > 0) - (v < 0); }

} // namespace

Segments split_path(std::string_view relative) {
  Segments out;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos)
      slash = relative.size();
    // "a//b/" gives the same segments as "a/b".
    if (slash > start)
      out.emplace_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

std::string join_path(const Segments &segments) {
  std::string out;
  for (const auto &s : segments) {
    if (!out.empty())
      out += '/';
    out += s;
  }
  return out;
}

int compare_segment(std::string_view a, std::string_view b) {
  auto na = numeric_id(a);
  auto nb = numeric_id(b);
  if (na && !nb)
    return -1;
  if (!na && nb)
    return 1;
  // By number, "__id9__" comes before "__id10__"; by bytes it would come after.
  if (na && nb)
    return (*na > *nb) - (*na < *nb);
  return sign(a.compare(b));
}

int compare_paths(const Segments &a, const Segments &b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = compare_segment(a[i], b[i]))
      return c;
  }
  // When all shared segments are equal, the shorter path comes first.
  return (a.size() > b.size()) - (a.size() < b.size());
}

int compare_paths(std::string_view a, std::string_view b) {
  return compare_paths(split_path(a), split_path(b));
}

std::optional<ParsedName> parse_name(std::string_view full) {
  Segments s = split_path(full);
  // Exactly five segments name the documents root and give an empty relative path. What follows is
  // not checked to be a document; callers use is_document_path for that.
  if (s.size() < 5 || s[0] != "projects" || s[2] != "databases" ||
      s[4] != "documents")
    return std::nullopt;
  ParsedName out;
  out.database = "projects/" + s[1] + "/databases/" + s[3];
  out.relative = join_path(Segments(s.begin() + 5, s.end()));
  return out;
}

std::string full_name(std::string_view database, std::string_view relative) {
  std::string out(database);
  out += "/documents";
  if (!relative.empty()) {
    out += '/';
    out += relative;
  }
  return out;
}

bool is_document_path(std::string_view relative) {
  // These slash checks are needed because split_path would hide empty segments.
  if (relative.empty() || relative.front() == '/' || relative.back() == '/')
    return false;
  if (relative.find("//") != std::string_view::npos)
    return false;
  Segments s = split_path(relative);
  return !s.empty() && s.size() % 2 == 0;
}

std::string parent_collection(std::string_view document_path) {
  auto slash = document_path.rfind('/');
  // A path without a slash has no parent, so the result is empty.
  return slash == std::string_view::npos
             ? std::string()
             : std::string(document_path.substr(0, slash));
}

std::string last_segment(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path
                                                     : path.substr(slash + 1));
}

} // namespace lc::docstore
