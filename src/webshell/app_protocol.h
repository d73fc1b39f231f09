// The app protocol: answers the window's requests from the embedded assets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_table.h"
#include "content_policy.h"

namespace zuvo::webshell {

struct AssetResponse {
  bool found = false;
  std::string served_key;  // the table key that answered
  std::string content_type;
  std::vector<std::uint8_t> body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class AppProtocol {
 public:
  // `policy` is the rendered base policy; HTML responses get it with the
  // bundle's global script hashes and the page's own hashes added.
  AppProtocol(const AssetBundle& bundle, std::vector<PolicyDirective> policy);

  // `raw_path` as it appears in the address, still percent-encoded.
  AssetResponse serve(std::string_view raw_path) const;

 private:
  std::string policy_for(std::string_view page) const;

  const AssetBundle& bundle_;
  std::vector<PolicyDirective> policy_;
};

std::string percent_decode(std::string_view s);
std::string content_type_for(std::string_view key, std::span<const std::uint8_t> body);

}  // namespace zuvo::webshell
