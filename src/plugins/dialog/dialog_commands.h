// The page's save dialog ("plugin:dialog|save"): the picked file joins the
// file-system scope for the rest of the run, so the page can then write it.
#pragma once

#include <optional>
#include <string>

#include "webshell/commands.h"
#include "webshell/services.h"

namespace zuvo::dialog {

// The request for the page's {defaultPath, filters, title}, or the sentence that
// says what is wrong with them.
struct SaveRequestResult {
  std::optional<webshell::SaveDialogRequest> request;
  std::string sentence;
};
SaveRequestResult save_request_from(const nlohmann::json& args);

webshell::CommandSet make_dialog_commands(webshell::DialogService& dialogs, webshell::FileScope& scope);

}  // namespace zuvo::dialog
