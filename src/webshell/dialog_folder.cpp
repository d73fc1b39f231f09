/*
 * Tries the three folders in order of preference and returns the first that is set, absolute and
 * an existing directory; with the error_code overload a failed lookup skips the candidate instead
 * of throwing.
 */
#include "webshell/dialog_folder.h"

#include <system_error>

namespace zuvo::webshell {

std::optional<std::filesystem::path> dialog_start_folder(const std::optional<std::filesystem::path>& asked,
                                                         const std::optional<std::filesystem::path>& documents,
                                                         const std::optional<std::filesystem::path>& home) {
  for (const auto* candidate : {&asked, &documents, &home}) {
    std::error_code ec;
    if (*candidate && candidate->value().is_absolute() && std::filesystem::is_directory(**candidate, ec))
      return *candidate;
  }
  return std::nullopt;
}

}  // namespace zuvo::webshell
