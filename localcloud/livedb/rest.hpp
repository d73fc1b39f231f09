#pragma once
// The realtime database's HTTP side: REST reads of "/<path>.json?auth=TOKEN" (a
// bare JSON value; 401 for a bad token or a path the caller may not read), and
// the long-poll route "/.lp", which answers with the script that sends the
// browser SDK back to WebSockets (it clears the SDK's remembered WebSocket
// failure and closes the poll).
#include "auth/identity.hpp"
#include "livedb/tree.hpp"
#include "server/http_types.hpp"

namespace lc::livedb {

server::Response rest_read(Tree &tree, store::Store &store,
                           const auth::Identity &identity,
                           const server::Incoming &in);
server::Response long_poll(const server::Incoming &in);

} // namespace lc::livedb
