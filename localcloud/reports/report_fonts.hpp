#pragma once
// The fonts every report is drawn in ship with the source: the writers never
// look at the machine's own fonts, so a report reads the same everywhere.
#include <filesystem>

namespace lc::reports {

// The shipped font folder; the server may point elsewhere (an installed copy).
std::filesystem::path report_fonts_folder();
void set_report_fonts_folder(std::filesystem::path folder);

} // namespace lc::reports
