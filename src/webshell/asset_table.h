// The embedded front end: a perfect-hash table (CHD) from a file's path
// ("/index.html", "/assets/...") to its Brotli-compressed bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuvo::webshell {

struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

struct AssetTable {
  std::uint64_t hash_key = 0;
  std::span<const Displacement> displacements;
  std::span<const AssetEntry> entries;  // in hash order
};

// The script hashes every HTML page's policy receives, and each page's own.
struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

struct AssetBundle {
  AssetTable files;
  std::vector<std::string> global_script_hashes;
  std::span<const PageHashes> page_hashes;
};

struct SlotHashes {
  std::uint32_t g, f1, f2;
};

SlotHashes slot_hashes(std::uint64_t hash_key, std::string_view key);
std::uint32_t slot_index(const SlotHashes& h, const Displacement& d, std::size_t entries);

// The entry stored under exactly `key`, if any: one hash and one comparison.
const AssetEntry* find_asset(const AssetTable& table, std::string_view key);

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace zuvo::webshell
