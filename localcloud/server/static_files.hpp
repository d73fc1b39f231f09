#pragma once
// The built front end served on the local cloud's own origin, so a browser on
// this computer can open the dashboard. Only regular files inside the folder
// are answered; an app route (a path whose last part has no extension) that
// names no file answers index.html, so a reload on such a route still boots.
#include <filesystem>
#include <optional>
#include <string_view>

#include "server/http_types.hpp"

namespace lc::server {

struct StaticFile {
  std::filesystem::path file;
  std::string_view content_type;
};

class StaticFiles {
public:
  // Throws std::runtime_error with a sentence when the folder has no
  // index.html.
  explicit StaticFiles(const std::filesystem::path &root);

  // The file for a percent-decoded request path, or none. Parts that are empty
  // are skipped; a part that starts with '.' (traversal, hidden files) or holds
  // a backslash or NUL refuses the path.
  std::optional<StaticFile> resolve(std::string_view path) const;

  // GET and HEAD; 404 for a path that resolves to nothing.
  Response answer(const Incoming &in) const;

private:
  std::filesystem::path root_; // canonical
};

// The Content-Type for a file name; application/octet-stream for names not
// listed.
std::string_view content_type_for(const std::filesystem::path &file);

} // namespace lc::server
