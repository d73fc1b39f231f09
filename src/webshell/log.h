// The shell's two log levels: a line on standard error, and debug lines that
// appear only when ZUVO_SHELL_DEBUG is set.
#pragma once

#include <string_view>

namespace zuvo::webshell {

void log_error(std::string_view line);
void log_debug(std::string_view line);

}  // namespace zuvo::webshell
