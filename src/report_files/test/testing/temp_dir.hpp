#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_services.hpp"
#include "webshell/services.h"

namespace zuvo::report_files::testing {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);
std::vector<std::uint8_t> pdf_bytes(const std::string& body = "1 0 obj\n<<>>\nendobj\n");
std::vector<std::uint8_t> xlsx_bytes();
// Names of the entries in `dir`, sorted.
std::vector<std::string> entries(const std::filesystem::path& dir);

// Answers panels from a script; `during` runs while the panel is "open", on the calling thread.
class ScriptedDialogs : public FileDialogs {
 public:
  std::optional<PickedLocation> answer;
  std::function<void()> during;
  std::vector<FolderPickerRequest> folder_requests;
  std::vector<SavePanelRequest> save_requests;

  void choose(const std::filesystem::path& path) { answer = PickedLocation{path}; }
  void cancel() { answer.reset(); }

  std::optional<PickedLocation> choose_folder(const FolderPickerRequest& request) override;
  std::optional<PickedLocation> choose_save_target(const SavePanelRequest& request) override;
};

class RecordingOpener : public webshell::OpenerService {
 public:
  bool succeed = true;
  std::vector<std::filesystem::path> opened;
  std::vector<std::filesystem::path> revealed;

  webshell::Outcome open_url(const std::string& url) override;
  webshell::Outcome open_path(const std::filesystem::path& path) override;
  webshell::Outcome reveal_path(const std::filesystem::path& path) override;
};

}  // namespace zuvo::report_files::testing
