#pragma once
// Seeded random numbers that give the same sequence on every platform and
// compiler (the standard distributions do not promise that).
#include <cstdint>
#include <string_view>

namespace lc::factory {

constexpr std::uint64_t splitmix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

constexpr std::uint64_t hash_text(std::string_view s, std::uint64_t seed = 0) {
  std::uint64_t h = 1469598103934665603ULL ^ seed;
  for (unsigned char c : s)
    h = (h ^ c) * 1099511628211ULL;
  return splitmix64(h);
}

// Uniform value in [0, 1) from a 64-bit hash.
constexpr double unit_from_hash(std::uint64_t h) {
  return static_cast<double>(h >> 11) * 0x1.0p-53;
}

class Rng {
public:
  explicit Rng(std::uint64_t seed = 1) : state_(seed) {}
  std::uint64_t next() {
    return splitmix64(state_++ * 0x632be59bd9b4e019ULL + 0x2545f4914f6cdd1dULL);
  }
  double unit() { return unit_from_hash(next()); }
  double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
  // Whole number in [lo, hi].
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(
                    next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool chance(double p) { return unit() < p; }

private:
  std::uint64_t state_;
};

} // namespace lc::factory
