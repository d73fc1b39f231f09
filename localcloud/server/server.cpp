/*
 * Accepts loopback connections and carries each from request to answer, or turns it into a
 * WebSocket. An accepted socket gets its own strand; HttpSession reads a request, dispatches it
 * through the router, queues the answer and reads again, or hands its socket to a WsSession. Calls
 * from other threads are posted to that strand, so the queues need no lock. No list of sessions
 * exists: each lives through the pointers held by its pending operations and responders. Both
 * kinds write one queued item at a time, and its completion starts the next.
 */
#include "server/server.hpp"

#include <algorithm>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <sstream>
#include <sys/resource.h>

#include "common/log.hpp"

namespace lc::server {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using nlohmann::json;

// Sessions share ownership of this, so the limits and the counter outlive the Server while
// connections are still open. The router is only referred to and has to outlive them all.
struct Server::Shared {
  Shared(const Router &r, CorsPolicy c, ServerLimits l)
      : router(r), cors(std::move(c)), limits(l) {}
  const Router &router;
  CorsPolicy cors;
  ServerLimits limits;
  std::atomic<std::size_t> connections{0};
};

namespace {

// Counts one open connection for as long as it lives; moves from the HTTP
// session to the WebSocket session it becomes.
class ConnectionSlot {
public:
  explicit ConnectionSlot(std::shared_ptr<Server::Shared> shared)
      : shared_(std::move(shared)) {
    ++shared_->connections;
  }
  // Moving empties the other slot's pointer, so its destructor skips the decrement and the
  // connection stays counted exactly once.
  ConnectionSlot(ConnectionSlot &&other) noexcept = default;
  ConnectionSlot &operator=(ConnectionSlot &&) = delete;
  ~ConnectionSlot() {
    if (shared_)
      --shared_->connections;
  }

private:
  std::shared_ptr<Server::Shared> shared_;
};

// Writes a whole message into one string that the write queue can own, so nothing of the message
// has to live until the write ends.
template <class Message> std::string serialize(const Message &m) {
  std::ostringstream os;
  os << m;
  return os.str();
}

Response sentence(http::status status, const std::string &text) {
  return json_response(status, {{"error", text}});
}

// The result refers to `req`, which has to outlive it. "/a%20b?x=1" gives the path "/a b" and the
// query x=1; without a '?' the whole target is the path and the query stays empty.
Incoming make_incoming(const Request &req, const std::string &remote) {
  const std::string_view target(req.target().data(), req.target().size());
  const auto q = target.find('?');
  Incoming in{req, percent_decode(target.substr(0, q), false), {}, remote};
  if (q != std::string_view::npos)
    in.query = parse_form_urlencoded(target.substr(q + 1));
  return in;
}

// ---------------------------------------------------------------- WebSocket
// session
class WsSession : public std::enable_shared_from_this<WsSession> {
public:
  WsSession(tcp::socket socket, std::shared_ptr<Server::Shared> shared,
            ConnectionSlot slot)
      : ws_(std::move(socket)), shared_(std::move(shared)),
        slot_(std::move(slot)) {}

  void start(Request req, const WsFactory &factory, std::string remote) {
    // Kept in members because the handshake finishes after this call returns, and on_accept reads
    // the request again to build the handler's Incoming.
    req_ = std::move(req);
    remote_ = std::move(remote);
    // Points into the router's list, which must not change while the handshake runs.
    factory_ = &factory;
    auto timeouts =
        websocket::stream_base::timeout::suggested(beast::role_type::server);
    // Beast pings a quiet peer before this time is up, so an idle but living connection stays
    // open, while a dead one ends the read with an error.
    timeouts.idle_timeout = std::chrono::seconds(60);
    timeouts.keep_alive_pings = true; // pings, never a bare "0" text frame
    ws_.set_option(timeouts);
    // A longer message fails the read, which ends the session through on_read.
    ws_.read_message_max(shared_->limits.max_ws_message_bytes);
    ws_.set_option(
        websocket::stream_base::decorator([](websocket::response_type &res) {
          res.set(http::field::server, "zuvo-localcloud");
        }));
    ws_.async_accept(req_, beast::bind_front_handler(&WsSession::on_accept,
                                                     shared_from_this()));
  }

