/*
 * Maps a request path to a file under one canonical root folder and builds the HTTP answer from
 * its bytes. The constructor fixes the root and demands an index.html there, because resolve()
 * later hands that page out without checking it again. answer() relies on resolve() for every
 * decision about which file may be read, and turns an empty result or a failed open into a 404.
 */
#include "server/static_files.hpp"

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace lc::server {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 16>
    kContentTypes{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain; charset=utf-8"},
    }};

// The part must not be empty, since front() is read unchecked; resolve() skips empty parts first.
// The explicit length 2 keeps the NUL in the searched set.
bool refused_part(std::string_view part) {
  return part.front() == '.' ||
         part.find_first_of(std::string_view("\\\0", 2)) !=
             std::string_view::npos;
}

// Compares whole path components, so with root /web the file /web2/a is outside although the
// strings share a prefix. The root itself does not count as inside.
bool inside(const fs::path &root, const fs::path &file) {
  auto r = root.begin();
  auto f = file.begin();
  for (; r != root.end(); ++r, ++f)
    if (f == file.end() || *r != *f)
      return false;
  return f != file.end();
}

} // namespace

std::string_view content_type_for(const fs::path &file) {
  const std::string ext = file.extension().string();
  for (const auto &[e, type] : kContentTypes)
    if (ext == e)
      return type;
  return "application/octet-stream";
}

StaticFiles::StaticFiles(const fs::path &root) {
  std::error_code ec;
  root_ = fs::canonical(root, ec);
  if (ec || !fs::is_regular_file(root_ / "index.html", ec))
    throw std::runtime_error("The web folder " + root.string() +
                             " has no index.html; build the front end first.");
}

std::optional<StaticFile> StaticFiles::resolve(std::string_view path) const {
  fs::path relative;
  std::string_view last;
  // For "/a//b.js" the parts are "", "a", "" and "b.js". At the last part end is capped at
  // path.size(), so start becomes size + 1 and the loop ends.
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty())
      continue;
    if (refused_part(part))
      return std::nullopt;
    relative /= fs::path(std::string(part));
    last = part;
  }
  const fs::path index = root_ / "index.html";
  if (relative.empty())
    return StaticFile{index, content_type_for(index)};
  std::error_code ec;
  // Canonical so that a link inside the folder cannot lead out of it.
  const fs::path file = fs::canonical(root_ / relative, ec);
  if (!ec && inside(root_, file) && fs::is_regular_file(file, ec))
    return StaticFile{file, content_type_for(file)};
  // A missing "/orders/42" gets the index page, while a missing "/assets/a.js" gets none, so a
  // script request is not answered with HTML.
  if (last.find('.') == std::string_view::npos)
    return StaticFile{index, content_type_for(index)};
  return std::nullopt;
}

Response StaticFiles::answer(const Incoming &in) const {
  constexpr const char *kPlain = "text/plain; charset=utf-8";
  const auto found = resolve(in.path);
  if (!found)
    return text_response(http::status::not_found, kPlain,
                         "There is no file at " + in.path + ".");
  std::ifstream stream(found->file, std::ios::binary);
  if (!stream.is_open())
    return text_response(http::status::not_found, kPlain,
                         "The file at " + in.path + " cannot be read.");
  std::ostringstream body;
  body << stream.rdbuf();
  Response r = text_response(http::status::ok, std::string(found->content_type),
                             std::move(body).str());
  r.set("X-Content-Type-Options", "nosniff");
  // The page is rebuilt in place; the browser asks again rather than keeping
  // an old bundle.
  r.set(http::field::cache_control, "no-cache");
  // HEAD keeps the length of the body it does not carry.
  if (in.method() == http::verb::head)
    r.body().clear();
  return r;
}

} // namespace lc::server
