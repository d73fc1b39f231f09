#pragma once
// What the maintenance function and the reminder firing share: where the
// records live, a machine's live total counter, and the watcher that turns an
// armed reminder due once its machine's counter reaches the target.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/bus.hpp"
#include "server/services.hpp"

namespace lc::store {
struct DocumentChange;
}

namespace lc::functions {

std::string maintenance_alerts_path(const std::string &factory_id);

// The total counter of one machine in its gateway record, when it holds one.
std::optional<std::int64_t> live_total_counter(const nlohmann::json &record,
                                               const std::string &node_id);

// The armed reminders by gateway, kept from the store's commits, so that a
// gateway's upload looks at its own machines' reminders only. Safe to use from
// several threads.
class ArmedReminders {
public:
  struct Reminder {
    std::string node;
    std::int64_t target = 0;
  };
  // Takes a commit's change; anything but a reminder is passed over.
  void apply(const store::DocumentChange &change);
  // The reminders read from the store while commits went on: a reminder a
  // commit changed meanwhile keeps what the commit said.
  void begin_loading();
  void load(const std::string &path, const nlohmann::json &reminder);
  void end_loading();
  bool any(const std::string &gateway) const;
  // The paths of the gateway's reminders that `picks` picks.
  std::vector<std::string>
  reached(const std::string &gateway,
          const std::function<bool(const Reminder &)> &picks) const;

private:
  void put(const std::string &path, const nlohmann::json *reminder);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::map<std::string, Reminder>> by_gateway_;
  std::unordered_map<std::string, std::string> gateway_of_; // by path
  bool loading_ = false;
  std::set<std::string> committed_while_loading_;
};

// Watches every gateway record the ingest cycle writes and fires the armed
// reminders of its machines whose total counter reached `target_total`: the
// reminder turns "due" with `due_at`, and one with `push_enabled` leaves a
// phone-push entry in the local mailbox.
// With `seed_demo`, the first record of the factory's first gateway also
// gives the factory its demo reminders, part and service log, once.
class MaintenanceFiring : public server::ModuleInstance {
public:
  // Runs one firing later. A commit callback must not touch the store itself:
  // its thread holds the publish lock while a writer on another thread holds
  // the store lock and waits for that publish lock.
  using Dispatch = std::function<void(std::function<void()>)>;

  // Without a dispatch, firings run one at a time on the server's io.
  explicit MaintenanceFiring(server::Services &services, bool seed_demo = false,
                             Dispatch dispatch = {});

private:
  // `fields`: the gateway record's typed fields.
  void fire(const std::string &gateway, const nlohmann::json &fields);

  server::Services &services_;
  std::atomic<bool> seed_demo_;
  Dispatch dispatch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  ArmedReminders armed_;
  Subscription watch_;
};

// The demo's maintenance records, placed around the machines' totals in the
// first gateway's record and written once; answers false for another
// gateway's record.
bool seed_demo_maintenance(server::Services &services,
                           const std::string &gateway,
                           const nlohmann::json &record);

} // namespace lc::functions
