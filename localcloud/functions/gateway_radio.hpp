#pragma once
// The simulated gateways' WiFi radios: a command sent to a gateway is answered
// a few seconds later in device_telemetry/{gateway}/commands/..., the way a
// real gateway writes its answers back. The answers wait here, in memory (a
// connect's password is never written anywhere), until the server's clock
// reaches them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "server/services.hpp"

namespace lc::functions {

class GatewayRadios {
public:
  // Writes `answer` to `path` once the clock is at or past `due_ms`.
  void schedule(std::int64_t due_ms, std::string path, nlohmann::json answer);
  // Writes every answer that is due; answers how many.
  std::size_t deliver_due(store::Store &store, std::int64_t now_ms);

private:
  struct Pending {
    std::int64_t due_ms;
    std::string path;
    nlohmann::json answer;
  };
  std::mutex mutex_;
  std::vector<Pending> pending_;
};

// The radios of the services' local cloud (made on first use).
GatewayRadios &gateway_radios(const server::Services &services);
// Drops them with the local cloud they belong to.
void forget_gateway_radios(const server::Services &services);

// Delivers the radios' answers as the clock reaches them, on the server's io.
class GatewayRadioClock {
public:
  explicit GatewayRadioClock(server::Services &services);
  ~GatewayRadioClock();
  GatewayRadioClock(const GatewayRadioClock &) = delete;
  GatewayRadioClock &operator=(const GatewayRadioClock &) = delete;

private:
  void arm();

  server::Services &services_;
  boost::asio::steady_timer timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace lc::functions
