#include "docstore/paths.hpp"

#include <charconv>
#include <cstdint>

namespace lc::docstore {

namespace {

std::optional<std::int64_t> numericId(std::string_view s) {
  if (s.size() <= 6 || !s.starts_with("__id") || !s.ends_with("__"))
    return std::nullopt;
  std::string_view digits = s.substr(4, s.size() - 6);
  std::int64_t n = 0;
  auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return n;
}

int sign(int v) { return (v > 0) - (v < 0); }

} // namespace

Segments splitPath(std::string_view relative) {
  Segments out;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos)
      slash = relative.size();
    if (slash > start)
      out.emplace_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

std::string joinPath(const Segments &segments) {
  std::string out;
  for (const auto &s : segments) {
    if (!out.empty())
      out += '/';
    out += s;
  }
  return out;
}

int compareSegment(std::string_view a, std::string_view b) {
  auto na = numericId(a);
  auto nb = numericId(b);
  if (na && !nb)
    return -1;
  if (!na && nb)
    return 1;
  if (na && nb)
    return (*na > *nb) - (*na < *nb);
  return sign(a.compare(b));
}

int comparePaths(const Segments &a, const Segments &b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = compareSegment(a[i], b[i]))
      return c;
  }
  return (a.size() > b.size()) - (a.size() < b.size());
}

int comparePaths(std::string_view a, std::string_view b) {
  return comparePaths(splitPath(a), splitPath(b));
}

std::optional<ParsedName> parseName(std::string_view full) {
  Segments s = splitPath(full);
  if (s.size() < 5 || s[0] != "projects" || s[2] != "databases" ||
      s[4] != "documents")
    return std::nullopt;
  ParsedName out;
  out.database = "projects/" + s[1] + "/databases/" + s[3];
  out.relative = joinPath(Segments(s.begin() + 5, s.end()));
  return out;
}

std::string fullName(std::string_view database, std::string_view relative) {
  std::string out(database);
  out += "/documents";
  if (!relative.empty()) {
    out += '/';
    out += relative;
  }
  return out;
}

bool isDocumentPath(std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.back() == '/')
    return false;
  if (relative.find("//") != std::string_view::npos)
    return false;
  Segments s = splitPath(relative);
  return !s.empty() && s.size() % 2 == 0;
}

std::string parentCollection(std::string_view documentPath) {
  auto slash = documentPath.rfind('/');
  return slash == std::string_view::npos
             ? std::string()
             : std::string(documentPath.substr(0, slash));
}

std::string lastSegment(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path
                                                     : path.substr(slash + 1));
}

} // namespace lc::docstore
