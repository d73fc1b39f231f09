// The shell's two log levels: a line on standard error, and debug lines that
// appear only when ZUVO_SHELL_DEBUG is set; and the start-up steps that the
// start-up benchmark times.
#pragma once

#include <string_view>

namespace zuvo::webshell {

void log_error(std::string_view line);
void log_debug(std::string_view line);

// With ZUVO_SHELL_REPORT_PAGE_READY set: "ZUVO_SHELL_STEP <step> <ms>" on standard
// output, <ms> the wall-clock time in milliseconds since the epoch.
void report_startup_step(std::string_view step);

}  // namespace zuvo::webshell