  // May be called on any thread. Text is counted against the queue limit until it has been
  // written: with a limit of 100 bytes and 90 unsent, a message of 20 makes 110 and drops the
  // peer.
  void send(std::string text) {
    net::post(ws_.get_executor(), [self = shared_from_this(),
                                   text = std::move(text)]() mutable {
      if (self->closed_)
        return;
      self->queued_bytes_ += text.size();
      if (self->queued_bytes_ > self->shared_->limits.max_ws_queue_bytes)
        return self->drop_slow_peer();
      self->queue_.push_back(std::move(text));
      // A length of 1 means that no write was in flight. Otherwise on_write goes on to this
      // message, since Beast allows one write at a time.
      if (self->queue_.size() == 1)
        self->write_next();
    });
  }

  // With messages still queued this only sets the flag, and on_write closes once the queue is
  // empty. A second call changes nothing, so the first code stands.
  void close(std::uint16_t code) {
    net::post(ws_.get_executor(), [self = shared_from_this(), code] {
      if (self->closed_ || self->closing_)
        return;
      self->closing_ = true;
      self->close_code_ = code;
      if (self->queue_.empty())
        self->do_close();
    });
  }

private:
  // What the handler gets to talk back with. The pointer is weak because the session owns the
  // handler: a strong one would form a cycle and keep both forever. Once the session is gone,
  // calls do nothing.
  class Connection : public WsConnection {
  public:
    explicit Connection(std::weak_ptr<WsSession> s) : s_(std::move(s)) {}
    void send_text(std::string text) override {
      if (auto s = s_.lock())
        s->send(std::move(text));
    }
    void close(std::uint16_t code) override {
      if (auto s = s_.lock())
        s->close(code);
    }

  private:
    std::weak_ptr<WsSession> s_;
  };

  void on_accept(beast::error_code ec) {
    // Returning lets go of the last reference, which closes the socket and frees the connection
    // slot.
    if (ec)
      return;
    const Incoming in = make_incoming(req_, remote_);
    try {
      handler_ =
          (*factory_)(in, std::make_shared<Connection>(weak_from_this()));
    } catch (const std::exception &e) {
      log::error("server", "A WebSocket handler could not start.",
                 {{"path", in.path}, {"what", e.what()}});
    }
    // Reached when the factory threw or answered null. The handshake is already done, so the peer
    // gets a normal close frame instead of an HTTP error.
    if (!handler_) {
      closing_ = true;
      do_close();
      return;
    }
    // Called before the first read, so a handler sees on_open ahead of any message.
    handler_->on_open();
    read();
  }

