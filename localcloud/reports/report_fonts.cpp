/*
 * Keeps the font folder's path behind a mutex, starting from LC_REPORT_FONTS_DIR; readers get a
 * copy, so a later change cannot alter it under them.
 */
#include "reports/report_fonts.hpp"

#include <mutex>

namespace lc::reports {
namespace {

std::mutex g_folder_mutex;
std::filesystem::path &folder() {
  static std::filesystem::path path{LC_REPORT_FONTS_DIR};
  return path;
}

} // namespace

std::filesystem::path report_fonts_folder() {
  std::lock_guard lock(g_folder_mutex);
  return folder();
}

void set_report_fonts_folder(std::filesystem::path path) {
  std::lock_guard lock(g_folder_mutex);
  folder() = std::move(path);
}

} // namespace lc::reports
