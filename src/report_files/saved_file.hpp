#pragma once

#include <filesystem>

#include "atomic_file.hpp"
#include "folder.hpp"
#include "report_format.hpp"

namespace zuvo::report_files {

// One saved and verified report, kept as a receipt so that the page can name it by token.
struct SavedFile {
  std::filesystem::path path;
  Folder folder;
  FileVersion version;
  Format format = Format::pdf;

  // Refuses a file that was moved, edited or replaced since it was written.
  void validate() const;
};

}  // namespace zuvo::report_files
