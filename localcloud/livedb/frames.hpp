#pragma once
// The realtime protocol's text framing: a message longer than 16,384 characters
// travels as a frame holding the fragment count followed by that many slices of
// the JSON text. A short numeric frame of "0" is the client's keep-alive and
// carries nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc::livedb {

inline constexpr std::size_t kMaxFrameChars = 16384;
inline constexpr std::size_t kMaxFragments = 2048;
// A client may announce fragments of any size; what they add up to is bounded.
inline constexpr std::size_t kMaxMessageChars = 16u * 1024u * 1024u;

// Outgoing: the frames to send for one message.
std::vector<std::string> split_message(std::string message);

class FrameAssembler {
public:
  // Feeds one received frame; answers a complete message when one is ready. A
  // count frame that is out of range or a keep-alive answers nothing, and so
  // does every frame once the message grew past kMaxMessageChars.
  std::optional<std::string> feed(std::string_view frame);
  bool waiting() const { return remaining_ > 0; }
  // The connection should close: a message grew past kMaxMessageChars.
  bool too_big() const { return too_big_; }

private:
  std::size_t remaining_ = 0;
  bool too_big_ = false;
  std::string buffer_;
};

} // namespace lc::livedb
