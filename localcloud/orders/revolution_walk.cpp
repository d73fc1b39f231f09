/*
 * Turns a counter reading into the revolutions made since the reading before it; the first one
 * only sets the baseline.
 */
#include "orders/revolution_walk.hpp"

#include <algorithm>

namespace lc::orders {

WalkStep RevolutionWalk::add(std::int64_t reading,
                             std::optional<std::int64_t> at_doff) {
  WalkStep step;
  reading = std::max<std::int64_t>(reading, 0);
  if (!last_) {
    last_ = reading;
    return step;
  }
  // From 1,150 to 30 counts 30 when no doff reading is given, and 50 + 30 = 80 with at_doff at
  // 1,200.
  if (source_ == CounterSource::Roll) {
    if (at_doff)
      step.revolutions = std::max<std::int64_t>(*at_doff - *last_, 0) + reading;
    else
      step.revolutions = reading >= *last_ ? reading - *last_ : reading;
  } else if (reading >= *last_) {
    step.revolutions = reading - *last_;
  } else {
    step.replaced = true;
  }
  last_ = reading;
  return step;
}

} // namespace lc::orders
