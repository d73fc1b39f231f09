#pragma once
// What a protocol folder sees of HTTP: the incoming request, plain handlers
// that map a request to a response, asynchronous handlers that answer later or
// stream chunks, and WebSocket handlers. The server adds CORS headers to every
// answer and handles preflights.
#include <boost/beast/http.hpp>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/percent_decode.hpp"

namespace lc::server {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

struct Incoming {
  const Request &raw;
  std::string path; // percent-decoded, without the query
  std::multimap<std::string, std::string>
      query; // percent-decoded ('+' is a space)
  std::string remote_address;

  std::string header(std::string_view name) const;
  std::optional<std::string> query_value(const std::string &key) const;
  // The token of "Authorization: Bearer TOKEN", if any.
  std::optional<std::string> bearer_token() const;
  http::verb method() const { return raw.method(); }
  const std::string &body() const { return raw.body(); }
};

Response json_response(http::status status, const nlohmann::json &body);
Response text_response(http::status status, std::string content_type,
                       std::string body);

// Answers an exchange later (long polls) or as a stream of chunks. Thread-safe;
// calls after the connection closed are ignored.
class Responder {
public:
  virtual ~Responder() = default;
  // One full response; the exchange ends with it.
  virtual void send(Response response) = 0;
  // Starts a chunked response with the head's status and headers (the body is
  // ignored).
  virtual void begin_stream(Response head) = 0;
  // Writes one chunk and flushes it.
  virtual void write_chunk(std::string data) = 0;
  virtual void end_stream() = 0;
  virtual bool is_open() const = 0;
  // Runs once when the peer goes away or the exchange ends (on the connection's
  // strand).
  virtual void on_close(std::function<void()> fn) = 0;
};

using HttpHandler = std::function<Response(const Incoming &)>;
using AsyncHttpHandler =
    std::function<void(const Incoming &, std::shared_ptr<Responder>)>;

// Close codes a handler gives when it ends a WebSocket.
inline constexpr std::uint16_t kWsCloseNormal = 1000;
inline constexpr std::uint16_t kWsCloseInvalidData = 1007;
inline constexpr std::uint16_t kWsCloseTooBig = 1009;

// The server side of an open WebSocket. Thread-safe.
class WsConnection {
public:
  virtual ~WsConnection() = default;
  virtual void send_text(std::string text) = 0;
  // Sends what is queued, then closes with the code.
  virtual void close(std::uint16_t code = kWsCloseNormal) = 0;
};

// A protocol's handler for one WebSocket; its methods are called one at a time.
class WsHandler {
public:
  virtual ~WsHandler() = default;
  virtual void on_open() {}
  virtual void on_message(std::string_view text) = 0;
  virtual void on_close() = 0;
};

using WsFactory = std::function<std::shared_ptr<WsHandler>(
    const Incoming &, std::shared_ptr<WsConnection>)>;

} // namespace lc::server
