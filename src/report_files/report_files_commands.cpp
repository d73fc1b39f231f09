/*
 * Carries out the page's report commands: starting and ending a session, choosing a folder, saving
 * a report, and opening or showing what was saved. Dialogs, file checks and the write run outside
 * the session lock on copied values, and the session is checked again before a result takes
 * effect. A save goes from byte check to panel, target check, temporary file and rename, then
 * leaves a receipt whose token the page presents later to open or reveal the file. Starting or
 * ending a session drops its receipts, while the chosen folder stays.
 */
#include "report_files_commands.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "ids.hpp"
#include "refusal.hpp"
#include "text.hpp"

namespace zuvo::report_files {

namespace {

std::string ascii_lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; });
  return text;
}

const std::filesystem::path& local_path_of(const PickedLocation& picked) {
  if (!picked.local_path) refuse_general();
  return *picked.local_path;
}

}  // namespace

SaveTarget selected_target(const std::filesystem::path& chosen, Format format) {
  if (!chosen.is_absolute()) throw Refusal("Save As did not return an absolute file location.");
  const std::filesystem::path name = chosen.filename();
  if (name.empty() || name == "." || name == ".." || !is_valid_path_text(name)) {
    throw Refusal("Choose a valid file name.");
  }
  const std::string& text = name.native();
  const std::string wanted = "." + std::string(extension(format));
  // Only the ending is compared without case: for pdf, "Q1.PDF" passes and "Q1.xlsx" is refused. A
  // bare ".pdf" is refused too, since a leading dot starts a hidden name and `extension()` is then
  // empty.
  if (ascii_lowered(name.extension().native()) != wanted || text.find_first_of("/:\\") != std::string::npos ||
      text.back() == '.' || text.back() == ' ') {
    throw Refusal("Choose a file ending in " + wanted + " in Save As. Nothing was written.");
  }
  const std::filesystem::path parent = chosen.parent_path();
  if (parent.empty()) throw Refusal("Choose a folder in Save As.");

  Folder folder = Folder::selected(parent);
  std::filesystem::path target = folder.path / name;
  struct stat status {};
  // `lstat` looks at the link itself, so a link to a regular file is refused. ENOENT is the normal
  // case of a new file; another error leaves the target unknown and refuses.
  if (::lstat(target.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) throw Refusal("Choose a regular file, not a link or folder.");
  } else if (errno != ENOENT) {
    refuse_general();
  }
  return SaveTarget{std::move(target), std::move(folder)};
}

ReportFilesCommands::ReportFilesCommands(ReportFiles& files, PreferenceFile preferences, FileDialogs& dialogs,
                                         webshell::OpenerService& opener)
    : files_(files), preferences_(std::move(preferences)), dialogs_(dialogs), opener_(opener) {}

std::string ReportFilesCommands::begin_session() {
  std::optional<std::string> old;
  const std::string id = files_.inner.with([&](Inner& inner) {
    // The old id is cleared before `draw_id`, so if drawing throws, no session is left open.
    old = std::exchange(inner.session, std::nullopt);
    std::string fresh = draw_id();
    inner.session = fresh;
    inner.receipts.clear();
    return fresh;
  });
  // Waits outside the lock, so other commands can take it meanwhile; the old id already authorizes
  // nothing.
  if (old) files_.revoke_print_job_and_wait(*old);
  return id;
}

// A late call with an old id leaves the newer session and its receipts alone, but still revokes
// the print job of the id it names.
void ReportFilesCommands::end_session(const std::string& session) {
  files_.inner.with([&](Inner& inner) {
    if (inner.session == session) {
      inner.session.reset();
      inner.receipts.clear();
    }
  });
  files_.revoke_print_job_and_wait(session);
}

void ReportFilesCommands::check_session(const std::string& session) {
  with_report_session(files_, session, [](Inner&) {});
}

// A failed check drops the local copy, not `current_folder`, so the panel merely opens without a
// start folder. Validation runs without the lock, which is why the session is checked again after
// it.
std::optional<std::filesystem::path> ReportFilesCommands::checked_initial(const std::string& session) {
  std::optional<Folder> folder =
      with_report_session(files_, session, [](Inner& inner) { return inner.current_folder; });
  if (folder) {
    try {
      folder->validate();
    } catch (const Refusal&) {
      folder.reset();
    }
  }
  check_session(session);
  if (!folder) return std::nullopt;
  return folder->path;
}

Json ReportFilesCommands::get_destination(const std::string& session) {
  const auto folder = with_report_session(files_, session, [](Inner& inner) { return inner.current_folder; });
  return destination(folder);
}

// The claim comes first and lasts to the return, so a second dialog is refused before any folder
// work. Cancelling answers null and leaves the destination as it was.
Json ReportFilesCommands::choose_destination(const std::string& session, const ParentWindow& parent) {
  const DialogClaim claim(files_.dialog_open, kFileDialogOpenSentence);
  const auto start = checked_initial(session);
  const auto picked = dialogs_.choose_folder(FolderPickerRequest{"Choose report destination", parent, start});
  check_session(session);
  if (!picked) return nullptr;

  const Folder folder = Folder::selected(local_path_of(*picked));
  check_session(session);
  // Runs before `current_folder` changes: if the preference cannot be stored, the command refuses
  // and this session keeps its previous destination.
  preferences_.remember(folder);
  with_report_session(files_, session, [&](Inner& inner) { inner.current_folder = folder; });
  Json answer = Json::object();
  answer["folder"] = path_text(folder.path);
  answer["available"] = true;
  return answer;
}

