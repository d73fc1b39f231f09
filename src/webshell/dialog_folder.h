// Where a file dialog opens. Without a folder of its own a native dialog opens in the
// process's working folder, which for the desktop app is wherever it was started from.
#pragma once

#include <filesystem>
#include <optional>

namespace zuvo::webshell {

// The folder asked for (the remembered report folder) while it still exists, else the
// user's documents folder, else their home folder; none when none of them exists.
std::optional<std::filesystem::path> dialog_start_folder(const std::optional<std::filesystem::path>& asked,
                                                         const std::optional<std::filesystem::path>& documents,
                                                         const std::optional<std::filesystem::path>& home);

}  // namespace zuvo::webshell
