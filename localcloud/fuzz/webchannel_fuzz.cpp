// Any bytes as a WebChannel forward post and its form fields.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "docstore/webchannel.hpp"

namespace webchannel = lc::docstore::webchannel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string_view body(reinterpret_cast<const char *>(data), size);
  (void)webchannel::parseForm(body);
  (void)webchannel::percentDecode(body);
  try {
    auto batch = webchannel::parseForward(body);
    webchannel::Outbox outbox;
    for (const auto &m :
         outbox.acceptClient(batch.offset, std::move(batch.messages)))
      outbox.push(m);
    (void)outbox.batchAfter(0);
  } catch (const std::invalid_argument &) {
  }
  return 0;
}
