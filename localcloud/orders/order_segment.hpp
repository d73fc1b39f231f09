#pragma once
// One segment of an order (one machine's stretch of counting for it) as the
// engine follows it: where it stopped in its machine's minutes and doffs,
// what it has counted, and the roll being made. It lives in the engine's
// memory between passes; its stored form is the segment document's `engine`
// field, and walking on from an older stored form gives the same figures.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "history/history_db.hpp"
#include "orders/order_progress.hpp"
#include "orders/order_roll.hpp"
#include "orders/revolution_walk.hpp"

namespace lc::docstore {
class TypedText;
}

namespace lc::orders {

// What walking a segment wrote: documents of its order, by their path under
// the order ("rolls/…", "events/…").
using OrderWrites = std::vector<std::pair<std::string, nlohmann::json>>;

class OrderSegment {
public:
  // `doc`: the segment document (with its `engine` field once counted);
  // `roll_counter`: the machine's panel counts from its roll counter.
  OrderSegment(std::string id, const nlohmann::json &doc, bool roll_counter,
               Calibration calibration);

  // The segment document changed (it was closed) or the order's weighed roll
  // did: what was counted stays.
  void refresh(const nlohmann::json &doc, Calibration calibration);

  // Counts the machine's minutes and doffs up to `now_ms`.
  void walk(const history::HistoryDb &history, std::int64_t now_ms,
            OrderWrites &out);

  bool finished() const { return phase_ == Phase::Closed; }
  // Walked since its stored form was last written.
  bool unsaved() const { return unsaved_; }
  void mark_saved() { unsaved_ = false; }
  const std::string &id() const { return id_; }
  // The `engine` field of the segment document, as the typed map value the
  // store keeps.
  void write_stored(docstore::TypedText &w) const;
  // Kept up to date as it counts, so a pass reads it without a copy.
  const SegmentFigures &figures();

private:
  enum class Phase { Waiting, Active, Closed };

  std::int64_t reading(const history::MinuteRow &m) const {
    return counted_.roll_counter ? m.result1 : m.total;
  }
  void start_roll();
  // The roll being made takes a change of the weighed roll: a correction of
  // the figure it is weighed by replaces it; the machine's own weighed roll
  // taking over from the order's splits the roll there.
  void follow_calibration();
  void minute(const history::MinuteRow &m, OrderWrites &out);
  void count(std::int64_t ts, std::int64_t revolutions);
  void doff(const history::EventRecord &r, OrderWrites &out);
  void event(std::int64_t ts, const char *kind, OrderWrites &out) const;

  std::string id_, gateway_;
  history::HistoryDb::PanelHandle panel_; // looked up at the first walk
  SegmentFigures counted_; // its figures, as the progress document reads them
  std::optional<std::int64_t> closed_ms_;
  Calibration calibration_; // the order stands still between its changes

  bool fresh_ = true; // nothing counted or stored yet
  bool unsaved_ = false;
  Phase phase_ = Phase::Waiting;
  std::int64_t pos_ms_ = 0;
  std::int64_t roll_ts_ = 0;
  std::int64_t roll_seq_ = std::numeric_limits<std::int64_t>::max();
  std::int64_t rev_ = 0;
  // The roll being made: its revolutions, the weighed roll it is weighed by,
  // and where the machine's own took over from the order's.
  std::int64_t roll_rev_ = 0;
  std::optional<Calibration> roll_cal_;
  std::optional<std::int64_t> split_rev_;
  Calibration split_cal_;
  RevolutionWalk walk_{CounterSource::Total};
};

} // namespace lc::orders
