#pragma once
// WebChannel (BrowserChannel version 8) as the client library speaks it:
// form-encoded forward posts, length-prefixed chunks, and a per-session outbox
// of numbered arrays that stays until the client acknowledges it.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lc::docstore::webchannel {

using json = nlohmann::json;

// "<length>\n<payload>"; the payload must be ASCII (see dumpAscii) so that
// bytes equal the UTF-16 code units the client counts.
std::string frame(std::string_view payload);

// key=value&... with %XX and '+' decoded. Later duplicates win.
std::map<std::string, std::string> parseForm(std::string_view text);
std::string percentDecode(std::string_view text);

struct ForwardBatch {
  std::int64_t offset = 0;
  std::vector<json> messages; // req0___data__, req1___data__, ...
  std::map<std::string, std::string>
      headers; // the handshake's "headers" field, names lower-cased
};
// Throws std::invalid_argument for a body that is not a forward post.
ForwardBatch parseForward(std::string_view body);

// ["c", sid, "", 8, 14, keepAliveHintMs] as array 0.
std::string handshakePayload(std::string_view sid, int keepAliveHintMs);
// [backChannelPresent, lastArrayId, 0]
std::string forwardReplyPayload(bool backChannelPresent,
                                std::int64_t lastArrayId);

class Outbox {
public:
  // Queues one server message; answers its array id.
  std::int64_t push(const json &message);
  std::int64_t pushNoop();
  // Forgets every array the client has acknowledged.
  void acknowledge(std::int64_t ackedId);
  // "[[id,[msg]],...]" of the arrays after `afterId`; empty when there are
  // none.
  std::string batchAfter(std::int64_t afterId) const;
  std::int64_t lastId() const { return nextId_ - 1; }
  // What the arrays not yet acknowledged take.
  std::size_t bytes() const { return bytes_; }

  // Client messages arrive with absolute indexes; answers those not seen
  // before.
  std::vector<json> acceptClient(std::int64_t offset,
                                 std::vector<json> messages);

private:
  std::int64_t nextId_ = 1;
  std::deque<std::pair<std::int64_t, std::string>> pending_;
  std::size_t bytes_ = 0;
  std::int64_t lastClientIndex_ = -1;
};

} // namespace lc::docstore::webchannel
