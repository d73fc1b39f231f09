/*
 * Tests the router and the CORS rules directly, then a whole server over loopback sockets. The
 * socket fixtures run the server's io context on a second thread while the test thread acts as a
 * blocking client, sending raw bytes or WebSocket frames. Derived fixtures override limits(),
 * which SetUp reads before it builds the server, so that timeouts and caps are reached within a
 * test's time. Tests that send bad input follow it with an ordinary exchange, to show that the
 * server still serves.
 */
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <random>
#include <thread>

#include "server/cors.hpp"
#include "server/router.hpp"
#include "server/server.hpp"

namespace {
namespace net = boost::asio;
namespace beast = boost::beast;
using lc::server::Incoming;
using lc::server::Match;
using lc::server::http::status;
using lc::server::http::verb;
using tcp = net::ip::tcp;

// Puts the route's name in the body, which is how expect_routes tells which handler was chosen.
lc::server::Response named(const char *n) {
  return lc::server::json_response(status::ok, {{"route", n}});
}

// A null route and not_allowed are separate outcomes: a path known only for other methods has
// both, an unknown path has just the null route.
struct RouteCase {
  const char *path;
  verb method;
  const char *route; // nullptr: no route
  bool not_allowed;
};

// Looks up each case and runs the handler found, since a handler can be told from another only by
// its answer. A failed ASSERT leaves this helper, so the remaining cases of that table are
// skipped.
void expect_routes(const lc::server::Router &r,
                   const std::vector<RouteCase> &cases) {
  for (const RouteCase &c : cases) {
    const auto found = r.find(c.path, c.method);
    EXPECT_EQ(found.method_not_allowed, c.not_allowed) << c.path;
    if (!c.route) {
      EXPECT_FALSE(found.handler) << c.path;
      continue;
    }
    ASSERT_TRUE(found.handler) << c.path;
    lc::server::Request req;
    const Incoming in{req, c.path, {}, ""};
    EXPECT_NE((*found.handler)(in).body().find(c.route), std::string::npos)
        << c.path;
  }
}

// Routes are added from least to most specific, so a router that took the first match would fail
// here.
TEST(Router, TheMostSpecificRouteWins) {
  lc::server::Router r;
  r.add(Match::suffix(".json"),
        [](const Incoming &) { return named("suffix"); });
  r.add(Match::prefix("/functions/"),
        [](const Incoming &) { return named("prefix"); });
  r.add(Match::prefix("/functions/special"),
        [](const Incoming &) { return named("longer"); });
  r.add(Match::exact("/.lp", {verb::get}),
        [](const Incoming &) { return named("exact"); });
  // "/functions/a.json" fits both the suffix and the prefix, and the prefix must win;
  // "/functions/specialOne" fits two prefixes, and the longer must win. POST on "/.lp" finds the
  // path but not the method, which is reported as not allowed rather than as unknown.
  expect_routes(r, {{"/live/G1/x.json", verb::get, "suffix", false},
                    {"/functions/a.json", verb::post, "prefix", false},
                    {"/functions/specialOne", verb::post, "longer", false},
                    {"/.lp", verb::get, "exact", false},
                    {"/.lp", verb::post, nullptr, true},
                    {"/nothing", verb::get, nullptr, false}});
}

// The fallback serves GET and HEAD only. It must not hide a known path with the wrong method: HEAD
// on "/.lp" stays not allowed, while POST on an unknown path finds nothing and is not flagged.
TEST(Router, TheFallbackAnswersReadsOfPathsNoRouteKnows) {
  lc::server::Router r;
  r.add(Match::suffix(".json", {verb::get}),
        [](const Incoming &) { return named("suffix"); });
  r.add(Match::exact("/.lp", {verb::get}),
        [](const Incoming &) { return named("exact"); });
  r.set_fallback([](const Incoming &) { return named("fallback"); });
  expect_routes(r, {{"/", verb::get, "fallback", false},
                    {"/assets/a.js", verb::head, "fallback", false},
                    {"/live/x.json", verb::get, "suffix", false},
                    {"/.lp", verb::get, "exact", false},
                    {"/.lp", verb::head, nullptr, true},
                    {"/assets/a.js", verb::post, nullptr, false},
                    {"/assets/a.js", verb::delete_, nullptr, false}});
}

TEST(Cors, AllowsLoopbackPagesAndConfiguredOrigins) {
  const lc::server::CorsPolicy cors({"zuvo://localhost"});
  for (const char *o :
       {"http://127.0.0.1:5173", "http://localhost", "https://localhost:8443",
        "http://[::1]:80", "http://app.localhost:4000", "zuvo://localhost",
        "ZUVO://LOCALHOST"})
    EXPECT_TRUE(cors.allows(o)) << o;
  for (const char *o :
       {"http://evil.com", "http://127.0.0.1.evil.com",
        "http://localhost.evil.com", "null", "", "http://127.0.0.1:80/path",
        "http://127.0.0.1:abc", "ftp://localhost"})
    EXPECT_FALSE(cors.allows(o)) << o;
  for (const char *h : {"127.0.0.1:47820", "localhost", "[::1]:1",
                        "zuvo-live-default-rtdb.localhost:9"})
    EXPECT_TRUE(lc::server::is_loopback_host(h)) << h;
  for (const char *h : {"", "example.com", "127.0.0.2", "[::1", "localhost:x",
                        "evil.localhost.com"})
    EXPECT_FALSE(lc::server::is_loopback_host(h)) << h;
}

// A running server with a plain route, a streaming route and an echo WebSocket.
class LiveServer : public ::testing::Test {
protected:
  // All routes are added before the server thread starts, so the router is not changed while that
  // thread reads it.
  void SetUp() override {
    router_.add(Match::exact("/hello"), [](const Incoming &in) {
      return lc::server::json_response(status::ok, {{"body", in.body()}});
    });
    router_.add(Match::exact("/boom"),
                [](const Incoming &) -> lc::server::Response {
                  throw std::runtime_error("x");
                });
    // Chunks of 4 and 3 bytes, whose sizes the stream test looks for in the raw answer.
    router_.add_async(
        Match::exact("/stream"),
        [](const Incoming &, std::shared_ptr<lc::server::Responder> r) {
          r->begin_stream(
              lc::server::text_response(status::ok, "text/plain", ""));
          r->write_chunk("one,");
          r->write_chunk("two");
          r->end_stream();
        });
    // Echoes printable ASCII and answers other content with its length only, because a text frame
    // must be valid UTF-8 and random bytes seldom are. Five bytes of 0xff give "echo:#5"; an empty
    // message counts as plain and gives "echo:".
    struct Echo : lc::server::WsHandler {
      std::shared_ptr<lc::server::WsConnection> c;
      void on_message(std::string_view t) override {
        const bool plain = std::all_of(t.begin(), t.end(), [](char ch) {
          return ch >= 0x20 && ch < 0x7f;
        });
        c->send_text(plain ? "echo:" + std::string(t)
                           : "echo:#" + std::to_string(t.size()));
      }
      void on_close() override {}
    };
    // Sends 64 messages of 256 KiB for each message it gets.
    struct Flood : lc::server::WsHandler {
      std::shared_ptr<lc::server::WsConnection> c;
      void on_message(std::string_view) override {
        // 64 times 256 KiB is 16 MiB, which is under the default queue limit of 32 MiB but far
        // over the 1 MiB that TightServer sets.
        for (int i = 0; i < 64; ++i)
          c->send_text(std::string(256 * 1024, 'f'));
      }
      void on_close() override {}
    };
    router_.add_websocket(
        "/flood",
        [](const Incoming &, std::shared_ptr<lc::server::WsConnection> c) {
          auto f = std::make_shared<Flood>();
          f->c = std::move(c);
          return f;
        });
    router_.add_websocket(
        "/ws",
        [](const Incoming &, std::shared_ptr<lc::server::WsConnection> c) {
          auto e = std::make_shared<Echo>();
          e->c = std::move(c);
          return e;
        });
    // Port 0 picks a free port, which the clients read back through port(). Calling limits() here,
    // not in a constructor, lets a derived fixture's override take effect.
    server_ = std::make_unique<lc::server::Server>(
        io_, router_, lc::server::CorsPolicy({}), 0, limits());
    server_->start();
    thread_ = std::thread([this] { lc::server::run_io(io_); });
  }
  // 64 KiB is small enough for a test to exceed with one 70,000-byte body.
  virtual lc::server::ServerLimits limits() const {
    lc::server::ServerLimits limits;
    limits.max_body_bytes = 64 * 1024;
    return limits;
  }
  // The io context must be stopped before the join, or run_io might not return and the join would
  // hang. The join must come before the members go, since destroying a joinable std::thread ends
  // the process.
  void TearDown() override {
    server_->stop();
    io_.stop();
    thread_.join();
  }

