/*
 * Turns a compiled zone file into a list of UTC transition instants and a parallel list of
 * offsets, both in milliseconds, and converts between UTC and wall time with them. load checks the
 * name, parses the file and fills both lists in step; offset_ms_at searches them, and
 * utc_from_local tests its guesses through offset_ms_at. Instants past the last transition keep
 * that transition's offset.
 */
#include "sim/time_zone.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "sim/civil_time.hpp"

namespace lc::sim {
namespace {

// Big-endian. A 4-byte value passes through int32_t so that its sign survives: FF FF B9 B0 gives
// -18000, not 4294949296.
std::int64_t read_big(const unsigned char *p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v = (v << 8) | p[i];
  if (bytes == 4)
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return static_cast<std::int64_t>(v);
}

} // namespace

bool is_zone_name_shape(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '/' ||
      name.back() == '/')
    return false;
  char prev = '/';
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                    c == '+' || c == '/';
    if (!ok || (c == '/' && prev == '/'))
      return false;
    prev = c;
  }
  return name.find("..") == std::string_view::npos;
}

TimeZone TimeZone::utc() {
  TimeZone z;
  z.name_ = "UTC";
  return z;
}

std::optional<TimeZone> TimeZone::load(std::string_view name) {
  if (name == "UTC")
    return utc();
  // Apart from UTC, a name needs a slash, so a bare name yields none even if such a file exists.
  if (!is_zone_name_shape(name) || name.find('/') == std::string_view::npos)
    return std::nullopt;
  std::ifstream in("/usr/share/zoneinfo/" + std::string(name),
                   std::ios::binary);
  if (!in)
    return std::nullopt;
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  auto header = [&](std::size_t at, std::int64_t counts[6]) {
    if (at + 44 > b.size() || b[at] != 'T' || b[at + 1] != 'Z' ||
        b[at + 2] != 'i' || b[at + 3] != 'f')
      return false;
    for (int i = 0; i < 6; ++i)
      counts[i] = read_big(&b[at + 20 + 4 * i], 4);
    return true;
  };
  std::int64_t c[6]; // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
  if (!header(0, c))
    return std::nullopt;
  std::size_t at = 44;
  int time_bytes = 4;
  if (b[4] >= '2') {
    // Skip the 32-bit block and read the 64-bit one that follows it.
    at += c[3] * 4 + c[3] + c[4] * 6 + c[5] + c[2] * 8 + c[1] + c[0];
    if (!header(at, c))
      return std::nullopt;
    at += 44;
    time_bytes = 8;
  }
  const std::size_t need = at + c[3] * time_bytes + c[3] + c[4] * 6;
  // Type 0 is read below even without transitions, hence at least one type.
  if (c[4] < 1 || need > b.size())
    return std::nullopt;
  const unsigned char *times = &b[at];
  const unsigned char *idx = times + c[3] * time_bytes;
  const unsigned char *types = idx + c[3];
  TimeZone z;
  z.name_ = std::string(name);
  auto offset_of_type = [&](std::size_t t) {
    return read_big(types + 6 * t, 4) * kSecondMs;
  };
  z.initial_offset_ = offset_of_type(0);
  for (std::int64_t i = 0; i < c[3]; ++i) {
    if (idx[i] >= c[4])
      return std::nullopt;
    z.transitions_.push_back(read_big(times + i * time_bytes, time_bytes) *
                             kSecondMs);
    z.offsets_.push_back(offset_of_type(idx[i]));
  }
  return z;
}

std::int64_t TimeZone::offset_ms_at(std::int64_t utc_ms) const {
  // A transition equal to utc_ms is already in force: with transitions 1000 and 2000, 1000 picks
  // offsets_[0] and 999 the initial offset.
  auto it = std::upper_bound(transitions_.begin(), transitions_.end(), utc_ms);
  if (it == transitions_.begin())
    return initial_offset_;
  return offsets_[static_cast<std::size_t>(it - transitions_.begin() - 1)];
}

std::int64_t TimeZone::utc_from_local(std::int64_t local) const {
  // Guesses with the offsets a day to either side, then keeps a guess that maps back to local. For
  // a jump from +1h to +2h at 01:00 UTC, local 02:30 gives 01:30 and 00:30; neither maps back, so
  // the search from 00:30 returns 01:00.
  const std::int64_t before = offset_ms_at(local - kDayMs);
  const std::int64_t after = offset_ms_at(local + kDayMs);
  const std::int64_t a = local - before, b = local - after;
  const bool a_ok = a + offset_ms_at(a) == local,
             b_ok = b + offset_ms_at(b) == local;
  if (a_ok && b_ok)
    return std::min(a, b);
  if (a_ok)
    return a;
  if (b_ok)
    return b;
  // A skipped wall time: the first instant after the jump.
  auto it = std::upper_bound(transitions_.begin(), transitions_.end(),
                             std::min(a, b));
  return it == transitions_.end() ? a : *it;
}

} // namespace lc::sim
