#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "webshell/commands.h"
#include "webshell/services.h"

namespace zuvo::report_files::testing {

// Main-thread work runs at once; the dialogs answer from a script like the user would.
class InlineMainThread : public webshell::MainThread {
 public:
  void post(std::function<void()> work) override { work(); }
};

class ScriptedDialogService : public webshell::DialogService {
 public:
  std::optional<std::filesystem::path> answer;
  std::vector<webshell::SaveDialogRequest> saves;
  void save_file(const webshell::SaveDialogRequest& request, webshell::PathChoice done) override;
  void pick_folder(const webshell::FolderDialogRequest& request, webshell::PathChoice done) override;
};

class NoEvents : public webshell::EventSink {
 public:
  void emit(const std::string&, const nlohmann::json&) override {}
  void emit_to(const std::string&, const std::string&, const nlohmann::json&) override {}
};

class NoPrint : public webshell::PrintService {
 public:
  webshell::PdfFacts inspect_pdf(const std::vector<std::uint8_t>&) override { return {}; }
  PanelId show_pdf(std::vector<std::uint8_t>, const std::string&, std::function<void(webshell::Outcome)>) override {
    return 0;
  }
  void close(PanelId) override {}
};

// Runs one command of a set the way the bridge does, after decoding, and returns its answer.
webshell::CommandReply call_command(const webshell::CommandSet& set, const std::string& name, nlohmann::json args,
                                    std::shared_ptr<const webshell::Bytes> bytes = nullptr);

}  // namespace zuvo::report_files::testing
