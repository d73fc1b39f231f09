#include "plugins/updater/transfer.h"

#include "plugins/updater/tests/loopback_server.h"

#include <gtest/gtest.h>

#include <string>

namespace zuvo::updater {
namespace {

using testing::LoopbackServer;
using testing::reply;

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
  LoopbackServer server({reply("200 OK", "Content-Length: 300000\r\n", body)});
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
  LoopbackServer server(
      {reply("200 OK", "Content-Length: 1000\r\n", std::string(400, 'z'))});
  auto transport = make_curl_transport({{server.origin()}});
  Received got;
  const auto result = transport->stream(server.origin() + "/p", got.receiver());
  EXPECT_TRUE(result.cut_short);
  EXPECT_EQ(got.length, 1000u);
}

TEST(CurlTransport, TheFeedIsReadUpToItsLimit) {
  LoopbackServer server(
      {reply("200 OK", "Content-Length: 20\r\n", std::string(20, '{'))});
  auto transport = make_curl_transport({{server.origin()}});
  const auto result = transport->fetch(server.origin() + "/feed.json", 10);
  EXPECT_NE(result.failure, "");
}

TEST(CurlTransport, RedirectsLeaveNeitherHttpsNorGoElsewhereOverPlainHttp) {
  LoopbackServer elsewhere({reply("200 OK", "Content-Length: 2\r\n", "{}")});
  LoopbackServer server({reply("302 Found",
                               "Location: " + elsewhere.origin() +
                                   "/feed.json\r\nContent-Length: 0\r\n",
                               "")});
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
