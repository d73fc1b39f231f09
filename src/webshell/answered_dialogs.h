// A dialog service that answers every save and folder dialog with one fixed path,
// without showing anything. Used only when a WebDriver session drives the shell, so
// end-to-end tests can save through the real bridge and the real report commands.
#pragma once

#include <filesystem>

#include "services.h"

namespace zuvo::webshell {

// The environment setting that selects it; honoured only under the driver.
inline constexpr const char* kTestDialogAnswerVariable = "ZUVO_TEST_DIALOG_ANSWER";

class AnsweredDialogs final : public DialogService {
 public:
  AnsweredDialogs(MainThread& main, std::filesystem::path answer) : main_(main), answer_(std::move(answer)) {}
  void save_file(const SaveDialogRequest& request, PathChoice done) override;
  void pick_folder(const FolderDialogRequest& request, PathChoice done) override;

 private:
  void answer(PathChoice done);
  MainThread& main_;
  std::filesystem::path answer_;
};

}  // namespace zuvo::webshell
