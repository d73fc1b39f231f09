#include "plugins/updater/transfer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace zuvo::updater {
namespace {

// Answers each connection with one canned HTTP response, then closes it.
class CannedServer {
public:
  explicit CannedServer(std::string response) : response_(std::move(response)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address),
                      &size) != 0)
      throw std::runtime_error("no loopback socket");
    origin_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    thread_ = std::thread([this] {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0)
        return;
      char request[4096];
      (void)::recv(client, request, sizeof request, 0);
      (void)::send(client, response_.data(), response_.size(), MSG_NOSIGNAL);
      ::close(client);
    });
  }
  CannedServer(const CannedServer &) = delete;
  CannedServer &operator=(const CannedServer &) = delete;
  ~CannedServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  const std::string &origin() const { return origin_; }

private:
  std::string response_;
  int listener_ = -1;
  std::string origin_;
  std::thread thread_;
};

std::string reply(const std::string &status_line, const std::string &headers,
                  const std::string &body) {
  return "HTTP/1.1 " + status_line + "\r\n" + headers +
         "Connection: close\r\n\r\n" + body;
}

struct Received {
  std::optional<std::uint64_t> length;
  bool started = false;
  std::string bytes;
  StreamReceiver receiver() {
    return {[this](std::optional<std::uint64_t> l) {
              started = true;
              length = l;
            },
            [this](const char *d, std::size_t n) {
              bytes.append(d, n);
              return true;
            }};
  }
};

TEST(CurlTransport, StreamsAPackageWithItsLength) {
  const std::string body(300000, 'z');
  CannedServer server(reply("200 OK", "Content-Length: 300000\r\n", body));
  auto transport = make_curl_transport({{server.origin()}});
  Received got;
  const auto result = transport->stream(
      server.origin() + "/_local/updates/zuvo-1.0.7", got.receiver());
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(result.status, 200);
  EXPECT_FALSE(result.cut_short);
  EXPECT_EQ(got.length, 300000u);
  EXPECT_EQ(got.bytes, body);
}

TEST(CurlTransport, AConnectionThatEndsEarlyIsCutShort) {
  CannedServer server(
      reply("200 OK", "Content-Length: 1000\r\n", std::string(400, 'z')));
  auto transport = make_curl_transport({{server.origin()}});
  Received got;
  const auto result = transport->stream(server.origin() + "/p", got.receiver());
  EXPECT_TRUE(result.cut_short);
  EXPECT_EQ(got.length, 1000u);
}

TEST(CurlTransport, TheFeedIsReadUpToItsLimit) {
  CannedServer server(
      reply("200 OK", "Content-Length: 20\r\n", std::string(20, '{')));
  auto transport = make_curl_transport({{server.origin()}});
  const auto result = transport->fetch(server.origin() + "/feed.json", 10);
  EXPECT_NE(result.failure, "");
}

TEST(CurlTransport, RedirectsLeaveNeitherHttpsNorGoElsewhereOverPlainHttp) {
  CannedServer elsewhere(reply("200 OK", "Content-Length: 2\r\n", "{}"));
  CannedServer server(reply("302 Found",
                            "Location: " + elsewhere.origin() +
                                "/feed.json\r\nContent-Length: 0\r\n",
                            ""));
  auto transport = make_curl_transport({{server.origin()}});
  const auto result = transport->fetch(server.origin() + "/feed.json", 1000);
  EXPECT_NE(result.status, 200)
      << "followed a redirect to " << elsewhere.origin();
  EXPECT_NE(result.failure, "");
}

TEST(CurlTransport,
     PlainHttpElsewhereIsNotContactedAndAnUnreachableServerNamesTheNetwork) {
  auto transport = make_curl_transport({});
  const auto refused = transport->fetch("http://127.0.0.1:9/feed.json", 1000);
  EXPECT_EQ(
      refused.failure,
      "The update address is not an https address, so it was not contacted.");
  auto local = make_curl_transport({{"http://127.0.0.1:9"}});
  const auto unreachable = local->fetch("http://127.0.0.1:9/feed.json", 1000);
  EXPECT_NE(unreachable.failure.find("network"), std::string::npos)
      << unreachable.failure;
}

} // namespace
} // namespace zuvo::updater
