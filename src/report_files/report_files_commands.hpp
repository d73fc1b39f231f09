#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "file_services.hpp"
#include "preference_file.hpp"
#include "report_format.hpp"
#include "report_session.hpp"
#include "webshell/services.h"
#include "wire_json.hpp"

namespace zuvo::report_files {

struct RevealDestination {};
struct RevealSaved {
  std::string token;
};
using RevealTarget = std::variant<RevealDestination, RevealSaved>;

// The target a Save As choice resolves to: the canonical folder joined with the chosen name.
struct SaveTarget {
  std::filesystem::path path;
  Folder folder;
};
SaveTarget selected_target(const std::filesystem::path& chosen, Format format);

// The commit step of a save: the folder and the target must be as they were before the bytes
// were written, and the session still current, or nothing is replaced.
SavedFile commit_report(ReportFiles& files, const WrittenFile& written, const SaveTarget& target,
                        const std::optional<FileVersion>& before, const std::string& session, Format format);

// The report-files commands. Each runs on a worker thread, may block in a dialog or on the
// file system, and refuses with a `Refusal` sentence.
class ReportFilesCommands {
 public:
  ReportFilesCommands(ReportFiles& files, PreferenceFile preferences, FileDialogs& dialogs,
                      webshell::OpenerService& opener);

  std::string begin_session();
  void end_session(const std::string& session);
  Json get_destination(const std::string& session);
  Json choose_destination(const std::string& session, const ParentWindow& parent);
  Json save_report(const std::string& session, Format format, const std::string& suggested_name_text,
                   std::span<const std::uint8_t> bytes, const ParentWindow& parent);
  void reveal_location(const std::string& session, const RevealTarget& target);
  void open_saved_pdf(const std::string& session, const std::string& token);

 private:
  void check_session(const std::string& session);
  // The folder the panels start in: the destination while it still validates.
  std::optional<std::filesystem::path> checked_initial(const std::string& session);
  Json saved_receipt(const std::string& session, const SavedFile& saved);

  ReportFiles& files_;
  PreferenceFile preferences_;
  FileDialogs& dialogs_;
  webshell::OpenerService& opener_;
};

}  // namespace zuvo::report_files
