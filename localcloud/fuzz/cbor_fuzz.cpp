// Any bytes as what an authenticator sends: a CBOR value, then authenticator
// data. Neither may read past the input, crash or recurse without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "webauthn/cbor.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  if (const auto read = lc::webauthn::read_cbor_prefix(input)) {
    if (read->used > size)
      std::abort();
    const auto whole = lc::webauthn::read_cbor(input.substr(0, read->used));
    if (!whole)
      std::abort();
  }
  return 0;
}
