#include "answered_dialogs.h"

namespace zuvo::webshell {

// Answered from the event loop, as a real dialog would, never inside the call.
void AnsweredDialogs::answer(PathChoice done) {
  main_.post([done = std::move(done), path = answer_] { done(path); });
}

void AnsweredDialogs::save_file(const SaveDialogRequest&, PathChoice done) { answer(std::move(done)); }

void AnsweredDialogs::pick_folder(const FolderDialogRequest&, PathChoice done) { answer(std::move(done)); }

}  // namespace zuvo::webshell
