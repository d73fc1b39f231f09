#pragma once
// Routing by path: exact paths, prefixes ("/functions/") and suffixes
// (".json"). The most specific route wins: an exact path, then the longest
// prefix, then the longest suffix. An empty method list accepts every method.
#include <string>
#include <vector>

#include "server/http_types.hpp"

namespace lc::server {

struct Match {
  enum class Kind { Exact, Prefix, Suffix };
  Kind kind = Kind::Exact;
  std::string text;
  std::vector<http::verb> methods;

  static Match exact(std::string path, std::vector<http::verb> methods = {}) {
    return {Kind::Exact, std::move(path), std::move(methods)};
  }
  static Match prefix(std::string path, std::vector<http::verb> methods = {}) {
    return {Kind::Prefix, std::move(path), std::move(methods)};
  }
  static Match suffix(std::string tail, std::vector<http::verb> methods = {}) {
    return {Kind::Suffix, std::move(tail), std::move(methods)};
  }
  bool matches_path(const std::string &path) const;
};

class Router {
public:
  void add(Match match, HttpHandler handler);
  void add_async(Match match, AsyncHttpHandler handler);
  void add_websocket(std::string path, WsFactory factory);
  // Answers GET and HEAD for paths that no route knows.
  void set_fallback(HttpHandler handler);

  struct Found {
    const HttpHandler *handler = nullptr;
    const AsyncHttpHandler *async = nullptr;
    bool method_not_allowed = false;
  };
  Found find(const std::string &path, http::verb method) const;
  const WsFactory *find_websocket(const std::string &path) const;

private:
  struct Route {
    Match match;
    HttpHandler handler;
    AsyncHttpHandler async;
  };
  std::vector<Route> routes_;
  std::vector<std::pair<std::string, WsFactory>> sockets_;
  HttpHandler fallback_;
};

} // namespace lc::server
