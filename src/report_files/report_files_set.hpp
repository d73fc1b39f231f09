#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "preference_file.hpp"
#include "report_session.hpp"
#include "webshell/commands.h"
#include "webshell/services.h"

namespace zuvo::report_files {

// The per-user configuration folder of the application identifier ($XDG_CONFIG_HOME, else
// ~/.config); none when neither can be found.
std::optional<std::filesystem::path> config_dir_for(const std::string& app_identifier);

// What the report-files set keeps from set-up to exit; the print set shares its state.
struct ReportFilesPlugin {
  explicit ReportFilesPlugin(PreferenceFile preference_file);
  PreferenceFile preferences;
  ReportFiles files;
};

// Loads the remembered destination once, at set-up.
std::shared_ptr<ReportFilesPlugin> set_up_report_files(const std::optional<std::filesystem::path>& config_dir);

webshell::CommandSet make_report_files_commands(webshell::ShellServices& services,
                                                std::shared_ptr<ReportFilesPlugin> plugin);

// Runs a command body: a refusal answers its sentence, any other failure `fault_sentence`.
template <class Body>
webshell::CommandReply answer_with(const char* fault_sentence, Body&& body) {
  try {
    return webshell::CommandReply::value(body());
  } catch (const Refusal& refusal) {
    return webshell::CommandReply::error(refusal.what());
  } catch (...) {
    return webshell::CommandReply::error(fault_sentence);
  }
}

}  // namespace zuvo::report_files
