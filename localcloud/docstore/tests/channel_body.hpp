#pragma once
// The form body a client posts on a document-store channel, for tests and
// benchmarks.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lc::docstore::testkit {

inline std::string percent_encode(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// The auth header (when a token is given), the message count and offset, then
// the messages.
inline std::string channel_body(std::int64_t ofs,
                                const std::vector<nlohmann::json> &messages,
                                const std::string &token = "") {
  std::string b;
  if (!token.empty())
    b += "headers=" + percent_encode("Authorization:Bearer " + token + "\r\n") +
         "&";
  b += "count=" + std::to_string(messages.size()) +
       "&ofs=" + std::to_string(ofs);
  for (std::size_t i = 0; i < messages.size(); ++i)
    b += "&req" + std::to_string(i) +
         "___data__=" + percent_encode(messages[i].dump());
  return b;
}

} // namespace lc::docstore::testkit