  void read() {
    ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::on_read,
                                                      shared_from_this()));
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec) {
      finish();
      return;
    }
    // Copied out before the buffer is emptied. The handler gets a view of this copy, good only
    // until on_message returns.
    const std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    // One large message must not keep its room for the connection's life.
    if (buffer_.capacity() > kKeptReadBuffer)
      buffer_.shrink_to_fit();
    // An exception costs only this message; it is logged and reading goes on.
    try {
      if (handler_ && !closed_)
        handler_->on_message(text);
    } catch (const std::exception &e) {
      log::error("server", "A WebSocket message could not be handled.",
                 {{"what", e.what()}});
    }
    if (!closed_)
      read();
  }

  // The buffer refers to the front string, which has to stay in place until on_write. Appending to
  // a deque does not move its elements, so send may queue more meanwhile.
  void write_next() {
    ws_.text(true);
    ws_.async_write(
        net::buffer(queue_.front()),
        beast::bind_front_handler(&WsSession::on_write, shared_from_this()));
  }

  void on_write(beast::error_code ec, std::size_t) {
    if (ec || closed_) {
      queue_.clear();
      finish();
      return;
    }
    // Taken off before the pop, while the front message still tells its size.
    queued_bytes_ -= queue_.front().size();
    queue_.pop_front();
    if (!queue_.empty())
      write_next();
    else if (closing_)
      do_close();
  }

  // The result is not looked at: whether the peer answered the close or the connection broke, the
  // session ends in finish.
  void do_close() {
    ws_.async_close(
        static_cast<websocket::close_code>(close_code_),
        [self = shared_from_this()](beast::error_code) { self->finish(); });
  }

  // A peer that leaves this much unread is not coming back for it; a close
  // frame would queue behind the rest, so the socket goes at once.
  void drop_slow_peer() {
    log::warn("server", "A WebSocket peer stopped reading; closing it.",
              {{"queued_bytes", queued_bytes_}});
    closing_ = true;
    beast::error_code ec;
    // Closing the socket makes the pending read and write complete with errors; their handlers
    // call finish again, which then returns at once.
    beast::get_lowest_layer(ws_).socket().close(ec);
    finish();
  }

  // Every way to the end meets here, and the flag makes it run once, so the handler gets one
  // on_close. Sends posted later see the flag and are dropped.
  void finish() {
    if (closed_)
      return;
    closed_ = true;
    // A write in flight still reads the front message.
    if (queue_.size() > 1)
      queue_.erase(queue_.begin() + 1, queue_.end());
    queued_bytes_ = 0;
    if (handler_) {
      try {
        handler_->on_close();
      } catch (...) {
      }
      // Releases the handler now, though pending operations may keep the session itself a little
      // longer.
      handler_.reset();
    }
  }

  static constexpr std::size_t kKeptReadBuffer = 64 * 1024;

  websocket::stream<beast::tcp_stream> ws_;
  std::shared_ptr<Server::Shared> shared_;
  ConnectionSlot slot_;
  beast::flat_buffer buffer_;
  Request req_;
  std::string remote_;
  const WsFactory *factory_ = nullptr;
  std::shared_ptr<WsHandler> handler_;
  // The front message is the one being written; the rest wait in order.
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  std::uint16_t close_code_ = kWsCloseNormal;
  // A close was asked for or has begun, though queued messages may still go out.
  bool closing_ = false;
  // Set by finish; from then on nothing is queued and the handler is gone.
  bool closed_ = false;
};

// ---------------------------------------------------------------- HTTP session
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
  HttpSession(tcp::socket socket, std::shared_ptr<Server::Shared> shared,
              ConnectionSlot slot)
      : stream_(std::move(socket)), shared_(std::move(shared)),
        slot_(std::move(slot)), buffer_(shared_->limits.max_header_bytes),
        read_timer_(stream_.get_executor()) {
    beast::error_code ec;
    const auto ep = stream_.socket().remote_endpoint(ec);
    // The peer may already have left, which makes the address unreadable; that is not a reason to
    // fail here.
    remote_ = ec ? std::string("?") : ep.address().to_string();
  }

  // Covers a session that is dropped without close(). Callbacks that already ran are no longer in
  // the list.
  ~HttpSession() { run_close_callbacks(); }

  void start() {
    // Moves the first read onto the session's strand; the accept handler that calls this does not
    // run there.
    net::dispatch(
        stream_.get_executor(),
        beast::bind_front_handler(&HttpSession::read, shared_from_this()));
  }

  // Called through the Responder, on any thread.
  void responder_send(std::uint64_t exchange, Response r) {
    net::post(stream_.get_executor(), [self = shared_from_this(), exchange,
                                       r = std::move(r)]() mutable {
      // Checked on the strand rather than by the caller, because the exchange may end between the
      // call and this moment. A late or second answer is dropped, as is one after a stream has
      // begun.
      if (!self->exchange_current(exchange) || self->stream_started_)
        return;
      self->finish_exchange(std::move(r));
    });
  }
  void responder_begin(std::uint64_t exchange, Response head) {
    net::post(stream_.get_executor(), [self = shared_from_this(), exchange,
                                       head = std::move(head)]() mutable {
      if (!self->exchange_current(exchange) || self->stream_started_)
        return;
      self->stream_started_ = true;
      // Only status and headers are carried over, into a message without a body, and the chunked
      // and closing headers are set on the copy. The chunks follow as separate items of the queue.
      http::response<http::empty_body> h{head.result(), 11};
      for (const auto &f : head.base())
        h.set(f.name_string(), f.value());
      h.chunked(true);
      h.keep_alive(false);
      self->shared_->cors.decorate(self->req_, h.base());
      self->enqueue(serialize(h.base()));
    });
  }
  void responder_chunk(std::uint64_t exchange, std::string data) {
    net::post(stream_.get_executor(),
              [self = shared_from_this(), exchange, data = std::move(data)] {
                // An empty chunk is skipped because its length of 0 would read as the end of the
                // stream.
                if (!self->exchange_current(exchange) ||
                    !self->stream_started_ || data.empty())
                  return;
                std::ostringstream os;
                // Each chunk is its length in hexadecimal, a line break, the data and another line
                // break: 26 bytes go out after "1a".
                os << std::hex << data.size() << "\r\n" << data << "\r\n";
                self->enqueue(os.str());
              });
  }
  void responder_end(std::uint64_t exchange) {
    net::post(stream_.get_executor(), [self = shared_from_this(), exchange] {
      if (!self->exchange_current(exchange) || !self->stream_started_)
        return;
      // Both flags change before the last chunk is queued, so that its write gets a deadline and
      // on_write then closes the connection.
      self->keep_alive_ = false;
      self->exchange_open_ = false;
      self->enqueue("0\r\n\r\n");
      self->run_close_callbacks();
    });
  }
  void responder_on_close(std::uint64_t exchange, std::function<void()> fn) {
    net::post(stream_.get_executor(), [self = shared_from_this(), exchange,
                                       fn = std::move(fn)]() mutable {
      // Registered too late to be told later, so it runs right away and a handler's cleanup is not
      // lost.
      if (!self->exchange_current(exchange)) {
        fn();
        return;
      }
      self->close_callbacks_.push_back(std::move(fn));
    });
  }
  // Read on any thread, hence the atomic members. The answer may be outdated as soon as it is
  // given; the posted calls check again.
  bool responder_open(std::uint64_t exchange) const {
    return !gone_ && exchange == exchange_id_.load() && exchange_open_;
  }

