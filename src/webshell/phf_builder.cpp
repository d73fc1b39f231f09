/*
 * Arranges distinct keys in a table with exactly one slot per key, by hash and displace. Keys are
 * hashed into small buckets, and each bucket gets a displacement pair that sends its members to
 * free slots. When some bucket cannot be placed, the whole attempt is dropped and repeated under
 * the next hash key of the seed sequence.
 */
#include "phf_builder.h"

#include <algorithm>
#include <stdexcept>

namespace zuvo::webshell {
namespace {

constexpr std::size_t kKeysPerBucket = 5;

std::uint64_t next_seed(std::uint64_t& state) {  // splitmix64
  state += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

bool try_build(const std::vector<std::string>& keys, std::uint64_t hash_key, PerfectHash& out) {
  const std::size_t n = keys.size();
  // Rounds up: 5 keys give 1 bucket and 6 give (6 + 4) / 5 = 2. The caller has ruled out n = 0,
  // which would make the modulo below divide by zero.
  const std::size_t buckets_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;
  std::vector<SlotHashes> hashes;
  hashes.reserve(n);
  for (const auto& k : keys) hashes.push_back(slot_hashes(hash_key, k));

  std::vector<std::vector<std::size_t>> buckets(buckets_count);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % buckets_count].push_back(i);
  std::vector<std::size_t> by_size(buckets_count);
  for (std::size_t i = 0; i < buckets_count; ++i) by_size[i] = i;
  // The fullest buckets are the hardest to place, so they go while most slots are free.
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  constexpr std::size_t kFree = SIZE_MAX;
  std::vector<std::size_t> slots(n, kFree);
  std::vector<Displacement> displacements(buckets_count, Displacement{0, 0});
  std::vector<std::uint32_t> trial;
  for (std::size_t b : by_size) {
    const auto& members = buckets[b];
    if (members.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        trial.clear();
        bool fits = true;
        for (std::size_t key : members) {
          const std::uint32_t slot = slot_index(hashes[key], Displacement{d1, d2}, n);
          // Members of the same bucket can collide too, and slots does not show them until the
          // whole bucket fits.
          if (slots[slot] != kFree || std::find(trial.begin(), trial.end(), slot) != trial.end()) {
            fits = false;
            break;
          }
          trial.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t i = 0; i < members.size(); ++i) slots[trial[i]] = members[i];
        displacements[b] = Displacement{d1, d2};
        placed = true;
      }
    }
    // out is still untouched here, so the caller can pass the same result again.
    if (!placed) return false;
  }
  out.hash_key = hash_key;
  out.displacements = std::move(displacements);
  out.order = std::move(slots);
  return true;
}

}  // namespace

PerfectHash build_perfect_hash(const std::vector<std::string>& keys, std::uint64_t seed) {
  PerfectHash result;
  if (keys.empty()) return result;
  std::uint64_t state = seed;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (try_build(keys, next_seed(state), result)) return result;
  }
  // Equal keys hash alike and want the same slot under every pair, so they use up all the
  // attempts.
  throw std::runtime_error("no perfect hash found for the asset keys (are two keys equal?)");
}

}  // namespace zuvo::webshell
