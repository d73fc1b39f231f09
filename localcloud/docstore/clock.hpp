#pragma once
// One forward-only clock for commit, update and read times: microseconds of the
// wall clock, moved on by one whenever the wall clock has not advanced.
#include <atomic>
#include <functional>

#include "docstore/values.hpp"

namespace lc::docstore {

class ForwardClock {
public:
  // `wall` answers the current time in microseconds (the server's skewed
  // clock).
  explicit ForwardClock(std::function<Micros()> wall = {});
  // A time strictly after every earlier answer.
  Micros next();
  // A time at or after every earlier answer.
  Micros now();

private:
  std::function<Micros()> wall_;
  std::atomic<Micros> last_{0};
};

} // namespace lc::docstore
