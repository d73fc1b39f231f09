/*
 * Answers a REST read in a fixed order: find the token, verify the caller, normalize the path,
 * check permission, then read the tree. Each step returns its own error, so the tree is touched
 * only after all of them pass. The long-poll answer needs no caller, as it reads no data.
 */
#include "livedb/rest.hpp"

#include <algorithm>
#include <cctype>

#include "auth/staff_visits.hpp"
#include "common/log.hpp"
#include "livedb/rules.hpp"

namespace lc::livedb {
using nlohmann::json;
using server::http::status;

server::Response rest_read(Tree &tree, store::Store &store,
                           const auth::Identity &identity,
                           const server::Incoming &in) {
  std::string token = in.query_value("auth").value_or(std::string());
  // An empty "auth" parameter counts as absent, so the bearer header is tried next.
  if (token.empty())
    token = in.bearer_token().value_or(std::string());
  const auto v = auth::verify_caller(identity, store, token);
  if (!v) {
    // Revoked tokens are reported as expired too, as the WebSocket side does.
    const bool expired = v.problem == auth::TokenProblem::Expired ||
                         v.problem == auth::TokenProblem::Revoked;
    return server::json_response(
        status::unauthorized,
        {{"error", expired ? "Auth token is expired" : "Permission denied"}});
  }
  // "/live/G1.json" becomes "/live/G1".
  const std::string raw =
      in.path.substr(0, in.path.size() - std::string_view(".json").size());
  const auto path = normalize_path(raw);
  if (!path)
    return server::json_response(
        status::bad_request,
        {{"error", "The path " + raw + " is not a valid realtime path."}});
  if (!may_read(auth::membership_of(store, *v.caller), *path))
    return server::json_response(status::unauthorized,
                                 {{"error", "Permission denied"}});
  // A path with no data is not an error: it gives 200 with null.
  return server::json_response(status::ok, tree.get(*path));
}

server::Response long_poll(const server::Incoming &in) {
  // With cb=12 the script calls parent.pLPCommand12('close').
  const std::string cb = in.query_value("cb").value_or(std::string());
  // The callback number goes into a script: digits only.
  if (cb.empty() || cb.size() > 9 ||
      !std::all_of(cb.begin(), cb.end(),
                   [](unsigned char c) { return std::isdigit(c); }))
    return server::json_response(
        status::bad_request,
        {{"error", "The local cloud serves the realtime database over "
                   "WebSockets; use /.ws."}});
  log::info("livedb", "A long-poll request was sent back to WebSockets.");
  // Each statement has its own try, so blocked storage access cannot keep the close call from
  // running.
  std::string script = "try{parent.localStorage.removeItem('firebase:previous_"
                       "websocket_failure')}catch(e){}\n"
                       "try{parent.pLPCommand" +
                       cb + "('close')}catch(e){}\n";
  return server::text_response(
      status::ok, "application/javascript; charset=utf-8", std::move(script));
}

} // namespace lc::livedb
