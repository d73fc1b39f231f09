// Plugs the realtime database (WebSocket, REST reads, long-poll escape) into
// the local cloud.
#include "livedb/module.hpp"

#include "auth/identity.hpp"
#include "common/json_input.hpp"
#include "livedb/rest.hpp"
#include "livedb/session.hpp"
#include "server/services.hpp"

namespace {
using lc::server::Incoming;
using lc::server::json_response;
using lc::server::Match;
using nlohmann::json;
namespace http = lc::server::http;

// The handlers keep a reference to the services object, so it must outlive the router and each
// session the socket route creates.
void register_routes(lc::server::Services &s) {
  s.router.add_websocket(
      "/.ws",
      [&s](const Incoming &in, std::shared_ptr<lc::server::WsConnection> c) {
        // Each socket gets a session of its own. The Host header is passed in because the
        // handshake sends it back to the client.
        return std::make_shared<lc::livedb::RealtimeSession>(
            s.live, s.store, s.identity, s.clock, std::move(c),
            in.header("Host"));
      });
  s.router.add(Match::exact("/.lp", {http::verb::get}),
               [](const Incoming &in) { return lc::livedb::long_poll(in); });
  // Only GET is registered, so REST cannot write. The suffix match also guarantees the ".json"
  // ending that rest_read cuts off.
  s.router.add(Match::suffix(".json", {http::verb::get}),
               [&s](const Incoming &in) {
                 return lc::livedb::rest_read(s.live, s.store, s.identity, in);
               });
  // Test and developer helper: {"path": "...", "value": ...} sets; {"path",
  // "update": {...}} merges.
  s.router.add(
      Match::exact("/_local/live", {http::verb::post}),
      [&s](const Incoming &in) {
        // The key is checked before the body is parsed, so a caller without it gets 403 whatever
        // was sent.
        if (!lc::server::is_local_admin(s, in))
          return json_response(
              http::status::forbidden,
              {{"ok", false},
               {"error", "This endpoint needs the local admin key."}});
        // A body that does not parse comes back as something other than an object and ends in the
        // 400 below. The tests run left to right: body["path"] may only be read once the key is
        // known to exist.
        const json body = lc::parse_json(in.body());
        if (!body.is_object() || !body.contains("path") ||
            !body["path"].is_string())
          return json_response(
              http::status::bad_request,
              {{"ok", false}, {"error", "Give the realtime path as text."}});
        try {
          // "update" wins when both keys are present. With neither, null is set at the path.
          if (body.contains("update"))
            s.live.update(body["path"].get<std::string>(), body["update"]);
          else
            s.live.set(body["path"].get<std::string>(),
                       body.value("value", json()));
        } catch (const std::invalid_argument &e) {
          // Only the tree's complaint about its input becomes a 400; other exceptions leave the
          // handler.
          return json_response(http::status::bad_request,
                               {{"ok", false}, {"error", e.what()}});
        }
        return json_response(http::status::ok, {{"ok", true}});
      });
}

} // namespace

namespace lc::livedb {
// The routes hold all they need, so there is no instance for the caller to keep.
std::unique_ptr<server::ModuleInstance> start_module(server::Services &s) {
  register_routes(s);
  return nullptr;
}
} // namespace lc::livedb
