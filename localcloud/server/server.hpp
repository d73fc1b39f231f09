#pragma once
// The listener: accepts connections on 127.0.0.1 and ::1 only and hands each to
// an HTTP session, which upgrades to a WebSocket session when the router knows
// the path.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "server/cors.hpp"
#include "server/router.hpp"

namespace lc::server {

struct ServerLimits {
  std::size_t max_body_bytes = 16u * 1024u * 1024u;
  std::size_t max_header_bytes = 64u * 1024u;
  std::size_t max_ws_message_bytes = 16u * 1024u * 1024u;
};

class Server {
public:
  // Binds 127.0.0.1:port (0 picks a free port) and [::1] on the same port when
  // IPv6 is there. Throws std::runtime_error with a sentence when the port
  // cannot be bound.
  Server(boost::asio::io_context &io, const Router &router, CorsPolicy cors,
         std::uint16_t port, ServerLimits limits = {});
  ~Server();
  std::uint16_t port() const { return port_; }
  void start();
  // Stops accepting; open sessions end as their peers leave or the io context
  // stops.
  void stop();

  struct Shared; // what every session of this server reads (router, CORS,
                 // limits)

private:
  boost::asio::io_context &io_;
  std::shared_ptr<Shared> shared_;
  std::vector<std::shared_ptr<boost::asio::ip::tcp::acceptor>> acceptors_;
  std::uint16_t port_ = 0;
};

} // namespace lc::server
