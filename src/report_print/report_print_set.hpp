#pragma once

#include <memory>

#include "report_files_set.hpp"
#include "webshell/commands.h"
#include "webshell/services.h"

namespace zuvo::report_print {

// The report-print set; it shares the session state of the report-files set it is given and
// closes that set's print jobs when a session begins anew or ends.
webshell::CommandSet make_report_print_commands(webshell::ShellServices& services,
                                                std::shared_ptr<report_files::ReportFilesPlugin> files);

}  // namespace zuvo::report_print
