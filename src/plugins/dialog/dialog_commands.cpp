/*
 * Checks the page's save dialog arguments, opens the dialog and records the picked file in the
 * file scope before answering with its path, so the page can write to it as soon as it hears back.
 * One flag, shared by the handler and the dialog's callback, spans the time from opening to
 * answer. A cancelled dialog is a success with null, while a bad argument or an unusable folder is
 * answered with a sentence.
 */
#include "dialog_commands.h"

#include <algorithm>
#include <memory>

#include "plugins/fs/picked_files.h"

namespace zuvo::dialog {
namespace {

using nlohmann::json;
using webshell::ArgKind;
using webshell::CommandReply;

constexpr std::size_t kLongestText = 1024;
constexpr std::size_t kMostFilters = 16, kMostExtensions = 16, kLongestExtension = 16;

// The limit counts bytes, not characters, and an empty text is refused. Callers passing a json
// value must know that it is a string, since the conversion throws otherwise.
bool plain_text(const std::string& s) {
  return !s.empty() && s.size() <= kLongestText &&
         std::none_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool extension_word(const json& e) {
  // Besides the lone "*", only letters and digits pass: "csv" is taken, while ".csv" and "c/sv"
  // are refused.
  if (!e.is_string()) return false;
  const auto& s = e.get_ref<const std::string&>();
  if (s == "*") return true;
  return !s.empty() && s.size() <= kLongestExtension &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace

// The arguments are read through a const reference, which cannot add a missing key, so all three
// keys must be present, with null for one left out.
SaveRequestResult save_request_from(const json& args) {
  webshell::SaveDialogRequest request;
  const json& title = args["title"];
  if (!title.is_null()) {
    if (!plain_text(title)) return {std::nullopt, "The save dialog's title must be one line of text."};
    request.title = title;
  } else {
    request.title = "Save";
  }

  const json& default_path = args["defaultPath"];
  if (!default_path.is_null()) {
    if (!plain_text(default_path)) return {std::nullopt, "The suggested file name must be one line of text."};
    const std::filesystem::path p(default_path.get<std::string>());
    // A folder is taken only as a starting place that exists; a bare name is just a name.
    std::error_code ec;
    // "/home/u/a.csv" gives the folder /home/u if that exists and the name "a.csv"; with a missing
    // folder, or for a bare "a.csv", only the name is kept. The error code overload makes a folder
    // that cannot be examined count as missing instead of throwing.
    if (p.is_absolute() && std::filesystem::is_directory(p.parent_path(), ec)) request.folder = p.parent_path();
    request.suggested_name = p.filename().string();
  }

  const json& filters = args["filters"];
  if (!filters.is_null()) {
    const char* const wrong =
        "Each file type of the save dialog needs a name and a list of extensions such as \"csv\".";
    if (filters.size() > kMostFilters) return {std::nullopt, wrong};
    for (const auto& f : filters) {
      // The order matters: each test relies on the one before it, such as the name being a string
      // before its text is examined. One bad filter refuses the whole request.
      if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !plain_text(f["name"]) ||
          !f.contains("extensions") || !f["extensions"].is_array() || f["extensions"].empty() ||
          f["extensions"].size() > kMostExtensions ||
          !std::all_of(f["extensions"].begin(), f["extensions"].end(), extension_word))
        return {std::nullopt, wrong};
      webshell::FileFilter filter{f["name"], {}};
      for (const auto& e : f["extensions"]) filter.extensions.push_back(e);
      request.filters.push_back(std::move(filter));
    }
  }
  return {std::move(request), {}};
}

// The handler keeps references to both services, so they must outlive the returned set.
webshell::CommandSet make_dialog_commands(webshell::DialogService& dialogs, webshell::FileScope& scope) {
  // One save dialog of the page's at a time; a second ask while it is open is refused.
  auto open = std::make_shared<bool>(false);
  webshell::Command save{
      "save",
      {{"defaultPath", ArgKind::string, true}, {"filters", ArgKind::array, true}, {"title", ArgKind::string, true}},
      webshell::CommandThread::main,
      [&dialogs, &scope, open](webshell::CommandCall call, webshell::Responder respond) {
        auto made = save_request_from(call.args);
        if (!made.request) return respond(CommandReply::error(made.sentence));
        if (*open) return respond(CommandReply::error("A save dialog is already open. Finish it first."));
        *open = true;
        // The flag is already set at this point, in case a service answers before returning: set
        // afterwards, it would stay true and block every later dialog.
        dialogs.save_file(*made.request, [&scope, open, respond](std::optional<std::filesystem::path> picked) {
          *open = false;
          if (!picked) return respond(CommandReply::value(nullptr));
          auto resolved = fs::resolve_pick(*picked);
          if (!resolved.file) return respond(CommandReply::error(resolved.sentence));
          // The path is copied out first because the next step moves the record away. It is the
          // path as picked, not the target of a picked link.
          const std::string path = resolved.file->path.string();
          scope.allow(std::move(*resolved.file));
          respond(CommandReply::value(path));
        });
      }};
  return webshell::CommandSet{"dialog", {std::move(save)}, {}};
}

}  // namespace zuvo::dialog
