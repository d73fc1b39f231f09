/*
 * Judges addresses by plain text checks, without a URL parser, and builds and recognizes the
 * localhost pattern of the passkey page. The https check starts from the single-address check and
 * so inherits its limits.
 */
#include "url_rules.h"

#include <algorithm>
#include <cctype>

namespace zuvo::webshell {

bool is_single_address(std::string_view url) {
  // Browsers read a backslash in a web address as a slash, which would move the end of the host.
  return !url.empty() && url.size() <= 8192 &&
         std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; });
}

bool is_https_address(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (!is_single_address(url) || url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  const std::string_view rest = url.substr(scheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::string_view host = authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
  return !host.empty() && host.front() != ':';
}

namespace {
constexpr std::string_view kLocalPageStart = "http://localhost";
constexpr std::string_view kLocalPageEnd = "/passkey.html#h=*";
}  // namespace

std::string local_passkey_page_pattern(std::string_view origin) {
  const std::size_t scheme_end = origin.find("://");
  std::string_view authority = scheme_end == std::string_view::npos ? origin : origin.substr(scheme_end + 3);
  // Skips the colons inside an IPv6 host: "[::1]:47820" becomes "]:47820", so the last colon
  // starts the port.
  if (authority.starts_with('[')) authority.remove_prefix(std::min(authority.find(']'), authority.size()));
  const std::size_t colon = authority.rfind(':');
  const std::string_view port = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
  return std::string(kLocalPageStart).append(port).append(kLocalPageEnd);
}

bool is_local_passkey_page_pattern(std::string_view pattern) {
  return pattern.starts_with(kLocalPageStart) && pattern.ends_with(kLocalPageEnd);
}

}  // namespace zuvo::webshell
