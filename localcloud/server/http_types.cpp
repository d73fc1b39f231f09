/*
 * Reads single values out of an incoming request and builds complete HTTP/1.1 answers for the
 * handlers. A missing header reads as an empty string, which the token lookup relies on, while a
 * missing query key or token gives no value. Both answer builders forbid caching and fill the body
 * before the payload is prepared, since Content-Length is taken from it.
 */
#include "server/http_types.hpp"

#include <algorithm>
#include <cctype>

namespace lc::server {

std::string Incoming::header(std::string_view name) const {
  auto it = raw.find(boost::beast::string_view(name.data(), name.size()));
  return it == raw.end() ? std::string() : std::string(it->value());
}

std::optional<std::string> Incoming::query_value(const std::string &key) const {
  auto it = query.find(key);
  if (it == query.end())
    return std::nullopt;
  return it->second;
}

std::optional<std::string> Incoming::bearer_token() const {
  const std::string value = header("Authorization");
  // Seven characters of scheme and space plus at least one of token: "BEARER  abc" passes, is
  // lowered to "bearer " and yields "abc".
  if (value.size() < 8)
    return std::nullopt;
  std::string scheme = value.substr(0, 7);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (scheme != "bearer ")
    return std::nullopt;
  std::string token = value.substr(7);
  while (!token.empty() && token.front() == ' ')
    token.erase(token.begin());
  if (token.empty())
    return std::nullopt;
  return token;
}

Response json_response(http::status status, const nlohmann::json &body) {
  Response r{status, 11};
  r.set(http::field::content_type, "application/json; charset=utf-8");
  r.set(http::field::cache_control, "no-store");
  // Text that is not valid UTF-8 gets replacement characters here; the default error handler would
  // throw.
  r.body() =
      body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  r.prepare_payload();
  return r;
}

Response text_response(http::status status, std::string content_type,
                       std::string body) {
  Response r{status, 11};
  r.set(http::field::content_type, content_type);
  r.set(http::field::cache_control, "no-store");
  r.body() = std::move(body);
  r.prepare_payload();
  return r;
}

} // namespace lc::server
