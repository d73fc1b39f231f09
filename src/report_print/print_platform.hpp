#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zuvo::report_print {

struct PdfFacts {
  bool opened = false;  // false: not a PDF the renderer can read
  bool locked = false;  // encrypted, needs a password
  int pages = 0;
};

// The system print panel and its renderer. Every call runs on the main thread.
class PrintPlatform {
 public:
  using PanelId = std::uint64_t;
  virtual ~PrintPlatform() = default;

  virtual bool on_main_thread() const = 0;
  virtual PdfFacts inspect_pdf(std::span<const std::uint8_t> pdf) = 0;
  // Puts up a window titled "Print — " + title with the print panel and returns at once;
  // `ended` runs on the main thread when the panel is gone, whether the user printed or
  // cancelled. 0: the renderer could not provide a print operation.
  virtual PanelId show_pdf(std::vector<std::uint8_t> pdf, const std::string& title, std::function<void()> ended) = 0;
  // Takes the panel down; its `ended` then runs. Nothing happens for a panel that is gone.
  virtual void close(PanelId panel) = 0;
};

// Posts work to the main thread from any thread; false when the work cannot be posted.
using PostToMain = std::function<bool(std::function<void()>)>;

}  // namespace zuvo::report_print
