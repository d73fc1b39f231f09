#include "plugins/updater/feed.h"

#include <gtest/gtest.h>

namespace zuvo::updater {
namespace {

TEST(VersionOrder, ComparesNumericParts) {
  struct Case {
    const char *a;
    const char *b;
    int sign;
  };
  for (const auto &c : std::initializer_list<Case>{{"1.0.10", "1.0.9", 1},
                                                   {"1.0.7", "1.0.6", 1},
                                                   {"1.0.5", "1.0.6", -1},
                                                   {"1.0.6", "1.0.6", 0},
                                                   {"1.1", "1.0.9", 1},
                                                   {"1.0", "1.0.0", 0},
                                                   {"2", "1.99.99", 1}}) {
    const auto order = compare_versions(c.a, c.b);
    ASSERT_TRUE(order) << c.a << " " << c.b;
    EXPECT_EQ(*order < 0   ? -1
              : *order > 0 ? 1
                           : 0,
              c.sign)
        << c.a << " " << c.b;
  }
  for (const char *bad :
       {"", "1.", ".1", "1..0", "v1.0.7", "1.0.7-beta", "1.0.x"})
    EXPECT_FALSE(compare_versions(bad, "1.0.0")) << bad;
}

constexpr const char *kFeed =
    R"({"version":"1.0.7","notes":"Faster reports.","pub_date":"2026-12-17T10:00:00Z",
  "platforms":{"linux-x86_64":{"url":"https://releases.zuvo.example/zuvo-1.0.7","signature":"untrusted comment: s"}}})";

TEST(Feed, OffersANewerReleaseForThisPlatform) {
  const auto reading = read_feed(kFeed, "linux-x86_64", "1.0.6", {});
  ASSERT_TRUE(reading.offer) << reading.problem;
  EXPECT_EQ(reading.offer->version, "1.0.7");
  EXPECT_EQ(reading.offer->notes, "Faster reports.");
  EXPECT_EQ(reading.offer->date, "2026-12-17T10:00:00Z");
  EXPECT_EQ(reading.offer->url, "https://releases.zuvo.example/zuvo-1.0.7");
  EXPECT_EQ(reading.offer->signature, "untrusted comment: s");
  EXPECT_EQ(reading.offer->entry.at("version"), "1.0.7");
}

TEST(Feed, NothingNewerIsNoOfferWithoutAProblem) {
  for (const char *running : {"1.0.7", "1.0.10"}) {
    const auto reading = read_feed(kFeed, "linux-x86_64", running, {});
    EXPECT_FALSE(reading.offer) << running;
    EXPECT_TRUE(reading.problem.empty()) << running;
  }
}

TEST(Feed, UnusableFeedsOfferNothingAndSayWhy) {
  const std::string big = std::string(R"({"version":"1.0.7","notes":")") +
                          std::string(kMaxFeedBytes, 'x') + "\"}";
  struct Case {
    const char *name;
    std::string body;
    std::string platform = "linux-x86_64";
  };
  const Case cases[] = {
      {"malformed JSON", "{\"version\":"},
      {"not an object", "[1,2]"},
      {"larger than 64 KiB", big},
      {"no version", R"({"platforms":{}})"},
      {"missing platform", kFeed, "linux-aarch64"},
      {"no platforms", R"({"version":"1.0.7"})"},
      {"no signature",
       R"({"version":"1.0.7","platforms":{"linux-x86_64":{"url":"https://a.example/p"}}})"},
      {"plain http package",
       R"({"version":"1.0.7","platforms":{"linux-x86_64":{"url":"http://a.example/p","signature":"s"}}})"},
  };
  for (const auto &c : cases) {
    const auto reading = read_feed(c.body, c.platform, "1.0.6", {});
    EXPECT_FALSE(reading.offer) << c.name;
    EXPECT_FALSE(reading.problem.empty()) << c.name;
  }
}

TEST(Feed, PlainHttpOnlyFromTheAllowedOrigin) {
  const SourcePolicy local{{"http://127.0.0.1:47820"}};
  EXPECT_TRUE(local.allows("http://127.0.0.1:47820/_local/updates/zuvo-1.0.7"));
  EXPECT_TRUE(local.allows("https://releases.zuvo.example/p"));
  EXPECT_FALSE(local.allows("http://127.0.0.1:47820"));
  EXPECT_FALSE(local.allows("http://127.0.0.1:478201/p"));
  EXPECT_FALSE(local.allows("http://127.0.0.1:47820@evil.example/p"));
  EXPECT_FALSE(local.allows("http://evil.example/p"));
  EXPECT_FALSE(SourcePolicy{}.allows("http://127.0.0.1:47820/p"));
  EXPECT_FALSE(SourcePolicy{}.allows("https://"));
}

} // namespace
} // namespace zuvo::updater
