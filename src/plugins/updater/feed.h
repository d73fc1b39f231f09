// The update feed: one JSON entry for the newest release, with a package and
// its signature per platform, and the order of version numbers.
#pragma once

#include <compare>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::updater {

inline constexpr std::size_t kMaxFeedBytes = 64 * 1024;

// Dotted whole numbers compared part by part (1.0.10 is above 1.0.9; a missing
// part counts as 0); none for anything else.
std::optional<std::vector<unsigned long>> parse_version(std::string_view text);
// Above zero when `a` is the newer; none when either is not a version.
std::optional<std::strong_ordering> compare_versions(std::string_view a,
                                                     std::string_view b);

// The machine's architecture as the feed's platform keys name it ("x86_64").
std::string machine_arch();

// Where packages may come from: https:// anywhere, and the plain-http origins
// given.
struct SourcePolicy {
  std::vector<std::string>
      http_origins; // "http://127.0.0.1:47820", without a trailing slash
  bool allows(std::string_view url) const;
};

struct Offer {
  std::string version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature; // the .minisig text
  nlohmann::json entry;  // the feed entry as it came
};

struct FeedReading {
  std::optional<Offer> offer;
  std::string problem; // for the log when a feed was unusable; empty when it
                       // simply offers nothing newer
};

// `platform` is "linux-x86_64" and the like.
FeedReading read_feed(std::string_view body, std::string_view platform,
                      std::string_view running_version,
                      const SourcePolicy &sources);

} // namespace zuvo::updater
