#pragma once
// The listener: accepts connections on 127.0.0.1 and ::1 only and hands each to
// an HTTP session, which upgrades to a WebSocket session when the router knows
// the path.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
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
  // What a WebSocket peer that does not read may leave queued before its
  // connection is closed.
  std::size_t max_ws_queue_bytes = 32u * 1024u * 1024u;
  // Connections past this are answered 503 at once, so that the process keeps
  // descriptors for its store and for health checks.
  std::size_t max_connections = 512;
  // A request that has not arrived in full by then is answered 408.
  std::chrono::milliseconds request_timeout{120000};
  // A connection that has sent nothing of a request this long is closed, so
  // that idle sockets do not hold the connection cap.
  std::chrono::milliseconds idle_timeout{10000};
};

// Raises the soft limit of open files to the hard one; answers the limit now
// in force.
std::size_t raise_open_file_limit();
// The default connection cap for a process allowed `open_files` descriptors.
std::size_t connection_cap_for(std::size_t open_files);

// Runs the io context until it stops. An exception out of one connection's
// handler is logged and ends that connection only.
void run_io(boost::asio::io_context &io);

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
