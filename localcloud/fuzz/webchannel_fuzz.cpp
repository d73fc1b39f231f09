// Any bytes as a WebChannel forward post and its form fields.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "common/percent_decode.hpp"
#include "docstore/webchannel.hpp"

namespace webchannel = lc::docstore::webchannel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string_view body(reinterpret_cast<const char *>(data), size);
  (void)webchannel::parse_form(body);
  (void)lc::percent_decode(body, true);
  // Only std::invalid_argument counts as a proper refusal of bad input; another exception type
  // escapes and ends the run as a finding.
  try {
    // What parses goes on through an Outbox: accepted messages are pushed and then read back from
    // 0.
    auto batch = webchannel::parse_forward(body);
    webchannel::Outbox outbox;
    for (const auto &m :
         outbox.accept_client(batch.offset, std::move(batch.messages)))
      outbox.push(m);
    (void)outbox.batch_after(0);
  } catch (const std::invalid_argument &) {
  }
  return 0;
}
