#pragma once
// Counts the factory's orders from the simulated machines: every segment of
// an order (one machine's stretch of counting for it) walks its machine's
// minute readings and doffs from where it stopped. The segments live in
// memory between passes and are read again only when their order changes;
// where each stopped is written to its segment document now and then, with
// the rolls and activity lines under ids of their own, so a pass after a
// restart walks on from the stored place, rewrites what it finds again and
// counts nothing twice.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/bus.hpp"
#include "common/time_zone.hpp"
#include "factory/factory_spec.hpp"
#include "history/history_db.hpp"
#include "orders/order_progress.hpp"
#include "orders/order_segment.hpp"

namespace lc::store {
class Store;
class DocumentBatch;
} // namespace lc::store

namespace lc::orders {

class OrderEngine {
public:
  OrderEngine(store::Store &store, const history::HistoryDb &history,
              const factory::FactorySpec &factory);

  // Counts every order up to the simulated time `now_ms` (minute readings at
  // or before it). Cheap to call often: a pass runs once per simulated minute.
  void advance(std::int64_t now_ms);

private:
  struct Order {
    nlohmann::json doc;
    OrderFacts facts;             // of `doc`
    std::int64_t doc_time_us = 0; // the version read
    std::vector<OrderSegment> segments;
    // Each segment document's typed fields but `engine`, as read: a save
    // writes them back with the segment's stored form, without reading them.
    std::unordered_map<std::string, nlohmann::json> segment_fields;
    nlohmann::json target_reached_ms;
    nlohmann::json counted_version; // the `updated_ms` last counted
    PaceWindow pace;                // of `segments` as they stand
    bool read_again = true;         // write its segments on its next pass
    std::size_t save_slot = 0;
  };

  void read_order(const std::string &path);
  bool due_for_a_pass(const Order &o) const;
  // Walks the order's segments and writes its progress; false when the order
  // changed since it was read (it is read again before the next pass).
  bool count_order(store::DocumentBatch &b, const std::string &path, Order &o,
                   std::int64_t minute);

  store::Store &store_;
  const history::HistoryDb &history_;
  std::string factory_id_;
  std::string orders_path_;
  TimeZone zone_;
  std::unordered_map<std::string, bool> roll_counted_; // node -> DSP-C panel
  std::int64_t last_minute_ = -1;
  bool started_ = false;
  std::map<std::string, Order> orders_; // by document path

  // Orders written since the last pass (by ordersCRUD), noted as they commit.
  std::mutex changed_mutex_;
  std::set<std::string> changed_;
  Subscription watch_;
};

} // namespace lc::orders