private:
  // Holds the session alive while the handler keeps it (nothing else is pending
  // then).
  class ResponderImpl : public Responder {
  public:
    ResponderImpl(std::shared_ptr<HttpSession> s, std::uint64_t id)
        : s_(std::move(s)), id_(id) {}
    void send(Response r) override { s_->responder_send(id_, std::move(r)); }
    void begin_stream(Response head) override {
      s_->responder_begin(id_, std::move(head));
    }
    void write_chunk(std::string data) override {
      s_->responder_chunk(id_, std::move(data));
    }
    void end_stream() override { s_->responder_end(id_); }
    bool is_open() const override { return s_->responder_open(id_); }
    void on_close(std::function<void()> fn) override {
      s_->responder_on_close(id_, std::move(fn));
    }

  private:
    std::shared_ptr<HttpSession> s_;
    std::uint64_t id_;
  };

  // While a held answer or a stream is open, a read notices the peer leaving.
  // Such an exchange always ends the connection, so this read never races the
  // next request.
  void watch_peer() {
    stream_.async_read_some(
        buffer_.prepare(512),
        [self = shared_from_this()](beast::error_code ec, std::size_t n) {
          if (ec) {
            self->close();
            return;
          }
          // The bytes are not used. Past 4096 they are thrown away, so a peer that keeps sending
          // cannot fill the bounded buffer.
          self->buffer_.commit(n);
          if (self->buffer_.size() > 4096)
            self->buffer_.consume(self->buffer_.size());
          if (!self->gone_)
            self->watch_peer();
        });
  }

  // The number ties a responder to its own request; one kept from an earlier exchange no longer
  // matches.
  bool exchange_current(std::uint64_t id) const {
    return !gone_ && exchange_open_ && id == exchange_id_.load();
  }

  void read() {
    // A parser handles one message, so each request gets a new one. The buffer is kept, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(shared_->limits.max_body_bytes);
    parser_->header_limit(
        static_cast<std::uint32_t>(shared_->limits.max_header_bytes));
    // The stream's own timeout would close the socket before a 408 could go
    // out, so a timer cancels the read instead.
    stream_.expires_never();
    read_timed_out_ = false;
    const auto &limits = shared_->limits;
    // The two waits together make request_timeout. With 5 s idle and 30 s in all, the first lasts
    // 5 s and the second 25 s; with 60 s idle it is a single wait of 30 s.
    const auto idle = std::min(limits.idle_timeout, limits.request_timeout);
    time_read(idle, limits.request_timeout - idle, ++reads_);
    http::async_read(
        stream_, buffer_, *parser_,
        beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
  }

  // Ends the read when nothing of a request came within `idle`, or when it
  // has not come in full `rest` later.
  void time_read(std::chrono::milliseconds idle, std::chrono::milliseconds rest,
                 std::uint64_t read) {
    read_timer_.expires_after(idle);
    read_timer_.async_wait(
        [self = shared_from_this(), rest, read](beast::error_code ec) {
          // A wait that had fired as its read completed must not cancel the
          // next.
          if (ec || self->gone_ || read != self->reads_)
            return;
          // Something has arrived, so the request gets the remaining time. The second wait passes
          // a rest of 0 and therefore cannot extend itself again.
          if (rest.count() > 0 &&
              (self->parser_->got_some() || self->buffer_.size() > 0)) {
            self->time_read(rest, std::chrono::milliseconds(0), read);
            return;
          }
          // Set before the cancel: on_read sees the same aborted error either way and tells a
          // timeout by this flag.
          self->read_timed_out_ = true;
          beast::error_code ignored;
          self->stream_.socket().cancel(ignored);
        });
  }

  void on_read(beast::error_code ec, std::size_t) {
    read_timer_.cancel();
    // Changes the number, so that a timer callback already on its way no longer matches this read.
    ++reads_;
    // Only a request that came in part earns a 408. A connection that stayed silent falls through
    // to the quiet close below.
    if (ec && read_timed_out_ && (parser_->got_some() || buffer_.size() > 0)) {
      keep_alive_ = false;
      // Emptied because finish_exchange picks the CORS headers from it, and it may still hold the
      // previous request.
      req_ = {};
      exchange_open_ = true;
      finish_exchange(sentence(http::status::request_timeout,
                               "The request did not arrive in full in time; "
                               "send it again."));
      return;
    }
    // The peer left or the wait ran out with nothing sent, so there is no request to answer.
    if (ec == http::error::end_of_stream || ec == net::error::eof ||
        ec == beast::error::timeout || ec == net::error::connection_reset ||
        ec == net::error::operation_aborted) {
      close();
      return;
    }
    if (ec) {
      // Junk, a huge header or body: one sentence, then close the connection.
      keep_alive_ = false;
      const bool too_big = ec == http::error::body_limit ||
                           ec == http::error::header_limit ||
                           ec == http::error::buffer_overflow;
      req_ = {};
      exchange_open_ = true;
      finish_exchange(
          too_big ? sentence(http::status::payload_too_large,
                             "The request is too large for the local cloud.")
                  : sentence(http::status::bad_request,
                             "The local cloud could not read the request; it "
                             "is not valid HTTP."));
      return;
    }
    req_ = parser_->release();
    keep_alive_ = req_.keep_alive();
    exchange_open_ = true;
    stream_started_ = false;
    // A new number for each request; responders of earlier ones stop matching.
    ++exchange_id_;
    dispatch();
  }

  void dispatch() {
    // Tested before routing, so that no handler or WebSocket factory sees a request addressed to
    // another host name.
    const std::string host(req_[http::field::host]);
    if (!is_loopback_host(host)) {
      keep_alive_ = false;
      finish_exchange(sentence(http::status::misdirected_request,
                               "The local cloud answers only requests "
                               "addressed to 127.0.0.1 or localhost."));
      return;
    }
    if (req_.method() == http::verb::unknown) {
      keep_alive_ = false;
      finish_exchange(sentence(http::status::method_not_allowed,
                               "The local cloud does not know the method " +
                                   std::string(req_.method_string()) + "."));
      return;
    }
    if (websocket::is_upgrade(req_)) {
      const Incoming in = make_incoming(req_, remote_);
      if (const WsFactory *f = shared_->router.find_websocket(in.path)) {
        stream_.expires_never();
        read_timer_.cancel();
        // Marks this session as finished, so its remaining callbacks leave the connection alone
        // now that the socket belongs to the WebSocket session.
        gone_ = true;
        // The slot moves along with the socket; the connection is still counted, and only once.
        auto ws = std::make_shared<WsSession>(stream_.release_socket(), shared_,
                                              std::move(slot_));
        ws->start(std::move(req_), *f, remote_);
        return;
      }
      keep_alive_ = false;
      finish_exchange(
          sentence(http::status::not_found,
                   "There is no WebSocket service at " + in.path + "."));
      return;
    }
    // Only an OPTIONS request that names a method to ask for is a preflight; a plain one goes on
    // to the routes.
    if (req_.method() == http::verb::options &&
        req_.count(http::field::access_control_request_method)) {
      finish_exchange(shared_->cors.preflight(req_));
      return;
    }
    const Incoming in = make_incoming(req_, remote_);
    const auto found = shared_->router.find(in.path, req_.method());
    try {
      if (found.handler) {
        finish_exchange((*found.handler)(in));
      } else if (found.async) {
        // A held answer may take any time, so no deadline applies. The peer is watched before the
        // handler runs, and its leaving triggers the close callbacks.
        stream_.expires_never();
        keep_alive_ = false;
        watch_peer();
        (*found.async)(in, std::make_shared<ResponderImpl>(
                               shared_from_this(), exchange_id_.load()));
      } else if (found.method_not_allowed) {
        finish_exchange(sentence(http::status::method_not_allowed,
                                 "The method " +
                                     std::string(req_.method_string()) +
                                     " is not allowed for " + in.path + "."));
      } else {
        finish_exchange(
            sentence(http::status::not_found,
                     "The local cloud has nothing at " + in.path + "."));
      }
    } catch (const std::exception &e) {
      log::error("server", "A request handler failed.",
                 {{"path", in.path}, {"what", e.what()}});
      // A responder's calls are posted and so run after this. The error answer ends the exchange
      // first, and anything the failed handler had already sent is then dropped.
      if (exchange_open_ && !stream_started_)
        finish_exchange(sentence(http::status::internal_server_error,
                                 "The local cloud could not handle the "
                                 "request; see its log for details."));
    }
  }

  // Every full answer passes through here. keep_alive_ sets the Connection header and later tells
  // on_write whether to read again or close, so it has to be final before this call.
  void finish_exchange(Response r) {
    r.version(11);
    r.keep_alive(keep_alive_);
    // A length that the handler set itself is left as it is.
    if (!r.has_content_length() && !r.chunked())
      r.prepare_payload();
    shared_->cors.decorate(req_, r.base());
    // Cleared before the answer is queued: write_next then sets a deadline, and on_write sees that
    // the exchange is over.
    exchange_open_ = false;
    enqueue(serialize(r));
    run_close_callbacks();
  }

  void enqueue(std::string data) {
    queue_.push_back(std::move(data));
    // A longer queue means a write is in flight, and its completion takes the next item.
    if (queue_.size() == 1)
      write_next();
  }

  void write_next() {
    // A finished answer must reach a peer that reads; a stream has no end.
    if (!exchange_open_)
      stream_.expires_after(shared_->limits.request_timeout);
    net::async_write(
        stream_, net::buffer(queue_.front()),
        beast::bind_front_handler(&HttpSession::on_write, shared_from_this()));
  }

  void on_write(beast::error_code ec, std::size_t) {
    if (ec) {
      close();
      return;
    }
    queue_.pop_front();
    if (!queue_.empty()) {
      write_next();
      return;
    }
    if (exchange_open_)
      return; // a stream or a held answer is still going
    if (!keep_alive_) {
      close();
      return;
    }
    if (gone_)
      return;
    // Requests on one connection are handled strictly in turn: the next is read only after the
    // last answer is fully written.
    read();
  }

  void close() {
    if (gone_)
      return;
    // Set before the callbacks run, so is_open() answers false inside them and a nested close
    // returns at once.
    gone_ = true;
    exchange_open_ = false;
    read_timer_.cancel();
    run_close_callbacks();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  void run_close_callbacks() {
    // Moved out first, so a callback cannot change the list being walked and none runs twice. An
    // exception in one does not keep the others from running.
    auto callbacks = std::move(close_callbacks_);
    close_callbacks_.clear();
    for (auto &fn : callbacks) {
      try {
        fn();
      } catch (...) {
      }
    }
  }

  // The order of these members matters: the buffer takes its bound from shared_, and the timer
  // takes its strand from stream_.
  beast::tcp_stream stream_;
  std::shared_ptr<Server::Shared> shared_;
  ConnectionSlot slot_;
  // Bounded, so that a huge chunked trailer is refused as too large.
  beast::flat_buffer buffer_;
  net::steady_timer read_timer_;
  bool read_timed_out_ = false;
  // Goes up when a read starts and again when it ends; a timer callback carrying an older number
  // does nothing.
  std::uint64_t reads_ = 0;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request req_;
  std::string remote_;
  std::deque<std::string> queue_;
  std::vector<std::function<void()>> close_callbacks_;
  // The three atomic members are read by is_open() on other threads; the plain ones are used on
  // the strand.
  std::atomic<std::uint64_t> exchange_id_{0};
  std::atomic<bool> exchange_open_{false};
  bool stream_started_ = false;
  bool keep_alive_ = true;
  std::atomic<bool> gone_{false};
};

// Past the cap a connection gets its answer without a session: a few bytes
// that fit any fresh socket's send buffer.
void refuse_busy(tcp::socket &socket) {
  // Built on first use and then reused, so refusing costs no more than one write.
  static const std::string answer = [] {
    Response r = sentence(http::status::service_unavailable,
                          "The local cloud has too many connections open; try "
                          "again in a moment.");
    r.keep_alive(false);
    r.prepare_payload();
    return serialize(r);
  }();
  beast::error_code ec;
  // Runs inside the accept loop, where a blocking write to one peer would hold up every other
  // connection. Errors are ignored, as the socket is closed anyway.
  socket.non_blocking(true, ec);
  socket.write_some(net::buffer(answer), ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
  socket.close(ec);
}

void admit(tcp::socket socket, const std::shared_ptr<Server::Shared> &shared) {
  beast::error_code ec;
  const auto ep = socket.remote_endpoint(ec);
  // Returning destroys the socket, which closes it without an answer, both for a peer that already
  // left and for one from another machine.
  if (ec || !ep.address().is_loopback())
    return;
  if (shared->connections.load() >= shared->limits.max_connections) {
    refuse_busy(socket);
    return;
  }
  // Nothing here keeps the session; start() binds a shared pointer into the first read, and each
  // later operation does the same.
  std::make_shared<HttpSession>(std::move(socket), shared,
                                ConnectionSlot(shared))
      ->start();
}

constexpr std::chrono::milliseconds kFirstAcceptBackoff{10};
constexpr std::chrono::milliseconds kLastAcceptBackoff{1000};

void accept_loop(std::shared_ptr<tcp::acceptor> acceptor,
                 std::shared_ptr<Server::Shared> shared, net::io_context &io,
                 std::chrono::milliseconds backoff = {}) {
  // Gives every accepted socket its own strand, so the callbacks of one session do not overlap
  // although several threads run the io_context.
  acceptor->async_accept(net::make_strand(io), [acceptor, shared, &io,
                                                backoff](beast::error_code ec,
                                                         tcp::socket socket) {
    // Server::stop closes the acceptor, and this is where its loop ends.
    if (ec == net::error::operation_aborted || !acceptor->is_open())
      return;
    if (!ec) {
      admit(std::move(socket), shared);
      // Called without a backoff, so a success resets it to zero.
      accept_loop(acceptor, shared, io);
      return;
    }
    // Out of descriptors the next accept fails at once too: waiting lets
    // connections end instead of spinning.
    if (backoff == std::chrono::milliseconds{})
      log::warn("server", "Could not accept a connection; waiting.",
                {{"what", ec.message()}});
    // The waits are 10, 20, 40 ms and so on, doubling to 640 and then staying at 1000; the lower
    // bound turns the initial 0 into 10.
    const auto next =
        std::clamp(backoff * 2, kFirstAcceptBackoff, kLastAcceptBackoff);
    auto timer = std::make_shared<net::steady_timer>(io, next);
    // The callback holds the timer; without that it would be destroyed on return and its wait
    // cancelled.
    timer->async_wait([acceptor, shared, &io, next, timer](beast::error_code) {
      accept_loop(acceptor, shared, io, next);
    });
  });
}

// Answers a listening acceptor, or null with the reason in `ec`.
std::shared_ptr<tcp::acceptor>
bind(net::io_context &io, const tcp::endpoint &ep, beast::error_code &ec) {
  auto a = std::make_shared<tcp::acceptor>(io);
  a->open(ep.protocol(), ec);
  if (ec)
    return nullptr;
  // Lets a restarted program take the port again while old connections on it are still winding
  // down.
  a->set_option(net::socket_base::reuse_address(true), ec);
  // Keeps the IPv6 socket off IPv4, where the other acceptor already holds the same port.
  if (ep.protocol() == tcp::v6())
    a->set_option(net::ip::v6_only(true), ec);
  a->bind(ep, ec);
  if (ec)
    return nullptr;
  a->listen(net::socket_base::max_listen_connections, ec);
  if (ec)
    return nullptr;
  return a;
}

} // namespace

Server::Server(net::io_context &io, const Router &router, CorsPolicy cors,
               std::uint16_t port, ServerLimits limits)
    : io_(io),
      shared_(std::make_shared<Shared>(router, std::move(cors), limits)) {
  beast::error_code ec;
  // IPv4 is required and its failure stops the start, while ::1 below is optional, for machines
  // without IPv6.
  auto v4 = bind(io, {net::ip::make_address("127.0.0.1"), port}, ec);
  if (!v4)
    throw std::runtime_error("The local cloud could not listen on 127.0.0.1:" +
                             std::to_string(port) + " (" + ec.message() +
                             "). Is another copy running?");
  // Read back because port 0 lets the system choose; the IPv6 acceptor then asks for the same
  // number.
  port_ = v4->local_endpoint().port();
  acceptors_.push_back(v4);
  beast::error_code ec6;
  if (auto v6 = bind(io, {net::ip::make_address("::1"), port_}, ec6))
    acceptors_.push_back(v6);
}

Server::~Server() { stop(); }

// Only queues the first accepts; connections are taken once a thread runs the io_context.
void Server::start() {
  for (auto &a : acceptors_)
    accept_loop(a, shared_, io_);
}

// Ends accepting and leaves open sessions to finish. A repeated call, such as the destructor's,
// finds the acceptors closed already.
void Server::stop() {
  for (auto &a : acceptors_) {
    beast::error_code ec;
    a->close(ec);
  }
}

// Raises the soft limit to the hard one, which needs no privileges, and answers the limit then in
// force. If raising fails the old limit stands; if it cannot be read, 1024 is assumed.
std::size_t raise_open_file_limit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
    return 1024;
  if (files.rlim_cur < files.rlim_max) {
    rlimit raised = files;
    raised.rlim_cur = files.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
      files = raised;
  }
  return files.rlim_cur == RLIM_INFINITY
             ? std::numeric_limits<std::size_t>::max()
             : static_cast<std::size_t>(files.rlim_cur);
}

std::size_t connection_cap_for(std::size_t open_files) {
  // Half the descriptors leave room for the store, the log and the listeners.
  return std::clamp<std::size_t>(open_files / 2, 16, 4096);
}

// An exception from a callback leaves io.run() without stopping the context, so the loop enters it
// again and the thread goes on serving the other connections. A normal return means the context
// was stopped or ran out of work.
void run_io(net::io_context &io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception &e) {
      log::error("server", "A connection failed and was dropped.",
                 {{"what", e.what()}});
    } catch (...) {
      log::error("server", "A connection failed and was dropped.");
    }
  }
}

} // namespace lc::server
