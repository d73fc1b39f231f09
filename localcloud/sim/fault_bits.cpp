/*
 * Translates between the bits of a fault word and their text keys. The dspc flag moves
 * "middle_iro" between bits 8 and 12, so both directions need the same flag. The way back searches
 * through faultKeyForBit, which keeps the names in one place.
 */
#include "sim/fault_bits.hpp"

namespace lc::sim {

std::string faultKeyForBit(int bit, bool dspc) {
  switch (bit) {
  case 0:
    return "top_iro";
  case 1:
    return "btm_iro";
  case 2:
    return "needle";
  case 3:
    return "counter";
  case 4:
    return "gate";
  case 5:
    return "break";
  case 6:
    return "oil";
  case 7:
    return "inverter";
  case 8:
    return dspc ? "middle_iro" : "fuse";
  case 10:
    return "roll_complete";
  case 12:
    return dspc ? "" : "middle_iro";
  default:
    return "";
  }
}

std::optional<int> faultBitForKey(const std::string &key, bool dspc) {
  for (int b : kActiveFaultBits)
    if (faultKeyForBit(b, dspc) == key)
      return b;
  return std::nullopt;
}

bool isWiringPattern(std::uint32_t word, bool dspc) {
  return dspc && ((word & kWiringMask) == kWiringMask ||
                  (word & kWiringCoreMask) == kWiringCoreMask);
}

std::vector<int> activeFaultBits(std::uint32_t word, bool dspc) {
  std::vector<int> bits;
  // A wiring pattern counts as no fault at all, even though its bits are set.
  if (isWiringPattern(word, dspc))
    return bits;
  for (int b : kActiveFaultBits)
    if (word & (1u << b))
      bits.push_back(b);
  return bits;
}

} // namespace lc::sim
