#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace zuvo::report_files::testing {

TempDir::TempDir() {
  // mkdtemp overwrites the trailing X characters in place, so it needs this writable string and
  // not a temporary.
  std::string pattern = (std::filesystem::temp_directory_path() / "zuvo-report-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Resolves symbolic links in the temporary path, so that comparisons with resolved paths hold.
  path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
  std::error_code error;
  // Tests make folders read-only; give them back so that everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Links are skipped because permissions() follows them and would change a folder outside this
    // tree.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      // The iterator enters a folder on the next increment, so access has to be restored before
      // that step.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
  }
  // The walk does not visit the root itself. The error_code overloads keep failures from throwing
  // out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("could not write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, not as an error.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> pdf_bytes(const std::string& body) {
  // Even an empty body gives 15 bytes, above the eight-byte minimum for reports.
  const std::string text = "%PDF-1.7\n" + body + "%%EOF\n";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> xlsx_bytes() {
  return {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x06, 0x00, 0x08, 0x00, 0x00, 0x00};
}

std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // Directory order is unspecified, hence the sort before returning.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<PickedLocation> ScriptedDialogs::choose_folder(const FolderPickerRequest& request) {
  folder_requests.push_back(request);
  // The request is recorded before the hook and the answer read after it, so `during` can inspect
  // the one and still change the other.
  if (during) during();
  return answer;
}

std::optional<PickedLocation> ScriptedDialogs::choose_save_target(const SavePanelRequest& request) {
  save_requests.push_back(request);
  if (during) during();
  return answer;
}

webshell::Outcome RecordingOpener::open_url(const std::string&) {
  // Fails regardless of `succeed`, so a command that tried to open an address would be noticed.
  return webshell::Outcome::failure("report commands never open addresses");
}

webshell::Outcome RecordingOpener::open_path(const std::filesystem::path& path) {
  // Recorded even when the call is set to fail, so a test can see the attempt.
  opened.push_back(path);
  return succeed ? webshell::Outcome::success() : webshell::Outcome::failure("no default application");
}

webshell::Outcome RecordingOpener::reveal_path(const std::filesystem::path& path) {
  revealed.push_back(path);
  return succeed ? webshell::Outcome::success() : webshell::Outcome::failure("no file manager");
}

}  // namespace zuvo::report_files::testing
