// Builds the displacement pairs of the asset table at build time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asset_table.h"

namespace zuvo::webshell {

struct PerfectHash {
  std::uint64_t hash_key = 0;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> order;  // order[slot] = index of the key stored in that slot
};

// Keys must be distinct. Tries hash keys from `seed` on until every bucket fits.
PerfectHash build_perfect_hash(const std::vector<std::string>& keys, std::uint64_t seed = 0x5a75766f41707073ULL);

}  // namespace zuvo::webshell
