/*
 * Holds simulated gateway answers in memory, one queue per Services object, and writes them to the
 * store when they fall due. A GatewayRadioClock polls its queue on the server's io and rearms its
 * timer after each delivery.
 */
#include "functions/gateway_radio.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "docstore/values.hpp"
#include "store/store.hpp"

namespace lc::functions {
namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(200);

std::mutex g_radios_mutex;
std::map<const server::Services *, std::shared_ptr<GatewayRadios>> &
all_radios() {
  static std::map<const server::Services *, std::shared_ptr<GatewayRadios>> m;
  return m;
}

} // namespace

void GatewayRadios::schedule(std::int64_t due_ms, std::string path,
                             nlohmann::json answer) {
  std::lock_guard lock(mutex_);
  pending_.push_back({due_ms, std::move(path), std::move(answer)});
}

std::size_t GatewayRadios::deliver_due(store::Store &store,
                                       std::int64_t now_ms) {
  // Due answers are moved out under the lock and written after it is released, so schedule() never
  // waits for the store.
  std::vector<Pending> due;
  {
    std::lock_guard lock(mutex_);
    // Answers not yet due go to the front and stay; both groups keep the order in which they were
    // scheduled.
    auto split = std::stable_partition(
        pending_.begin(), pending_.end(),
        [&](const Pending &p) { return p.due_ms > now_ms; });
    due.assign(std::make_move_iterator(split),
               std::make_move_iterator(pending_.end()));
    pending_.erase(split, pending_.end());
  }
  if (due.empty())
    return 0;
  store.write_documents([&](store::DocumentBatch &b) {
    for (const auto &p : due)
      b.set(p.path, docstore::fields_from_plain(p.answer));
  });
  return due.size();
}

// The reference is good until forget_gateway_radios drops the entry for these services.
GatewayRadios &gateway_radios(const server::Services &services) {
  std::lock_guard lock(g_radios_mutex);
  auto &slot = all_radios()[&services];
  if (!slot)
    slot = std::make_shared<GatewayRadios>();
  return *slot;
}

void forget_gateway_radios(const server::Services &services) {
  std::lock_guard lock(g_radios_mutex);
  all_radios().erase(&services);
}

GatewayRadioClock::GatewayRadioClock(server::Services &services)
    : services_(services), timer_(services.io) {
  arm();
}

GatewayRadioClock::~GatewayRadioClock() {
  *alive_ = false;
  timer_.cancel();
  forget_gateway_radios(services_);
}

void GatewayRadioClock::arm() {
  timer_.expires_after(kPollPeriod);
  // Cancelling cannot recall a handler that is already queued. Its own copy of the flag outlives
  // the clock and is tested before any member is touched.
  timer_.async_wait([this, alive = alive_](const boost::system::error_code &e) {
    if (e || !*alive)
      return;
    gateway_radios(services_).deliver_due(services_.store,
                                          services_.clock.now_ms());
    arm();
  });
}

} // namespace lc::functions
