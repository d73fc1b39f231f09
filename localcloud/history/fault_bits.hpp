#pragma once
// The panel's fault word as the dashboard reads it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lc::history {

constexpr std::uint32_t kCounterBit = 1u << 3;
constexpr std::uint32_t kRollCompleteBit = 1u << 10;
constexpr std::uint32_t kPowerOnResetBit = 1u << 13;
constexpr std::uint32_t kWiringMask = 503;     // bits 0, 1, 2, 4, 5, 6, 7, 8
constexpr std::uint32_t kWiringCoreMask = 247; // bits 0, 1, 2, 4, 5, 6, 7
constexpr int kActiveFaultBits[] = {0, 1, 2, 4, 5, 6, 7, 8};

// The fault key of a bit ("" for bits without one); bit 8 is "fuse" on a CH
// panel and "middle_iro" on a DSP-C display.
std::string fault_key_for_bit(int bit, bool dspc);
// The lowest active fault bit whose key it is; none for other keys.
std::optional<int> fault_bit_for_key(const std::string &key, bool dspc);
bool is_wiring_pattern(std::uint32_t word, bool dspc);
// Bits that count as standing faults (none while the wiring pattern shows).
std::vector<int> active_fault_bits(std::uint32_t word, bool dspc);

} // namespace lc::history
