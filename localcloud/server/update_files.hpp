#pragma once
// The desktop app's update feed and packages, served from one folder under
// /_local/updates/ so the app's self-update can be tried against this cloud.
// The feed (NAME.json) answers 204 while the folder holds none, and its
// "{{origin}}" stands for this cloud's own origin; a package answers HEAD with
// its length and one "bytes=" range with 206, as the app's size probe asks.
#include <filesystem>
#include <string>

#include "server/http_types.hpp"

namespace lc::server {

inline constexpr std::string_view kUpdatesPrefix = "/_local/updates/";

class UpdateFiles {
public:
  explicit UpdateFiles(std::filesystem::path folder);

  // The origin the feed's addresses name, once the server listens.
  void set_origin(std::string origin) { origin_ = std::move(origin); }

  // GET and HEAD of kUpdatesPrefix + a plain file name.
  Response answer(const Incoming &in) const;

private:
  std::filesystem::path folder_;
  std::string origin_;
};

} // namespace lc::server
