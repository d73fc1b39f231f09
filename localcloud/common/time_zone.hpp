#pragma once
// Factory time zones from the system's zone files, read by cctz, which also
// follows the rule a zone file ends with past its last listed change.
#include <cctz/time_zone.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lc {

// The demo factory's zone, and the zone of a factory that names none.
constexpr const char *kDemoZone = "Asia/Kolkata";

class TimeZone {
public:
  // Loads "Area/Location" or "UTC"; none for an unknown or malformed name.
  static std::optional<TimeZone> load(std::string_view name);
  static TimeZone utc();

  const std::string &name() const { return name_; }
  std::int64_t offset_ms_at(std::int64_t utc_ms) const;
  std::int64_t local_ms(std::int64_t utc_ms) const {
    return utc_ms + offset_ms_at(utc_ms);
  }
  // The instant of a wall time: the earlier one when it occurs twice, the first
  // instant after the jump when it does not exist.
  std::int64_t utc_from_local(std::int64_t local_ms) const;

private:
  TimeZone(std::string name, cctz::time_zone zone)
      : name_(std::move(name)), zone_(zone) {}

  std::string name_;
  cctz::time_zone zone_;
};

// Whether a text may name a zone file: letters, digits, "_", "-", "+" and
// single slashes.
bool is_zone_name_shape(std::string_view name);

} // namespace lc
