#pragma once
// The progress document of one order, from what its segments counted.
#include <cstdint>
#include <functional>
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
};

// The weighed roll a machine of the order counts with: its own when it has
// one, else the order's.
Calibration machine_calibration(const nlohmann::json &order,
                                const std::string &node);

// The progress document's typed fields, as the store holds them: it is
// written for every order every minute, and a plain form converted would
// cost more than the counting. `day_of`: the factory day of an instant.
// `previous`: the progress document before this pass, plain (keeps the time
// the target was first reached).
nlohmann::json
progress_document(const nlohmann::json &order,
                  const std::vector<const SegmentFigures *> &segments,
                  const nlohmann::json &previous, std::int64_t as_of_ms,
                  const std::function<std::int64_t(std::int64_t)> &day_of);

} // namespace lc::orders
