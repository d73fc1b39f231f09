/*
 * Translates between bits of the fault word and fault keys, with dspc choosing the panel's naming,
 * and lists the faults standing in a word. Lookups by key and the listing both walk
 * kActiveFaultBits, so "counter" and "roll_complete" have names but are never found or listed.
 */
#include "history/fault_bits.hpp"

namespace lc::history {

std::string fault_key_for_bit(int bit, bool dspc) {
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

std::optional<int> fault_bit_for_key(const std::string &key, bool dspc) {
  for (int b : kActiveFaultBits)
    if (fault_key_for_bit(b, dspc) == key)
      return b;
  return std::nullopt;
}

// 503 is 247 plus bit 8, so the seven core bits are enough, whatever bit 8 holds.
bool is_wiring_pattern(std::uint32_t word, bool dspc) {
  return dspc && ((word & kWiringMask) == kWiringMask ||
                  (word & kWiringCoreMask) == kWiringCoreMask);
}

std::vector<int> active_fault_bits(std::uint32_t word, bool dspc) {
  std::vector<int> bits;
  if (is_wiring_pattern(word, dspc))
    return bits;
  // Word 9 has bits 0 and 3 set and gives only 0.
  for (int b : kActiveFaultBits)
    if (word & (1u << b))
      bits.push_back(b);
  return bits;
}

} // namespace lc::history
