#pragma once
// Factory time zones read from the system's compiled zone files (the standard
// library of this compiler has no zone database yet).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc::sim {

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
  std::string name_;
  std::vector<std::int64_t> transitions_; // ms, ascending
  std::vector<std::int64_t> offsets_; // offset in force from each transition on
  std::int64_t initial_offset_ = 0;
};

// Whether a text may name a zone file: letters, digits, "_", "-", "+" and
// single slashes.
bool is_zone_name_shape(std::string_view name);

} // namespace lc::sim
