/*
 * Finds an embedded file with a single probe and unpacks it. The key's hash picks a displacement,
 * which picks the one slot the key could occupy. The hash split and the slot formula must match
 * those the table was built with, or stored files are no longer found.
 */
#include "asset_table.h"

#include <brotli/decode.h>

#include "siphash.h"

namespace zuvo::webshell {

SlotHashes slot_hashes(std::uint64_t hash_key, std::string_view key) {
  const Hash128 h = siphash13_128(0, hash_key, key);
  return {std::uint32_t(h.h1 >> 32), std::uint32_t(h.h1), std::uint32_t(h.h2)};
}

std::uint32_t slot_index(const SlotHashes& h, const Displacement& d, std::size_t entries) {
  // With d1 = 2, d2 = 3, f1 = 5 and f2 = 7 the sum is 20, which among 8 entries gives slot 4.
  const std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;  // wrapping 32-bit arithmetic
  return std::uint32_t(mixed % entries);
}

const AssetEntry* find_asset(const AssetTable& table, std::string_view key) {
  // Both sizes are divisors below, so an empty table has to stop here.
  if (table.entries.empty() || table.displacements.empty()) return nullptr;
  const SlotHashes h = slot_hashes(table.hash_key, key);
  const Displacement& d = table.displacements[h.g % table.displacements.size()];
  const AssetEntry& entry = table.entries[slot_index(h, d, table.entries.size())];
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[64 * 1024];
  const std::uint8_t* next_in = compressed.data();
  std::size_t avail_in = compressed.size();
  BrotliDecoderResult result;
  do {
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), buffer, next_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // Truncated input leaves the loop by asking for more input; that counts as failure and the
  // partial output is dropped.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace zuvo::webshell
