#include "log.h"

#include <cstdio>
#include <cstdlib>

namespace zuvo::webshell {

void log_error(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
  std::fflush(stderr);
}

void log_debug(std::string_view line) {
  static const bool enabled = std::getenv("ZUVO_SHELL_DEBUG") != nullptr;
  if (enabled) log_error(line);
}

}  // namespace zuvo::webshell
