/*
 * Hands out microsecond times that never step back; threads share one last value through
 * compare-and-swap.
 */
#include "docstore/clock.hpp"

#include <chrono>

namespace lc::docstore {

ForwardClock::ForwardClock(std::function<Micros()> wall)
    : wall_(std::move(wall)) {
  if (!wall_) {
    wall_ = [] {
      using namespace std::chrono;
      return duration_cast<microseconds>(system_clock::now().time_since_epoch())
          .count();
    };
  }
}

Micros ForwardClock::next() {
  Micros wall = wall_();
  Micros prev = last_.load();
  Micros want;
  // With last 100 and wall 90 the answer is 101. A failed swap reloads prev, so want is worked out
  // afresh.
  do {
    want = wall > prev ? wall : prev + 1;
  } while (!last_.compare_exchange_weak(prev, want));
  return want;
}

Micros ForwardClock::now() {
  Micros wall = wall_();
  Micros prev = last_.load();
  while (wall > prev && !last_.compare_exchange_weak(prev, wall)) {
  }
  return wall > prev ? wall : prev;
}

} // namespace lc::docstore
