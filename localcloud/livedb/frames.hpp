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
inline constexpr std::size_t kMaxFragments = 2048; // 32 MiB of text at most

// Outgoing: the frames to send for one message.
std::vector<std::string> split_message(std::string message);

class FrameAssembler {
public:
  // Feeds one received frame; answers a complete message when one is ready. A
  // count frame that is out of range or a keep-alive answers nothing.
  std::optional<std::string> feed(std::string_view frame);
  bool waiting() const { return remaining_ > 0; }

private:
  std::size_t remaining_ = 0;
  std::string buffer_;
};

} // namespace lc::livedb
