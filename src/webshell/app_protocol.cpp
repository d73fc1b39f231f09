/*
 * Turns a request path into an embedded file with its content type and, for HTML, a content
 * security policy. serve() trims and decodes the path, tries a short chain of table keys that ends
 * at the start page, and decompresses the first hit. From then on the key that answered, not the
 * path asked for, decides type and policy. The bundle is held by reference and must outlive the
 * protocol object.
 */
#include "app_protocol.h"

#include <algorithm>
#include <array>
#include <span>

#include "content_policy.h"
#include "log.h"

namespace zuvo::webshell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view extension_of(std::string_view key) {
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  // A dot before the last slash belongs to a folder name: /v1.2/readme has no extension, while
  // /v1.2/a.js gives .js.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot);
}

bool is_html(std::string_view key) {
  const auto ext = extension_of(key);
  return ext == ".html" || ext == ".htm";
}

bool starts_with(std::span<const std::uint8_t> body, std::string_view magic) {
  // The cast matters where char is signed: 0x89 would otherwise compare as -119 against 137, and a
  // PNG would not be recognised.
  return body.size() >= magic.size() && std::equal(magic.begin(), magic.end(), body.begin(),
                                                   [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
}

}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // %2F becomes 2 * 16 + 15 = 47, a slash. A cut-off or non-hex escape such as %4 or %zz stays
    // as it is, and the result is not decoded again, so %2541 yields %41.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string content_type_for(std::string_view key, std::span<const std::uint8_t> body) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> by_extension{{
      {".html", "text/html"},          {".htm", "text/html"},
      {".js", "text/javascript"},      {".mjs", "text/javascript"},
      {".css", "text/css"},            {".json", "application/json"},
      {".map", "application/json"},    {".svg", "image/svg+xml"},
      {".png", "image/png"},           {".webp", "image/webp"},
      {".jpg", "image/jpeg"},          {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},           {".ico", "image/x-icon"},
      {".ttf", "font/ttf"},            {".otf", "font/otf"},
      {".woff", "font/woff"},          {".woff2", "font/woff2"},
      {".wasm", "application/wasm"},   {".txt", "text/plain"},
      {".pdf", "application/pdf"},     {".bcmap", "application/octet-stream"},
      {".wav", "audio/wav"},
  }};
  const auto ext = extension_of(key);
  for (const auto& [e, type] : by_extension)
    if (e == ext) return std::string(type);
  // Reached only when the extension is not in the table. Extensions compare case-sensitively, so a
  // key ending in .PNG is also judged by its leading bytes.
  if (starts_with(body, "\x89PNG")) return "image/png";
  if (starts_with(body, "%PDF-")) return "application/pdf";
  if (starts_with(body, "<!doctype html") || starts_with(body, "<!DOCTYPE html")) return "text/html";
  return "application/octet-stream";
}

AppProtocol::AppProtocol(const AssetBundle& bundle, std::vector<PolicyDirective> policy)
    : bundle_(bundle), policy_(std::move(policy)) {}

std::string AppProtocol::policy_for(std::string_view page) const {
  std::vector<std::string_view> hashes(bundle_.global_script_hashes.begin(), bundle_.global_script_hashes.end());
  for (const auto& p : bundle_.page_hashes)
    if (p.page == page) hashes.insert(hashes.end(), p.hashes.begin(), p.hashes.end());
  return render_policy(policy_, hashes);
}

AssetResponse AppProtocol::serve(std::string_view raw_path) const {
  std::string_view trimmed = raw_path;
  // Makes /docs/ look up the same keys as /docs, and turns / into the empty path that means the
  // start page. Trimming precedes decoding, so an encoded final slash is kept.
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (path.empty()) path = "/index.html";

  const AssetEntry* entry = find_asset(bundle_.files, path);
  // After /docs itself come /docs.html, /docs/index.html and /index.html, so an unknown path still
  // gets the start page if the bundle has one.
  for (const std::string& candidate : {path + ".html", path + "/index.html", std::string("/index.html")}) {
    if (entry) break;
    log_debug("app protocol: " + path + " not found, trying " + candidate);
    entry = find_asset(bundle_.files, candidate);
  }

  AssetResponse response;
  if (!entry) return response;
  auto body = brotli_decompress(entry->compressed);
  if (!body) {
    log_error("app protocol: the embedded file " + std::string(entry->key) + " could not be decompressed");
    return response;
  }
  response.found = true;
  response.served_key = std::string(entry->key);
  response.content_type = content_type_for(entry->key, *body);
  response.body = std::move(*body);
  if (is_html(entry->key)) response.headers.emplace_back("Content-Security-Policy", policy_for(entry->key));
  return response;
}

}  // namespace zuvo::webshell
