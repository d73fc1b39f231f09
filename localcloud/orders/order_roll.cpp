/*
 * Weighs counted revolutions by a sample roll and builds from that the document kept for one
 * doffed roll.
 */
#include "orders/order_roll.hpp"

#include <cmath>

namespace lc::orders {

double Calibration::grams(std::int64_t revolutions) const {
  if (!valid() || revolutions <= 0)
    return 0;
  // Left unrounded: a sample of 24,500 g in 1,200 revolutions makes 600 revolutions 12,250 g.
  return static_cast<double>(revolutions) * static_cast<double>(sample_g) /
         static_cast<double>(sample_rev);
}

nlohmann::json roll_document(const DoffedRoll &roll) {
  nlohmann::json doc = {{"ts_ms", roll.ts_ms},
                        {"slave_uid", roll.slave_uid},
                        {"type", roll.pct >= 95 ? "completed" : "incomplete"},
                        {"rev", roll.rev}};
  const bool own_took_over =
      roll.split_rev && !roll.before.own && roll.after.own;
  double grams = 0;
  // A real split needs revolutions on both sides. At 0 or less the machine's own weighs the whole
  // roll, at roll.rev or more the order's does.
  if (own_took_over && *roll.split_rev > 0 && *roll.split_rev < roll.rev) {
    doc["split_rev"] = *roll.split_rev;
    doc["cal_source"] = "split";
    grams = roll.before.grams(*roll.split_rev) +
            roll.after.grams(roll.rev - *roll.split_rev);
  } else {
    const Calibration &c =
        own_took_over && *roll.split_rev <= 0 ? roll.after : roll.before;
    doc["cal_source"] = c.own ? "own" : "order";
    grams = c.grams(roll.rev);
  }
  doc["est_g"] = std::llround(grams);
  return doc;
}

} // namespace lc::orders
