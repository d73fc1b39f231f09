// The local cloud's origin at run time: a local-profile build started with
// ZUVO_LOCAL_CLOUD_ORIGIN in its environment talks to the local cloud there
// instead of the origin it was built with (a test's cloud on a free port).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "webshell/config.h"

namespace zuvo::shell {

inline constexpr const char* kLocalCloudVariable = "ZUVO_LOCAL_CLOUD_ORIGIN";

// Points the page, its connect-src, the update feed and the opener's passkey page at `origin`, a
// plain http:// loopback origin. Answers an empty text when applied, else the sentence for standard
// error (the configuration is then unchanged).
std::string use_local_cloud_origin(webshell::AppConfig& config, std::string_view origin);

// The local cloud's update feed for `origin`, with the updater's placeholders.
std::string local_update_endpoint(std::string_view origin);
// The plain-http origins the updater may fetch from: the local profile's local
// cloud, when its feed is the one configured; none in production.
std::vector<std::string> local_update_origins(const webshell::AppConfig& config);

}  // namespace zuvo::shell
