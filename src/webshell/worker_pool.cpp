/*
 * Runs queued work on threads that submit starts on demand, up to the limit; one mutex guards the
 * queue, the counts and the stop flag.
 */
#include "worker_pool.h"

namespace zuvo::webshell {

WorkerPool::WorkerPool(std::size_t max_threads) : max_threads_(max_threads) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::submit(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    // More queued items than waiting threads means one would wait behind running work.
    if (idle_ < queue_.size() && threads_.size() < max_threads_) threads_.emplace_back([this] { loop(); });
  }
  wake_.notify_one();
}

void WorkerPool::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping with nothing left
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked so that work can itself call submit.
    lock.unlock();
    work();
    lock.lock();
  }
}

}  // namespace zuvo::webshell
