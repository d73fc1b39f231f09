/*
 * Decides whether a web origin or a Host header points at this machine, and writes the matching
 * CORS headers. Host names pass through host_part, which strips a well-formed port and lowers the
 * case, and then through loopback_name. CorsPolicy::allows adds the configured origins to that
 * test, and both decorate and preflight ask it before they name an origin in an answer. An origin
 * that is turned down gets no CORS headers, which leaves the blocking to the browser.
 */
#include "server/cors.hpp"

#include <algorithm>
#include <cctype>

namespace lc::server {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.size() <= 5 &&
         std::all_of(s.begin(), s.end(),
                     [](unsigned char c) { return std::isdigit(c); });
}

// "host[:port]" -> host, when the port part is well formed.
std::optional<std::string> host_part(std::string_view authority) {
  if (authority.empty())
    return std::nullopt;
  // An IPv6 address has colons of its own, so the port is looked for only after the bracket.
  // "[::1]:8080" gives "[::1]", brackets kept.
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos)
      return std::nullopt;
    const auto rest = authority.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !all_digits(rest.substr(1))))
      return std::nullopt;
    return lower(authority.substr(0, close + 1));
  }
  // The first colon must begin the port. A bare "::1" is refused, since ":1" is not all digits,
  // and so is "localhost:" with an empty port.
  const auto colon = authority.find(':');
  if (colon != std::string_view::npos &&
      !all_digits(authority.substr(colon + 1)))
    return std::nullopt;
  return lower(authority.substr(0, colon));
}

bool loopback_name(const std::string &host) {
  if (host == "127.0.0.1" || host == "localhost" || host == "[::1]")
    return true;
  // The leading dot keeps "notlocalhost" out, and the strict size test refuses ".localhost" with
  // nothing before it.
  constexpr std::string_view kSuffix = ".localhost";
  return host.size() > kSuffix.size() &&
         host.compare(host.size() - kSuffix.size(), kSuffix.size(), kSuffix) ==
             0;
}

} // namespace

bool is_loopback_host(std::string_view host_header) {
  const auto host = host_part(host_header);
  return host && loopback_name(*host);
}

bool CorsPolicy::allows(std::string_view origin) const {
  const std::string o = lower(origin);
  // Listed origins are compared whole, scheme and port included, so they may use schemes other
  // than the two below.
  for (const auto &extra : extra_)
    if (lower(extra) == o)
      return true;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (o.compare(0, scheme.size(), scheme) != 0)
      continue;
    const auto authority = std::string_view(o).substr(scheme.size());
    // An origin ends at its port, so text with a path, even a lone trailing slash, is refused.
    if (authority.find('/') != std::string_view::npos)
      return false;
    const auto host = host_part(authority);
    return host && loopback_name(*host);
  }
  return false;
}

void CorsPolicy::decorate(const Request &request,
                          http::response_header<> &response) const {
  const auto it = request.find(http::field::origin);
  if (it == request.end() ||
      !allows(std::string_view(it->value().data(), it->value().size())))
    return;
  // The origin is echoed because browsers reject the wildcard "*" on requests with credentials.
  // Vary then tells caches that the answer differs by origin.
  response.set(http::field::access_control_allow_origin, it->value());
  // The document store's client sends every request with credentials.
  response.set(http::field::access_control_allow_credentials, "true");
  response.set(http::field::vary, "Origin");
  std::string expose;
  // Only headers already set are seen, so decorate must run after the handler has added its own.
  // The list is set after the loop, which keeps the response unchanged while it is walked.
  for (const auto &f : response) {
    const auto name = std::string(f.name_string());
    if (name.size() > 2 && (name[0] == 'X' || name[0] == 'x') &&
        name[1] == '-') {
      if (!expose.empty())
        expose += ", ";
      expose += name;
    }
  }
  if (!expose.empty())
    response.set(http::field::access_control_expose_headers, expose);
}

Response CorsPolicy::preflight(const Request &request) const {
  // The status is 204 for a refused origin too; the lack of allow headers is what makes the
  // browser stop.
  Response r{http::status::no_content, request.version()};
  const auto origin = request.find(http::field::origin);
  if (origin != request.end() &&
      allows(
          std::string_view(origin->value().data(), origin->value().size()))) {
    r.set(http::field::access_control_allow_origin, origin->value());
    r.set(http::field::access_control_allow_credentials, "true");
    r.set(http::field::vary, "Origin");
    r.set(http::field::access_control_allow_methods,
          "GET,POST,PUT,PATCH,DELETE,OPTIONS");
    // Echo what the page asks for: the SDK's header set grows (App Check,
    // locale).
    const auto asked =
        request.find(http::field::access_control_request_headers);
    r.set(http::field::access_control_allow_headers,
          asked != request.end() ? std::string(asked->value())
                                 : std::string("authorization,content-type"));
    // Browsers may reuse this answer for 600 seconds, ten minutes, before asking again.
    r.set(http::field::access_control_max_age, "600");
  }
  r.prepare_payload();
  return r;
}

} // namespace lc::server
