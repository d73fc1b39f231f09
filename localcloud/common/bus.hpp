#pragma once
// A small publish/subscribe bus. Events are delivered in publication order on
// the publishing thread; a Subscription ends its delivery when destroyed, and
// once its destructor returns the callback never runs again. Callbacks must be
// quick (post work to their own executor); they may unsubscribe themselves.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace lc {

class Subscription {
public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel)
      : cancel_(std::move(cancel)) {}
  Subscription(Subscription &&o) noexcept
      : cancel_(std::exchange(o.cancel_, nullptr)) {}
  Subscription &operator=(Subscription &&o) noexcept {
    if (this != &o) {
      reset();
      cancel_ = std::exchange(o.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription &) = delete;
  Subscription &operator=(const Subscription &) = delete;
  ~Subscription() { reset(); }
  void reset() {
    if (cancel_)
      std::exchange(cancel_, nullptr)();
  }
  explicit operator bool() const { return static_cast<bool>(cancel_); }

private:
  std::function<void()> cancel_;
};

template <class Event> class Bus {
public:
  using Callback = std::function<void(const Event &)>;

  Subscription subscribe(Callback cb) {
    std::lock_guard lock(state_->mutex);
    const auto id = state_->next_id++;
    state_->callbacks.emplace(id, std::make_shared<Callback>(std::move(cb)));
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto s = weak.lock()) {
        std::lock_guard l(s->mutex);
        s->callbacks.erase(id);
      }
    });
  }

  void publish(const Event &e) {
    std::lock_guard lock(state_->mutex);
    // Copy first: a callback may unsubscribe (itself or another) while we
    // deliver.
    auto snapshot = state_->callbacks;
    for (auto &[id, cb] : snapshot)
      if (state_->callbacks.count(id))
        (*cb)(e);
  }

private:
  struct State {
    std::recursive_mutex mutex;
    std::uint64_t next_id = 1;
    std::map<std::uint64_t, std::shared_ptr<Callback>> callbacks;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace lc
