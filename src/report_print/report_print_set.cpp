/*
 * Builds the report-print command set around one plugin object that ties the print state, the
 * main-thread panels and the report-files session state together. Commands run on worker threads
 * and call PrintState, which sends panel work to the main thread through the post function given
 * here. The commands and the exit handler share ownership of the plugin, so it lives as long as
 * any of them.
 */
#include "report_print_set.hpp"

#include <atomic>
#include <thread>

#include "print_state.hpp"
#include "print_windows.hpp"
#include "refusal.hpp"

namespace zuvo::report_print {

namespace {

using webshell::ArgKind;
using webshell::ArgSpec;
using webshell::CommandCall;
using webshell::CommandThread;

class PrintPlugin {
 public:
  PrintPlugin(std::shared_ptr<report_files::ReportFilesPlugin> files, webshell::ShellServices& services)
      : files_(std::move(files)),
        state(files_->files,
              [&main = services.main](std::function<void()> work) {
                // The shell's post gives no result, so work handed to it counts as accepted.
                main.post(std::move(work));
                return true;
              }),
        windows_(files_->files, state, services.print,
                 [this] { return main_thread_.load() == std::this_thread::get_id(); }) {
    // The state and the windows need each other: windows_ takes the state by reference, so the
    // state gets its pointer back once both exist.
    state.attach_windows(&windows_);
    files_->files.attach_print_jobs(&state);
    // Learnt from the first work the main thread runs, before any print work can reach it.
    services.main.post([this] { main_thread_.store(std::this_thread::get_id()); });
  }
  PrintPlugin(const PrintPlugin&) = delete;
  PrintPlugin& operator=(const PrintPlugin&) = delete;
  // The report files are shared and may outlive this object, so their pointer to the state is
  // cleared before the state is destroyed.
  ~PrintPlugin() { files_->files.attach_print_jobs(nullptr); }

 private:
  std::shared_ptr<report_files::ReportFilesPlugin> files_;
  std::atomic<std::thread::id> main_thread_{};

 public:
  // Declared between private members because members are built in declaration order: after files_,
  // which it reads, and before windows_, which refers to it.
  PrintState state;

 private:
  PrintWindows windows_;
};

}  // namespace

webshell::CommandSet make_report_print_commands(webshell::ShellServices& services,
                                                std::shared_ptr<report_files::ReportFilesPlugin> files) {
  const auto plugin = std::make_shared<PrintPlugin>(std::move(files), services);
  const ArgSpec session{"session", ArgKind::string};
  return webshell::CommandSet{
      "report-print",
      {
          webshell::sync_command("set_available", {session, {"available", ArgKind::boolean}}, CommandThread::worker,
                                 [plugin](const CommandCall& call) {
                                   return report_files::answer_with("Print options could not be closed.", [&] {
                                     plugin->state.set_available(call.args.at("session").get<std::string>(),
                                                                 call.args.at("available").get<bool>());
                                     return nlohmann::json(nullptr);
                                   });
                                 }),
          webshell::sync_command(
              "show_dialog", {session, {"bytes", ArgKind::bytes, false, report_files::kInvalidReportSentence}, {"title", ArgKind::string}}, CommandThread::worker,
              [plugin](const CommandCall& call) {
                return report_files::answer_with("Print options could not be completed.", [&] {
                  // A call without bytes becomes an empty span, so a null pointer is not
                  // dereferenced.
                  const std::span<const std::uint8_t> bytes =
                      call.bytes ? std::span<const std::uint8_t>(*call.bytes) : std::span<const std::uint8_t>();
                  plugin->state.show_dialog(call.args.at("session").get<std::string>(), bytes,
                                            call.args.at("title").get<std::string>());
                  return nlohmann::json(nullptr);
                });
              }),
      },
      [plugin] { plugin->state.on_exit(); }};
}

}  // namespace zuvo::report_print
