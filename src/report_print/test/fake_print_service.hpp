#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "webshell/services.h"

namespace zuvo::report_print::testing {

// A main thread of its own that runs posted work in order, like the shell's event loop.
class FakeMainThread {
 public:
  FakeMainThread();
  ~FakeMainThread();
  bool post(std::function<void()> work);
  // Runs `work` on the main thread and waits for it.
  void run(const std::function<void()>& work);
  bool is_current() const { return std::this_thread::get_id() == thread_.get_id(); }
  bool accept_posts = true;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

// Print panels that stay up until the test ends them or the state closes them.
class FakePrintService : public webshell::PrintService {
 public:
  explicit FakePrintService(FakeMainThread& main) : main_(main) {}

  webshell::PdfFacts facts{true, false, 2};
  bool can_prepare = true;
  bool closes = true;  // false: a panel that ignores being closed
  bool pretend_off_main = false;
  std::function<void()> during_inspect;

  bool on_main_thread() const { return !pretend_off_main && main_.is_current(); }
  webshell::PdfFacts inspect_pdf(const std::vector<std::uint8_t>&) override {
    if (during_inspect) during_inspect();
    return facts;
  }
  PanelId show_pdf(std::vector<std::uint8_t> pdf, const std::string& title,
                   std::function<void(webshell::Outcome)> closed) override;
  void close(PanelId panel) override;

  // Waits until `count` panels have been put up in total.
  void wait_for_shown(std::size_t count);
  // The user closes the panel (printed or cancelled).
  void end_panel(PanelId panel);
  std::size_t open_panels();
  std::string last_title();
  std::size_t close_requests();

 private:
  FakeMainThread& main_;
  std::mutex mutex_;
  std::condition_variable shown_;
  std::size_t shown_count_ = 0;
  std::size_t close_requests_ = 0;
  PanelId next_ = 1;
  std::map<PanelId, std::function<void(webshell::Outcome)>> open_;
  std::string last_title_;
};

}  // namespace zuvo::report_print::testing
