// The local cloud's origin at run time: a local-profile build started with
// ZUVO_LOCAL_CLOUD_ORIGIN in its environment talks to the local cloud there
// instead of the origin it was built with (a test's cloud on a free port).
#pragma once

#include <string>
#include <string_view>

#include "webshell/config.h"

namespace zuvo::shell {

inline constexpr const char* kLocalCloudVariable = "ZUVO_LOCAL_CLOUD_ORIGIN";

// Points the page, its connect-src and the opener's passkey page at `origin`, a
// plain http:// loopback origin. Answers an empty text when applied, else the sentence for standard
// error (the configuration is then unchanged).
std::string use_local_cloud_origin(webshell::AppConfig& config, std::string_view origin);

}  // namespace zuvo::shell
