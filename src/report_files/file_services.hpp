#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zuvo::report_files {

// The window a command came from, by its label; dialogs attach to it when it can be found.
using ParentWindow = std::optional<std::string>;

// What a native panel returned. A location without a local path (a remote mount, a portal
// document) cannot be written to safely.
struct PickedLocation {
  std::optional<std::filesystem::path> local_path;
};

struct FolderPickerRequest {
  std::string title;
  ParentWindow parent;
  std::optional<std::filesystem::path> start_folder;
};

struct SavePanelRequest {
  std::string title;
  ParentWindow parent;
  std::string filter_name;
  std::string filter_extension;
  std::string proposed_name;
  std::optional<std::filesystem::path> start_folder;
};

// The platform's folder picker and Save As panel. Called from a worker thread; each call
// blocks until the user closes the panel and answers none when nothing was chosen.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual std::optional<PickedLocation> choose_folder(const FolderPickerRequest& request) = 0;
  virtual std::optional<PickedLocation> choose_save_target(const SavePanelRequest& request) = 0;
};

}  // namespace zuvo::report_files
