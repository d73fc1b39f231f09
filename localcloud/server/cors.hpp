#pragma once
// Which pages may call the local cloud: pages served from loopback (any port),
// the desktop app's own origin and the origins listed in settings.json.
#include <string>
#include <string_view>
#include <vector>

#include "server/http_types.hpp"

namespace lc::server {

class CorsPolicy {
public:
  explicit CorsPolicy(std::vector<std::string> extra_origins)
      : extra_(std::move(extra_origins)) {}
  bool allows(std::string_view origin) const;
  // Adds Access-Control-* headers to an answer for the request's origin
  // (nothing for a request without Origin or from an origin not allowed).
  // Headers "X-..." that the answer carries are exposed to the page.
  void decorate(const Request &request,
                http::response_header<> &response) const;
  // The answer to a preflight (OPTIONS with Access-Control-Request-Method).
  Response preflight(const Request &request) const;

private:
  std::vector<std::string> extra_;
};

// Host header names of loopback: 127.0.0.1, localhost, [::1] and *.localhost,
// any port.
bool is_loopback_host(std::string_view host_header);

} // namespace lc::server
