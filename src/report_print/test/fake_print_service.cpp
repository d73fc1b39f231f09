/*
 * Stands in for the shell's event loop and print panels, so tests can decide when a panel ends.
 * One thread takes work from a queue in order, and a panel's end callback is posted to that queue
 * instead of being called directly, so it runs on the fake main thread.
 */
#include "fake_print_service.hpp"

#include <future>

namespace zuvo::report_print::testing {

FakeMainThread::FakeMainThread() : thread_([this] {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // An empty queue here means stopping, so work queued before the destructor still runs.
    if (queue_.empty()) return;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // Released while the work runs, so that it can post more work itself.
    lock.unlock();
    work();
    lock.lock();
  }
}) {}

FakeMainThread::~FakeMainThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool FakeMainThread::post(std::function<void()> work) {
  if (!accept_posts) return false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_all();
  return true;
}

void FakeMainThread::run(const std::function<void()>& work) {
  std::promise<void> done;
  post([&] {
    work();
    done.set_value();
  });
  // Waiting keeps the captured references alive. The call must come from another thread and with
  // posts accepted, or the wait would never end.
  done.get_future().wait();
}

webshell::PrintService::PanelId FakePrintService::show_pdf(std::vector<std::uint8_t>, const std::string& title,
                                                            std::function<void(webshell::Outcome)> closed) {
  std::lock_guard lock(mutex_);
  ++shown_count_;
  last_title_ = title;
  shown_.notify_all();
  // A refused panel has already been counted, so wait_for_shown counts attempts.
  if (!can_prepare) return 0;
  const PanelId id = next_++;
  open_.emplace(id, std::move(closed));
  return id;
}

void FakePrintService::close(PanelId panel) {
  std::lock_guard lock(mutex_);
  ++close_requests_;
  if (!closes) return;
  const auto found = open_.find(panel);
  if (found == open_.end()) return;
  // Like a real panel, it ends a little later, from the event loop.
  main_.post([closed = std::move(found->second)] { closed(webshell::Outcome::success()); });
  // The callback was moved out, so the entry goes and a second close finds nothing.
  open_.erase(found);
}

void FakePrintService::wait_for_shown(std::size_t count) {
  std::unique_lock lock(mutex_);
  shown_.wait(lock, [&] { return shown_count_ >= count; });
}

void FakePrintService::end_panel(PanelId panel) {
  std::function<void(webshell::Outcome)> ended;
  {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(panel);
    if (found == open_.end()) return;
    ended = std::move(found->second);
    open_.erase(found);
  }
  main_.post([ended = std::move(ended)] { ended(webshell::Outcome::success()); });
}

std::size_t FakePrintService::open_panels() {
  std::lock_guard lock(mutex_);
  return open_.size();
}

std::string FakePrintService::last_title() {
  std::lock_guard lock(mutex_);
  return last_title_;
}

std::size_t FakePrintService::close_requests() {
  std::lock_guard lock(mutex_);
  return close_requests_;
}

}  // namespace zuvo::report_print::testing