Json ReportFilesCommands::save_report(const std::string& session, Format format,
                                      const std::string& suggested_name_text, std::span<const std::uint8_t> bytes,
                                      const ParentWindow& parent) {
  check_report_bytes(bytes, format);
  const DialogClaim claim(files_.dialog_open, kFileDialogOpenSentence);
  const auto start = checked_initial(session);
  const std::string upper(upper_name(format));
  const auto picked = dialogs_.choose_save_target(SavePanelRequest{
      "Save " + upper + " report", parent, upper, std::string(extension(format)),
      suggested_name(suggested_name_text, format), start});
  check_session(session);
  if (!picked) return Json{{"outcome", "cancelled"}};

  const SaveTarget target = selected_target(local_path_of(*picked), format);
  // Taken before the bytes are written, so that `commit_report` can tell whether the target
  // changed in the meantime.
  const auto before = target_version(target.path);
  SavedFile saved;
  // The rename happens inside this callback, which also fills `saved`; a refusal thrown there
  // leaves the target as it was.
  write_atomic(target.path, bytes, [&](const WrittenFile& written) {
    saved = commit_report(files_, written, target, before, session, format);
  });
  sync_folder(target.folder.path);
  Json answer = saved_receipt(session, saved);
  try {
    preferences_.remember(saved.folder);
  } catch (const Refusal&) {
    // The report is saved; only the memory of its folder for the next start is lost.
  }
  return answer;
}

SavedFile commit_report(ReportFiles& files, const WrittenFile& written, const SaveTarget& target,
                        const std::optional<FileVersion>& before, const std::string& session, Format format) {
  target.folder.validate();
  if (target_version(target.path) != before) {
    throw Refusal("The selected file changed while saving. Nothing was replaced.");
  }
  // Under the session lock, so that a rename never lands after the session has ended.
  with_report_session(files, session, [&](Inner&) {
    if (::rename(written.temporary.c_str(), target.path.c_str()) != 0) refuse_general();
  });
  // Records the version of the bytes just written rather than reading the target again, so a later
  // edit shows as a difference in `SavedFile::validate`.
  return SavedFile{target.path, target.folder, written.version, format};
}

// The file is already in place, so a failed check does not fail the save: the answer carries
// `verified` false and the token is not stored. The check reads the disk and therefore runs before
// the lock is taken.
Json ReportFilesCommands::saved_receipt(const std::string& session, const SavedFile& saved) {
  bool verified = true;
  try {
    saved.validate();
  } catch (const Refusal&) {
    verified = false;
  }
  return with_report_session(files_, session, [&](Inner& inner) {
    const std::string token = draw_id();
    const std::filesystem::path name = saved.path.filename();
    if (name.empty()) throw Refusal("The saved file name is unavailable.");
    inner.current_folder = saved.folder;
    if (verified) inner.receipts.insert_or_assign(token, saved);
    Json answer = Json::object();
    answer["outcome"] = "saved";
    answer["filename"] = path_text(name);
    answer["folder"] = path_text(saved.folder.path);
    answer["token"] = token;
    answer["verified"] = verified;
    return answer;
  });
}

// Copies the receipt out under the lock, validates the file without it, then takes the lock again
// for the opening, so that it cannot follow the end of the session.
void ReportFilesCommands::open_saved_pdf(const std::string& session, const std::string& token) {
  const SavedFile saved = with_report_session(files_, session, [&](Inner& inner) {
    const auto found = inner.receipts.find(token);
    if (found == inner.receipts.end()) throw Refusal(kExpiredTokenSentence);
    return found->second;
  });
  if (saved.format != Format::pdf) throw Refusal("Only a saved PDF can be opened from this report.");
  saved.validate();
  with_report_session(files_, session, [&](Inner&) {
    if (!is_valid_path_text(saved.path)) throw Refusal("This file name cannot be opened by the system.");
    if (!opener_.open_path(saved.path).ok) refuse_general();
  });
}

void ReportFilesCommands::reveal_location(const std::string& session, const RevealTarget& target) {
  using Chosen = std::variant<Folder, SavedFile>;
  // The explicit return type is needed because the two branches return different types, a
  // `SavedFile` and a `Folder`.
  const Chosen chosen = with_report_session(files_, session, [&](Inner& inner) -> Chosen {
    if (const auto* saved = std::get_if<RevealSaved>(&target)) {
      const auto found = inner.receipts.find(saved->token);
      if (found == inner.receipts.end()) throw Refusal(kExpiredTokenSentence);
      return found->second;
    }
    if (!inner.current_folder) throw Refusal("Choose a report folder first.");
    return *inner.current_folder;
  });
  std::visit([](const auto& item) { item.validate(); }, chosen);
  with_report_session(files_, session, [&](Inner&) {
    if (const auto* saved = std::get_if<SavedFile>(&chosen)) {
      if (!is_valid_path_text(saved->path)) throw Refusal("This file name cannot be opened by the system.");
      if (!opener_.reveal_path(saved->path).ok) refuse_general();
      return;
    }
    const Folder& folder = std::get<Folder>(chosen);
    if (!is_valid_path_text(folder.path)) throw Refusal("This folder name cannot be opened by the system.");
    if (!opener_.open_path(folder.path).ok) refuse_general();
  });
}

}  // namespace zuvo::report_files
