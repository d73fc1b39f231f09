#pragma once
// The roll document an order keeps for each doff of one of its machines.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace lc::orders {

// A weighed roll as counting uses it; `own` when it is the machine's own.
struct Calibration {
  std::int64_t sample_g = 0;
  std::int64_t sample_rev = 0;
  bool own = false;
  bool valid() const { return sample_g > 0 && sample_rev > 0; }
  double grams(std::int64_t revolutions) const;
};

struct DoffedRoll {
  std::int64_t ts_ms = 0;
  std::string slave_uid;
  double pct = 0;       // the roll's counter as a share of its set value
  std::int64_t rev = 0; // revolutions this order counted on the roll
  // The weighed roll the roll is weighed by: the order's or the machine's own,
  // each as last corrected.
  Calibration before;
  // When the machine's own weighed roll took over from the order's during the
  // roll: the revolutions counted before, and the machine's own.
  std::optional<std::int64_t> split_rev;
  Calibration after;
};

// {ts_ms, slave_uid, type, rev, cal_source, est_g, split_rev when split}:
// "completed" at 95 % of the set value or more, else "incomplete". Split only
// where the machine's own took over from the order's: the revolutions before
// weighed by the order's, the rest by the machine's own.
nlohmann::json roll_document(const DoffedRoll &roll);

} // namespace lc::orders
