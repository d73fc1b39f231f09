/*
 * Keeps the chosen folder in a small JSON file between runs. Loading is lenient: a file that is
 * absent, too large or malformed counts as no remembered folder. Remembering is strict and refuses
 * when the folder cannot be stored. Saving goes through write_atomic, so a failed save leaves the
 * earlier file in place.
 */
#include "preference_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "atomic_file.hpp"
#include "refusal.hpp"
#include "text.hpp"
#include "unique_fd.hpp"
#include "wire_json.hpp"

namespace zuvo::report_files {

namespace {

constexpr const char* kPreferenceName = "report-destination.json";

// The parser would let a later duplicate key win silently; a remembered folder must be
// unambiguous, so duplicates make the whole file unreadable.
Json parse_without_duplicates(std::string_view text) {
  // A stack with one set of keys for each object still open, so the same key may appear in an
  // outer and an inner object but not twice in one. In {"path":"/a","identity":{},"path":"/b"} the
  // inner set is popped first, and the second "path" then fails to enter the outer set.
  std::vector<std::set<std::string>> keys;
  const Json::parser_callback_t check = [&keys](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) keys.emplace_back();
    if (event == Json::parse_event_t::object_end) keys.pop_back();
    if (event == Json::parse_event_t::key && !keys.back().insert(parsed.get<std::string>()).second) {
      // Leaves the parser as an exception, which parse_folder turns into none.
      throw std::invalid_argument("duplicate key");
    }
    return true;
  };
  return Json::parse(text.begin(), text.end(), check);
}

}  // namespace

std::optional<Folder> parse_folder(std::string_view text) {
  try {
    const Json json = parse_without_duplicates(text);
    if (!json.is_object() || !json.contains("path") || !json.contains("identity")) return std::nullopt;
    const Json& path = json["path"];
    const Json& identity = json["identity"];
    // Only unsigned integers pass, so a negative or fractional device or file number is rejected
    // and not converted into a wrong identity.
    if (!path.is_string() || !identity.is_object() || !identity.contains("device") ||
        !identity.contains("file") || !identity["device"].is_number_unsigned() ||
        !identity["file"].is_number_unsigned()) {
      return std::nullopt;
    }
    return Folder{std::filesystem::path(path.get<std::string>()),
                  Identity{identity["device"].get<std::uint64_t>(), identity["file"].get<std::uint64_t>()}};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string serialise_folder(const Folder& folder) {
  Json identity = Json::object();
  identity["device"] = folder.identity.device;
  identity["file"] = folder.identity.file;
  Json json = Json::object();
  // A path that is not valid text cannot be stored in JSON faithfully; the general sentence.
  if (!is_valid_path_text(folder.path)) refuse_general();
  json["path"] = folder.path.native();
  json["identity"] = std::move(identity);
  return json.dump();
}

PreferenceFile::PreferenceFile(std::optional<std::filesystem::path> config_dir)
    : config_dir_(std::move(config_dir)) {}

std::filesystem::path PreferenceFile::preference_path() const {
  if (!config_dir_) refuse_general();
  return *config_dir_ / kPreferenceName;
}

std::optional<Folder> PreferenceFile::load() const {
  try {
    // Refuses when there is no configuration directory; the handler below turns that into none.
    const std::filesystem::path path = preference_path();
    // Never a file relative to wherever the process happens to run.
    if (path.parent_path().empty()) return std::nullopt;
    std::error_code error;
    // Checked before reading, so a huge file is not pulled into memory.
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kPreferenceFileLimit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is tested again on what was read, because the file may have grown since the first
    // check.
    if (in.bad() || text.size() > kPreferenceFileLimit) return std::nullopt;
    return parse_folder(text);
  } catch (const Refusal&) {
    return std::nullopt;
  }
}

void PreferenceFile::remember(const Folder& folder) const {
  const std::filesystem::path path = preference_path();
  const std::filesystem::path dir = path.parent_path();
  if (dir.empty()) throw Refusal("Local preferences are unavailable.");
  std::error_code error;
  // Must come before write_atomic, which refuses a parent folder that does not exist.
  std::filesystem::create_directories(dir, error);
  if (error) refuse_general();

  const std::string text = serialise_folder(folder);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  write_atomic(path, bytes, [&path](const WrittenFile& written) {
    if (::rename(written.temporary.c_str(), path.c_str()) != 0) refuse_general();
  });
  // Only after the rename, since it is the changed folder entry that has to reach the disk.
  sync_folder(dir);
}

}  // namespace zuvo::report_files
