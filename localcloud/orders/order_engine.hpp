#pragma once
// Counts the factory's orders from the simulated machines: every segment of
// an order (one machine's stretch of counting for it) walks its machine's
// minute readings and doffs from where it stopped, so a pass after a restart
// catches up on what was missed and counts nothing twice. Where each segment
// stopped is kept in its own document, written in the same batch as the
// rolls, activity lines and progress documents the pass produces.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "sim/factory_spec.hpp"
#include "sim/history_db.hpp"
#include "sim/time_zone.hpp"

namespace lc::store {
class Store;
}

namespace lc::orders {

class OrderEngine {
public:
  OrderEngine(store::Store &store, const sim::HistoryDb &history,
              const sim::FactorySpec &factory);

  // Counts every order up to the simulated time `now_ms` (minute readings at
  // or before it). Cheap to call often: a pass runs once per simulated minute.
  void advance(std::int64_t now_ms);

private:
  store::Store &store_;
  const sim::HistoryDb &history_;
  std::string factory_id_;
  sim::TimeZone zone_;
  std::unordered_map<std::string, bool> roll_counted_; // node -> DSP-C panel
  std::int64_t last_minute_ = -1;
};

} // namespace lc::orders
