// SipHash-1-3 with a 128-bit result: the hash of the embedded-asset table.
#pragma once

#include <cstdint>
#include <string_view>

namespace zuvo::webshell {

struct Hash128 {
  std::uint64_t h1;
  std::uint64_t h2;
};

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data);

}  // namespace zuvo::webshell
