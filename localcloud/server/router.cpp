/*
 * Keeps the registered routes and picks the one that answers a path and method. Every route is
 * tried, and the best rank among those accepting both wins; the order of registration decides only
 * between equal ranks. The result points into the router's own lists, so the routes have to be
 * complete before requests are looked up.
 */
#include "server/router.hpp"

#include <algorithm>

namespace lc::server {

bool Match::matches_path(const std::string &path) const {
  switch (kind) {
  case Kind::Exact:
    return path == text;
  case Kind::Prefix:
    return path.compare(0, text.size(), text) == 0;
  case Kind::Suffix:
    // The size test keeps the subtraction from wrapping when the path is shorter than the suffix.
    return path.size() >= text.size() &&
           path.compare(path.size() - text.size(), text.size(), text) == 0;
  }
  return false;
}

void Router::add(Match match, HttpHandler handler) {
  routes_.push_back({std::move(match), std::move(handler), {}});
}

void Router::add_async(Match match, AsyncHttpHandler handler) {
  routes_.push_back({std::move(match), {}, std::move(handler)});
}

void Router::add_websocket(std::string path, WsFactory factory) {
  sockets_.emplace_back(std::move(path), std::move(factory));
}

void Router::set_fallback(HttpHandler handler) {
  fallback_ = std::move(handler);
}

Router::Found Router::find(const std::string &path, http::verb method) const {
  const Route *best = nullptr;
  // Pairs compare by kind first, then by length: "/functions/" as a prefix ranks (2, 11) and beats
  // ".json" as a suffix with (1, 5).
  auto rank = [](const Match &m) {
    const int kind = m.kind == Match::Kind::Exact    ? 3
                     : m.kind == Match::Kind::Prefix ? 2
                                                     : 1;
    return std::pair<int, std::size_t>(kind, m.text.size());
  };
  bool path_known = false;
  for (const auto &r : routes_) {
    if (!r.match.matches_path(path))
      continue;
    // Noted before the method test: a path known only for other methods gives method_not_allowed
    // and does not reach the fallback.
    path_known = true;
    const auto &ms = r.match.methods;
    if (!ms.empty() && std::find(ms.begin(), ms.end(), method) == ms.end())
      continue;
    if (!best || rank(r.match) > rank(best->match))
      best = &r;
  }
  Found f;
  if (best) {
    if (best->handler)
      f.handler = &best->handler;
    else
      f.async = &best->async;
  } else if (!path_known && fallback_ &&
             (method == http::verb::get || method == http::verb::head)) {
    f.handler = &fallback_;
  } else {
    f.method_not_allowed = path_known;
  }
  return f;
}

const WsFactory *Router::find_websocket(const std::string &path) const {
  for (const auto &[p, f] : sockets_)
    if (p == path)
      return &f;
  return nullptr;
}

} // namespace lc::server
