#include "common/time_zone.hpp"

#include <cctz/civil_time.h>

#include <filesystem>

#include "common/civil_time.hpp"

namespace lc {
namespace {

using Instant = cctz::time_point<cctz::seconds>;

std::int64_t ms_of(Instant t) {
  return static_cast<std::int64_t>(t.time_since_epoch().count()) * kSecondMs;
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

TimeZone TimeZone::utc() { return TimeZone("UTC", cctz::utc_time_zone()); }

std::optional<TimeZone> TimeZone::load(std::string_view name) {
  if (name == "UTC")
    return utc();
  if (!is_zone_name_shape(name) || name.find('/') == std::string_view::npos)
    return std::nullopt;
  // cctz keeps every name it is asked for, found or not, for the life of the
  // process: only names of zone files reach it, so names sent by clients
  // cannot grow that.
  std::error_code error;
  if (!std::filesystem::is_regular_file(
          "/usr/share/zoneinfo/" + std::string(name), error))
    return std::nullopt;
  cctz::time_zone zone;
  if (!cctz::load_time_zone(std::string(name), &zone))
    return std::nullopt;
  return TimeZone(std::string(name), zone);
}

std::int64_t TimeZone::offset_ms_at(std::int64_t utc_ms) const {
  const Instant at{cctz::seconds(floor_to(utc_ms, kSecondMs) / kSecondMs)};
  return static_cast<std::int64_t>(zone_.lookup(at).offset) * kSecondMs;
}

std::int64_t TimeZone::utc_from_local(std::int64_t local) const {
  const std::int64_t seconds = floor_to(local, kSecondMs) / kSecondMs;
  const std::int64_t fraction = local - seconds * kSecondMs;
  const auto found =
      zone_.lookup(cctz::civil_second(1970, 1, 1, 0, 0, 0) + seconds);
  // A skipped wall time: the first instant after the jump. A repeated one:
  // the earlier, still on the offset before the change.
  if (found.kind == cctz::time_zone::civil_lookup::SKIPPED)
    return ms_of(found.trans);
  return ms_of(found.pre) + fraction;
}

} // namespace lc
