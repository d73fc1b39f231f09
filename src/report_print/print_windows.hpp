#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "print_job.hpp"
#include "report_session.hpp"
#include "webshell/services.h"

namespace zuvo::report_print {

class PrintState;

// The main-thread half of printing: puts a job's panel up, takes it down on a cancel, and
// finishes the job when the panel ends. Owned by the main thread; never touched elsewhere.
class PrintWindows {
 public:
  PrintWindows(report_files::ReportFiles& files, PrintState& state, webshell::PrintService& panels,
               std::function<bool()> on_main_thread);

  void show(std::vector<std::uint8_t> bytes, const std::string& title, const Job& job);
  void cancel(const Job& job);

 private:
  void panel_ended(const Job& job);

  report_files::ReportFiles& files_;
  PrintState& state_;
  webshell::PrintService& panels_;
  std::function<bool()> on_main_thread_;
  // Job id to its panel while the panel is up (0 while it is being put up).
  std::unordered_map<std::uint64_t, webshell::PrintService::PanelId> windows_;
};

inline constexpr const char* kEndedBeforeOpenedSentence = "The report session ended before print options opened.";

}  // namespace zuvo::report_print
