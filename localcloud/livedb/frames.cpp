/*
 * Cuts long outgoing messages into a count frame and slices, and joins received slices again. The
 * assembler keeps its state between calls, so frames must be fed in the order they arrived.
 */
#include "livedb/frames.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace lc::livedb {

std::vector<std::string> split_message(std::string message) {
  if (message.size() <= kMaxFrameChars)
    return {std::move(message)};
  std::vector<std::string> frames;
  // Rounds up: 16,385 characters need two slices, the second with one character.
  const std::size_t count =
      (message.size() + kMaxFrameChars - 1) / kMaxFrameChars;
  frames.push_back(std::to_string(count));
  for (std::size_t i = 0; i < count; ++i)
    frames.push_back(message.substr(i * kMaxFrameChars, kMaxFrameChars));
  return frames;
}

std::optional<std::string> FrameAssembler::feed(std::string_view frame) {
  if (too_big_)
    return std::nullopt;
  // The inner minimum keeps the unsigned subtraction from wrapping around.
  if (frame.size() >
      kMaxMessageChars - std::min(buffer_.size(), kMaxMessageChars)) {
    too_big_ = true;
    remaining_ = 0;
    buffer_ = {};
    return std::nullopt;
  }
  if (remaining_ > 0) {
    buffer_.append(frame);
    if (--remaining_ == 0)
      return std::exchange(buffer_, {});
    return std::nullopt;
  }
  if (frame.size() <= 6) {
    std::size_t count = 0;
    auto [p, ec] =
        std::from_chars(frame.data(), frame.data() + frame.size(), count);
    // Just a frame that is a number to its last character is a count; other short frames are
    // messages.
    if (ec == std::errc{} && p == frame.data() + frame.size()) {
      if (count > 0 && count <= kMaxFragments) {
        remaining_ = count;
        buffer_.clear();
      }
      return std::nullopt; // a keep-alive ("0") or a count
    }
  }
  return std::string(frame);
}

} // namespace lc::livedb
