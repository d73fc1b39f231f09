#pragma once

#include <mutex>
#include <utility>

#include "refusal.hpp"

namespace zuvo::report_files {

// Thrown by a lock that an earlier holder left in a suspect state. It is a refusal with the
// general sentence so that it never poisons a lock taken around it; callers with their own
// sentence catch it first.
class PoisonedLock : public Refusal {
 public:
  PoisonedLock() : Refusal(kGeneralSentence) {}
};

// A value behind a mutex that is only reachable while the mutex is held. A holder that ends
// with anything but a refusal leaves the value half-changed, so the lock stays poisoned for the
// rest of the process and every later holder is refused.
template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  template <class Step>
  decltype(auto) with(Step&& step) {
    std::unique_lock lock(mutex_);
    return run(lock, [&](T& value, std::unique_lock<std::mutex>&) -> decltype(auto) { return step(value); });
  }

  // For holders that wait on a condition variable with this lock.
  template <class Step>
  decltype(auto) with_lock(Step&& step) {
    std::unique_lock lock(mutex_);
    return run(lock, step);
  }

 private:
  template <class Step>
  decltype(auto) run(std::unique_lock<std::mutex>& lock, Step&& step) {
    if (poisoned_) throw PoisonedLock();
    try {
      return step(value_, lock);
    } catch (const Refusal&) {
      throw;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace zuvo::report_files
