#pragma once
// The progress document of one order, from what its segments counted.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orders/order_roll.hpp"

namespace lc::orders {

// A minute in which a segment counted something.
struct PaceMinute {
  std::int64_t ts = 0;
  std::int64_t rev = 0;
  double grams = 0;
};

// The minutes a pace is measured over.
inline constexpr std::size_t kPaceMinutes = 60;

// The counted minutes as one text ("ts rev grams;" each), so the segment
// document written every minute stays small; unreadable parts are skipped.
std::string encode_pace(const std::vector<PaceMinute> &minutes);
std::vector<PaceMinute> decode_pace(const std::string &text);

// What one segment has counted so far.
struct SegmentFigures {
  std::string slave_uid;
  std::string phase; // "waiting", "active" or "closed"
  bool roll_counter = false;
  double produced_g = 0;
  std::int64_t rolls_complete = 0;
  std::int64_t rolls_incomplete = 0;
  std::int64_t last_rev_ms = 0;
  std::int64_t opened_ms = 0;
  std::vector<PaceMinute> pace; // newest last, at most kPaceMinutes
  // How often a minute was added to `pace`, and how often its newest minute
  // was counted again: a PaceWindow merges only what is new since.
  std::uint64_t pace_added = 0;
  std::uint64_t pace_recounted = 0;

  // What was counted at `ts` (not before the newest minute of `pace`).
  void add_pace(std::int64_t ts, std::int64_t rev, double grams);
};

// An order's pace in grams and revolutions a minute over its last
// kPaceMinutes counted minutes: the minutes of all its counting machines,
// merged; none until there are that many.
struct Pace {
  bool observed = false;
  double rev_per_min = 0;
  double grams_per_min = 0;
};

// The merged minutes of an order, carried from one pass to the next: a pass
// merges only the minutes its machines counted since the last one, where
// merging every machine's hour again would cost more than the rest of the
// progress. Any other change (a machine that starts or stops counting, a
// minute counted again) merges them all again. The answer is the same either
// way. Only valid while the figures it was given stay where they are.
class PaceWindow {
public:
  Pace update(const std::vector<const SegmentFigures *> &segments);

private:
  struct Source {
    const SegmentFigures *segment;
    std::uint64_t added;
    std::uint64_t recounted;
  };
  // Where each source's minutes not merged yet begin; none: merge them all.
  bool find_new(std::vector<std::size_t> &from) const;
  void merge(std::vector<std::size_t> at);

  std::vector<Source> sources_, previous_;
  std::vector<PaceMinute> minutes_; // newest last, at most kPaceMinutes
};

// What the progress of an order reads of the order document, taken once when
// the order is read: the progress is worked out every minute.
struct OrderFacts {
  struct Machine {
    Calibration calibration; // the machine's own weighed roll, else the order's
    double planned_rpm = 0;  // none: 0
  };
  std::int64_t target_g = 0;
  std::int64_t sample_g = 0;
  std::int64_t sample_rev = 0;
  nlohmann::json due_date;   // plain
  nlohmann::json updated_ms; // plain: the order's version
  std::map<std::string, Machine, std::less<>> machines; // by node
  // A machine the order does not name counts with the order's weighed roll.
  const Machine &machine(const std::string &node) const;
  Machine unnamed;
};
OrderFacts order_facts(const nlohmann::json &order);

// The progress document as the store holds it, with the two figures the next
// pass carries on.
struct ProgressDocument {
  // The typed field map as stored text: it is written for every order every
  // minute and seldom read, and a value tree built and freed would cost more
  // than the counting.
  std::string text;
  nlohmann::json target_reached_ms; // plain
  nlohmann::json order_updated_ms;  // plain: the order's version counted
};

// `day_of`: the factory day of an instant. `previous`: the progress document
// before this pass, plain (keeps the time the target was first reached).
// `pace`: the order's own, carried between its passes.
ProgressDocument
progress_document(const OrderFacts &order,
                  const std::vector<const SegmentFigures *> &segments,
                  const nlohmann::json &previous, std::int64_t as_of_ms,
                  const std::function<std::int64_t(std::int64_t)> &day_of,
                  PaceWindow &pace);

} // namespace lc::orders