  // Sends raw bytes and answers whatever comes back until the server closes (or
  // 2 s).
  std::string raw(const std::string &bytes, bool half_close = true) {
    net::io_context io;
    tcp::socket s(io);
    s.connect({net::ip::make_address("127.0.0.1"), server_->port()});
    struct timeval tv {
      2, 0
    };
    ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    beast::error_code ec;
    // The error is not checked, because the server may answer and close before it has taken all
    // the bytes; what it sent is still read below.
    net::write(s, net::buffer(bytes), ec);
    // Closing the sending side tells the server that nothing more will come. Tests of timeouts
    // pass false, so that the server's own timer has to end the wait.
    if (half_close)
      s.shutdown(tcp::socket::shutdown_send, ec);
    std::string out;
    char buf[4096];
    for (;;) {
      const auto n = s.read_some(net::buffer(buf), ec);
      if (ec)
        break;
      out.append(buf, n);
    }
    return out;
  }
  // The request asks for the connection to be closed, so raw() ends at the server's close and not
  // at a half-close. `extra` must be whole header lines, each ending in CRLF, because the blank
  // line follows it directly.
  std::string get(const std::string &path, const std::string &extra = "") {
    return raw("GET " + path +
                   " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                   extra + "\r\n",
               false);
  }

  // Members are destroyed in reverse order, so the server goes before the router and the io
  // context it was given by reference.
  net::io_context io_;
  lc::server::Router router_;
  std::unique_ptr<lc::server::Server> server_;
  std::thread thread_;
};

TEST_F(LiveServer, AnswersRoutesErrorsAndStreams) {
  EXPECT_NE(get("/hello").find("200 OK"), std::string::npos);
  const auto missing = get("/nope");
  EXPECT_NE(missing.find("404"), std::string::npos);
  EXPECT_NE(missing.find("The local cloud has nothing at /nope."),
            std::string::npos);
  const auto boom = get("/boom");
  EXPECT_NE(boom.find("500"), std::string::npos);
  EXPECT_NE(boom.find("see its log"), std::string::npos);
  const auto stream = get("/stream");
  EXPECT_NE(stream.find("Transfer-Encoding: chunked"), std::string::npos);
  // Each chunk is its length in hex, then its bytes, and a chunk of length 0 ends the body.
  EXPECT_NE(stream.find("4\r\none,\r\n3\r\ntwo\r\n0\r\n\r\n"),
            std::string::npos)
      << stream;
  EXPECT_NE(get("/hello", "").find("200"), std::string::npos);
  // The connection is to loopback but the Host header names another site, which must be answered
  // 421 and not routed.
  const auto misdirected =
      raw("GET /hello HTTP/1.1\r\nHost: evil.example\r\n\r\n");
  EXPECT_NE(misdirected.find("421"), std::string::npos);
  const auto cors = get("/hello", "Origin: http://127.0.0.1:5173\r\n");
  EXPECT_NE(cors.find("Access-Control-Allow-Origin: http://127.0.0.1:5173"),
            std::string::npos);
  EXPECT_EQ(get("/hello", "Origin: http://evil.example\r\n")
                .find("Access-Control-Allow-Origin"),
            std::string::npos);
}

TEST_F(LiveServer, SurvivesJunkAndOversizedRequests) {
  // A fixed seed makes the same junk on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  // Each entry fails at a different stage, among them the version, a declared length far over the
  // body limit, a chunk size that is not hex, 100,000 header bytes against a limit of 65,536, and
  // an upgrade without its key.
  std::vector<std::string> junk = {
      "GARBAGE\r\n\r\n",
      "GET / HTTP/9.9\r\n\r\n",
      "POST /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
      "999999999\r\n\r\nabc",
      "POST /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: "
      "chunked\r\n\r\nzz\r\n",
      "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nX: " +
          std::string(100000, 'a') + "\r\n\r\n",
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: "
      "websocket\r\nConnection: Upgrade\r\n\r\n",
      "GET /%%%00 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      std::string("\x00\x01\x02\xff", 4),
  };
  for (int i = 0; i < 40; ++i) {
    std::string s(static_cast<std::size_t>(rng() % 600), '\0');
    for (auto &c : s)
      c = static_cast<char>(rng() % 256);
    // Odd rounds get a valid request line and Host, so the random bytes reach the header parser
    // instead of failing at the first line.
    if (i % 2)
      s = "POST /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n" + s;
    junk.push_back(s);
  }
  for (const auto &j : junk) {
    const auto answer = raw(j);
    // Closing without an answer is accepted, but bytes that do come back must start with a status
    // line.
    if (!answer.empty()) {
      EXPECT_EQ(answer.rfind("HTTP/1.1 ", 0), 0u) << answer.substr(0, 80);
    }
    // An error answer must have at least one byte after the blank line that ends its headers; the
    // 4 is the length of that CRLF pair.
    if (answer.find("\r\n\r\n") != std::string::npos &&
        answer.find("HTTP/1.1 200") == std::string::npos &&
        answer.find("HTTP/1.1 101") == std::string::npos) {
      EXPECT_GT(answer.size(), answer.find("\r\n\r\n") + 4)
          << "a 4xx carries a sentence: " << answer.substr(0, 300);
    }
  }
  // 70,000 bytes is over the fixture's 65,536, and here the whole body is really sent.
  EXPECT_NE(raw("POST /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
                "70000\r\n\r\n" +
                std::string(70000, 'x'))
                .find("413"),
            std::string::npos);
  EXPECT_NE(get("/hello").find("200 OK"), std::string::npos);
}

TEST_F(LiveServer, WebSocketsEchoAndSurviveJunkFrames) {
  net::io_context io;
  // Connects and upgrades with blocking calls, so this client's io context never needs to run.
  auto open = [&] {
    auto ws = std::make_unique<beast::websocket::stream<tcp::socket>>(io);
    ws->next_layer().connect(
        {net::ip::make_address("127.0.0.1"), server_->port()});
    ws->handshake("127.0.0.1", "/ws");
    return ws;
  };
  {
    auto ws = open();
    ws->write(net::buffer(std::string("hi")));
    beast::flat_buffer b;
    ws->read(b);
    EXPECT_EQ(beast::buffers_to_string(b.data()), "echo:hi");
    std::mt19937 rng(99);
    for (int i = 0; i < 30; ++i) {
      std::string s(static_cast<std::size_t>(rng() % 300), '\0');
      for (auto &c : s)
        c = static_cast<char>(rng() % 256);
      // Random bytes would break the UTF-8 rule of a text frame, so they go as binary. Reading one
      // reply per message keeps both sides in step; the reply's content is not checked.
      ws->binary(true);
      ws->write(net::buffer(s));
      beast::flat_buffer r;
      ws->read(r);
    }
    ws->close(beast::websocket::close_code::normal);
  }
  // A text frame that is not UTF-8 ends that connection.
  {
    auto ws = open();
    ws->text(true);
    beast::error_code ec;
    // 0xc3 opens a two-byte sequence and 0x28 cannot continue it. The write may still succeed, so
    // the failure is looked for in the read that follows.
    ws->write(net::buffer(std::string("\xc3\x28 bad", 6)), ec);
    beast::flat_buffer r;
    ws->read(r, ec);
    EXPECT_TRUE(ec);
  }
  // Raw junk after a valid upgrade: the server drops that connection and keeps
  // serving. The junk is a whole frame header (2 bytes, an 8-byte length and a
  // mask): a shorter one leaves the server waiting for the rest until its idle
  // ping, half a minute on.
  {
    auto ws = open();
    beast::error_code ec;
    // Writing to the next layer bypasses the client's framing, so the server gets these bytes as
    // they are.
    net::write(ws->next_layer(), net::buffer(std::string(14, '\xff')), ec);
    beast::flat_buffer r;
    ws->read(r, ec);
    EXPECT_TRUE(ec);
  }
  auto ws = open();
  ws->write(net::buffer(std::string("still")));
  beast::flat_buffer b;
  ws->read(b);
  EXPECT_EQ(beast::buffers_to_string(b.data()), "echo:still");
}

TEST_F(LiveServer, RefusesHugeTrailersAndUnknownMethods) {
  // The head ends with the zero chunk, so whatever a case appends is parsed as trailer fields.
  const std::string chunked_head =
      "POST /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: "
      "chunked\r\n\r\n3\r\nabc\r\n0\r\n";
  struct Case {
    const char *name;
    std::string request;
    const char *status;
  };
  // The first trailer is just over the 65,536-byte header limit once its name and line end are
  // added. The second has 4,000 short fields, about 115,000 bytes together, so it passes only if
  // lines are measured singly. The small trailer shows that trailers as such are accepted.
  const std::vector<Case> cases = {
      {"a trailer field of 65,535 bytes",
       chunked_head + "X: " + std::string(65535, 'a') + "\r\n\r\n", "413"},
      {"a trailer of many fields",
       chunked_head +
           [] {
             std::string t;
             for (int i = 0; i < 4000; ++i)
               t += "X" + std::to_string(i) + ": " + std::string(20, 'a') +
                    "\r\n";
             return t;
           }() +
           "\r\n",
       "413"},
      {"a small trailer", chunked_head + "X: a\r\n\r\n", "200"},
      {"an unknown method", "BREW /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "405"},
  };
  for (const auto &c : cases) {
    const auto answer = raw(c.request);
    EXPECT_EQ(answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u)
        << c.name << ": " << answer.substr(0, 120);
    EXPECT_NE(get("/hello").find("200 OK"), std::string::npos) << c.name;
  }
}

// Small limits, so that their ends are reached quickly.
class TightServer : public LiveServer {
protected:
  // Starts from the base limits, so the 64 KiB body limit still holds here.
  lc::server::ServerLimits limits() const override {
    lc::server::ServerLimits limits = LiveServer::limits();
    limits.request_timeout = std::chrono::milliseconds(300);
    limits.max_connections = 8;
    limits.max_ws_queue_bytes = 1024 * 1024;
    return limits;
  }
  // The socket sends nothing and holds one of the server's 8 places while it is open. The io
  // context must outlive it.
  tcp::socket connect(net::io_context &io) {
    tcp::socket s(io);
    s.connect({net::ip::make_address("127.0.0.1"), server_->port()});
    return s;
  }
};

TEST_F(TightServer, AnswersAnUnfinishedRequest408AndClosesIdleOnes) {
  // The chunk announces 5 bytes and brings 3, and the sending side stays open, so only the 300 ms
  // request timeout can end the wait.
  const auto unfinished =
      raw("POST /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: "
          "chunked\r\n\r\n5\r\nabc",
          false);
  EXPECT_EQ(unfinished.rfind("HTTP/1.1 408", 0), 0u) << unfinished;
  EXPECT_NE(unfinished.find("did not arrive in full"), std::string::npos);
  const auto start = std::chrono::steady_clock::now();
  // The idle timeout is still the default 10 s here, so a close within 2 s depends on the shorter
  // request timeout.
  EXPECT_EQ(raw("", false), "") << "an idle connection gets no answer";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(TightServer, RefusesConnectionsPastTheCapUntilSomeEnd) {
  net::io_context io;
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 8; ++i)
    idle.push_back(connect(io));
  // Gives the server time to accept all 8. The wait must stay well under the 300 ms request
  // timeout, after which the idle sockets would be closed and leave room.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto busy = get("/hello");
  EXPECT_EQ(busy.rfind("HTTP/1.1 503", 0), 0u) << busy;
  EXPECT_NE(busy.find("too many connections"), std::string::npos);
  // Destroying three sockets closes them and leaves 5 of 8 places taken; the pause after it lets
  // the server notice.
  idle.erase(idle.begin() + 5, idle.end());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(get("/hello").find("200 OK"), std::string::npos);
}

TEST_F(TightServer, DropsAWebSocketPeerThatDoesNotRead) {
  net::io_context io;
  beast::websocket::stream<tcp::socket> ws(io);
  ws.next_layer().connect(
      {net::ip::make_address("127.0.0.1"), server_->port()});
  ws.handshake("127.0.0.1", "/flood");
  ws.write(net::buffer(std::string("go")));
  // Not reading for a while lets the queued messages pass the 1 MiB limit.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int received = 0;
  beast::error_code ec;
  // Messages already in the socket buffers can still arrive before the close, so the test asks for
  // fewer than 64, not for none.
  while (!ec && received < 64) {
    beast::flat_buffer b;
    ws.read(b, ec);
    if (!ec)
      ++received;
  }
  EXPECT_TRUE(ec) << "the server kept all 16 MiB for a peer that did not read";
  EXPECT_LT(received, 64);
}

// A long request timeout, a short wait for a request to begin.
class IdleServer : public LiveServer {
protected:
  // The two timeouts lie far apart, 200 ms and 30 s, so that an early close can only be the idle
  // one. A cap of 2 is filled by two sockets.
  lc::server::ServerLimits limits() const override {
    lc::server::ServerLimits limits = LiveServer::limits();
    limits.request_timeout = std::chrono::seconds(30);
    limits.idle_timeout = std::chrono::milliseconds(200);
    limits.max_connections = 2;
    return limits;
  }
};

TEST_F(IdleServer, SocketsThatSendNothingAreClosedAndFreeTheCap) {
  net::io_context io;
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 2; ++i) {
    idle.emplace_back(io);
    idle.back().connect({net::ip::make_address("127.0.0.1"), server_->port()});
  }
  const auto began = std::chrono::steady_clock::now();
  for (auto &s : idle) {
    char byte;
    beast::error_code ec;
    // Blocks until the server closes; eof means an orderly close, where a reset would give another
    // error.
    s.read_some(net::buffer(&byte, 1), ec);
    EXPECT_EQ(ec, net::error::eof) << "the server closes an idle socket";
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10))
      << "closed as idle, not at the request timeout";
  // With a cap of 2, this succeeds only if a closed idle socket has given its place back.
  EXPECT_NE(get("/hello").find("200 OK"), std::string::npos);

  // A request under way is not idle, however slowly it comes.
  tcp::socket slow(io);
  slow.connect({net::ip::make_address("127.0.0.1"), server_->port()});
  net::write(slow, net::buffer(std::string("GET /hello HTTP/1.1\r\n")));
  // Three times the idle timeout, yet far below the request timeout, with only the request line
  // sent so far.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  net::write(slow, net::buffer(std::string(
                       "Host: 127.0.0.1\r\nConnection: close\r\n\r\n")));
  std::string answer;
  beast::error_code ec;
  char buf[512];
  // The read that fails returns 0 bytes, so the last append adds nothing.
  while (!ec)
    answer.append(buf, slow.read_some(net::buffer(buf), ec));
  EXPECT_NE(answer.find("200 OK"), std::string::npos) << answer;
}

} // namespace
