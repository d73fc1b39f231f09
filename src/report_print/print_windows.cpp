/*
 * Runs on the main thread and carries one print job from document bytes to an ended panel. It asks
 * PrintState whether the job still counts before and after the document is read, then puts the
 * panel up. A refusal, the panel's end, or a cancel that finds no panel is reported through
 * finish, which answers the waiting command.
 */
#include "print_windows.hpp"

#include "print_state.hpp"
#include "refusal.hpp"

namespace zuvo::report_print {

using report_files::Refusal;

namespace {
constexpr const char* kSessionEndedSentence = "The report session has ended.";
}

PrintWindows::PrintWindows(report_files::ReportFiles& files, PrintState& state, webshell::PrintService& panels,
                           std::function<bool()> on_main_thread)
    : files_(files), state_(state), panels_(panels), on_main_thread_(std::move(on_main_thread)) {}

void PrintWindows::show(std::vector<std::uint8_t> bytes, const std::string& title, const Job& job) {
  if (!state_.current(job)) return state_.finish(job, kEndedBeforeOpenedSentence);
  if (!on_main_thread_()) return state_.finish(job, "Print options must open on the main thread.");
  try {
    const webshell::PdfFacts facts = panels_.inspect_pdf(bytes);
    if (!facts.opened) throw Refusal("The PDF could not be opened for printing.");
    if (facts.locked || facts.pages <= 0) throw Refusal("This PDF is locked or has no printable pages.");

    // The session may have ended while the document was being read.
    report_files::with_report_session(files_, job.session, [&](report_files::Inner&) {
      if (!state_.current(job)) throw Refusal(kSessionEndedSentence);
    });
    if (!state_.current(job)) throw Refusal(kSessionEndedSentence);

    // The entry goes in before show_pdf so that a panel ending inside that call can erase it. The
    // lookup is therefore repeated afterwards, and the panel id is stored only if the entry is
    // still there.
    windows_.emplace(job.id, 0);
    const auto panel = panels_.show_pdf(std::move(bytes), title, [this, job](webshell::Outcome) { panel_ended(job); });
    const auto entry = windows_.find(job.id);
    if (panel == 0) {
      if (entry != windows_.end()) windows_.erase(entry);
      throw Refusal("This PDF cannot provide print options.");
    }
    if (entry != windows_.end()) entry->second = panel;
  } catch (const Refusal& refusal) {
    state_.finish(job, refusal.what());
  }
}

void PrintWindows::panel_ended(const Job& job) {
  windows_.erase(job.id);
  // Printed, saved from the panel or cancelled: all of them close the print options.
  state_.finish(job, std::nullopt);
}

void PrintWindows::cancel(const Job& job) {
  const auto entry = windows_.find(job.id);
  // With no panel to close, no end callback would follow, so the job is finished here.
  if (entry == windows_.end() || entry->second == 0) return state_.finish(job, kEndedBeforeOpenedSentence);
  panels_.close(entry->second);
}

}  // namespace zuvo::report_print
