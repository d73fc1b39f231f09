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
std::map<std::string, std::string> parse_form(std::string_view text);

struct ForwardBatch {
  std::int64_t offset = 0;
  std::vector<json> messages; // req0___data__, req1___data__, ...
  std::map<std::string, std::string>
      headers; // the handshake's "headers" field, names lower-cased
};
// Throws std::invalid_argument for a body that is not a forward post.
ForwardBatch parse_forward(std::string_view body);

// ["c", sid, "", 8, 14, keepAliveHintMs] as array 0.
std::string handshake_payload(std::string_view sid, int keep_alive_hint_ms);
// [backChannelPresent, lastArrayId, 0]
std::string forward_reply_payload(bool back_channel_present,
                                  std::int64_t last_array_id);

class Outbox {
public:
  // Queues one server message; answers its array id.
  std::int64_t push(const json &message);
  std::int64_t push_noop();
  // Forgets every array the client has acknowledged; answers the bytes they
  // took.
  std::size_t acknowledge(std::int64_t acked_id);
  // "[[id,[msg]],...]" of the arrays after `after_id`; empty when there are
  // none.
  std::string batch_after(std::int64_t after_id) const;
  std::int64_t last_id() const { return next_id_ - 1; }
  // What the arrays not yet acknowledged take.
  std::size_t bytes() const { return bytes_; }

  // Client messages arrive with absolute indexes; answers those not seen
  // before.
  std::vector<json> accept_client(std::int64_t offset,
                                  std::vector<json> messages);

private:
  std::int64_t next_id_ = 1;
  std::deque<std::pair<std::int64_t, std::string>> pending_;
  std::size_t bytes_ = 0;
  std::int64_t last_client_index_ = -1;
};

} // namespace lc::docstore::webchannel
