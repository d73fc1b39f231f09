#include "shell_doubles.hpp"

namespace zuvo::report_files::testing {

void ScriptedDialogService::save_file(const webshell::SaveDialogRequest& request, webshell::PathChoice done) {
  saves.push_back(request);
  done(answer);
}

void ScriptedDialogService::pick_folder(const webshell::FolderDialogRequest&, webshell::PathChoice done) {
  done(answer);
}

}  // namespace zuvo::report_files::testing
