/*
 * Writes diagnostics to standard error and start-up timings to standard output, flushing each line
 * so a reader on a pipe gets it at once.
 */
#include "log.h"

#include <cstdio>
#include <chrono>
#include <cstdlib>

namespace zuvo::webshell {

void log_error(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
  std::fflush(stderr);
}

void log_debug(std::string_view line) {
  // Read once, on the first call; later changes to the environment have no effect.
  static const bool enabled = std::getenv("ZUVO_SHELL_DEBUG") != nullptr;
  if (enabled) log_error(line);
}

void report_startup_step(std::string_view step) {
  static const bool enabled = std::getenv("ZUVO_SHELL_REPORT_PAGE_READY") != nullptr;
  if (!enabled) return;
  const std::chrono::duration<double, std::milli> now = std::chrono::system_clock::now().time_since_epoch();
  std::printf("ZUVO_SHELL_STEP %.*s %.1f\n", int(step.size()), step.data(), now.count());
  std::fflush(stdout);
}

}  // namespace zuvo::webshell
