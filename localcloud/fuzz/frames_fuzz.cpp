// Any bytes as a stream of realtime frames: the input is cut into frames at
// each 0xff byte and fed to one assembler.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "livedb/frames.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  std::string_view rest(reinterpret_cast<const char *>(data), size);
  lc::livedb::FrameAssembler assembler;
  while (!rest.empty()) {
    const auto cut = rest.find('\xff');
    (void)assembler.feed(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view()
                                         : rest.substr(cut + 1);
  }
  for (const auto &frame : lc::livedb::split_message(
           std::string(reinterpret_cast<const char *>(data), size)))
    (void)frame;
  return 0;
}
