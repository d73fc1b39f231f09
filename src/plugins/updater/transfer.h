// How the updater reaches the feed and the packages. The real one is libcurl
// over https with the system's certificate checks; tests hand in their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "feed.h"

namespace zuvo::updater {

struct FetchResult {
  long status = 0;
  std::string body;
  std::string failure;    // a full sentence when the exchange itself failed
  bool cut_short = false; // the connection ended before the announced length
};

// Called as a package streams in. `chunk` answers false to stop the transfer.
struct StreamReceiver {
  std::function<void(std::optional<std::uint64_t> content_length)> start;
  std::function<bool(const char *data, std::size_t size)> chunk;
};

class Transport {
public:
  virtual ~Transport() = default;
  // The body, at most `limit` bytes (more is a failure).
  virtual FetchResult fetch(const std::string &url, std::size_t limit) = 0;
  // The body goes to the receiver; FetchResult::body stays empty.
  virtual FetchResult stream(const std::string &url,
                             const StreamReceiver &receiver) = 0;
};

// Redirects stay on https; plain http is allowed only to the policy's origins.
std::unique_ptr<Transport> make_curl_transport(SourcePolicy policy);

} // namespace zuvo::updater
