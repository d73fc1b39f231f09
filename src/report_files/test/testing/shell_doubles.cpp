/*
 * Answers dialogs from a stored path and runs commands by name, all on the calling thread.
 * call_command throws when the name is unknown or the handler stays silent, so a broken setup
 * cannot pass for a refusal.
 */
#include "shell_doubles.hpp"

#include <stdexcept>

namespace zuvo::report_files::testing {

void ScriptedDialogService::save_file(const webshell::SaveDialogRequest& request, webshell::PathChoice done) {
  saves.push_back(request);
  done(answer);
}

void ScriptedDialogService::pick_folder(const webshell::FolderDialogRequest&, webshell::PathChoice done) {
  done(answer);
}

webshell::CommandReply call_command(const webshell::CommandSet& set, const std::string& name, nlohmann::json args,
                                    std::shared_ptr<const webshell::Bytes> bytes) {
  for (const auto& command : set.commands) {
    if (command.name != name) continue;
    std::optional<webshell::CommandReply> reply;
    command.handler(webshell::CommandCall{std::move(args), std::move(bytes), "main"},
                    [&](webshell::CommandReply answer) { reply = std::move(answer); });
    // The reply lands in a local variable, so the handler has to answer before it returns.
    if (!reply) throw std::logic_error(name + " did not answer");
    return *reply;
  }
  throw std::logic_error("no command " + name);
}

}  // namespace zuvo::report_files::testing
