// Any bytes as a client's JSON value: parsing, checking and canonical form,
// plain conversion and ordering must answer or refuse, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docstore/status.hpp"
#include "docstore/values.hpp"

using lc::docstore::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded())
    return 0;
  // Plain JSON as the simulator and the functions write it.
  const json typed = lc::docstore::to_typed(parsed);
  (void)lc::docstore::to_plain(typed);
  // Stored values of any shape still read and order.
  (void)lc::docstore::to_plain(parsed);
  try {
    const json canonical = lc::docstore::normalize_value(parsed);
    if (lc::docstore::compare_values(canonical, canonical) != 0 ||
        lc::docstore::compare_values(canonical, typed) !=
            -lc::docstore::compare_values(typed, canonical))
      __builtin_trap();
    (void)lc::docstore::dump_ascii(canonical);
  } catch (const lc::docstore::RpcError &) {
  }
  return 0;
}
