#pragma once
// Revolutions counted from successive readings of one panel's counter. The
// total counter only grows, so a drop is a restarted or replaced panel: the
// walk starts again from the new reading and counts nothing across it (a
// restarted panel comes back at a small arbitrary count, which would
// otherwise be counted as made). Display panels count from the roll counter,
// which drops at every doff: what it shows after a doff was made since.
#include <cstdint>
#include <optional>

namespace lc::orders {

enum class CounterSource { Total, Roll };

struct WalkStep {
  std::int64_t revolutions = 0;
  bool replaced = false; // the total counter dropped
};

class RevolutionWalk {
public:
  // `last`: the reading the walk stopped at before (none: the next reading
  // is the baseline).
  explicit RevolutionWalk(CounterSource source,
                          std::optional<std::int64_t> last = std::nullopt)
      : source_(source), last_(last) {}

  // A reading; `at_doff` is the roll counter at a doff since the last reading
  // (roll counters only), so the end of the finished roll is counted too.
  WalkStep add(std::int64_t reading,
               std::optional<std::int64_t> at_doff = std::nullopt);

  std::optional<std::int64_t> last() const { return last_; }

private:
  CounterSource source_;
  std::optional<std::int64_t> last_;
};

} // namespace lc::orders
