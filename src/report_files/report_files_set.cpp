/*
 * Connects the page's commands to `ReportFilesCommands`. Each call runs on a worker thread, has
 * its arguments turned into typed values, runs one method and answers with a value or one
 * sentence. Methods that need a dialog post it to the main thread and block on a future until the
 * callback answers. One shared `Set` holds the state, the dialogs and the commands for as long as
 * a command refers to it; at exit the command set's last function ends the waits so that workers
 * can finish.
 */
#include "report_files_set.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>

#include "refusal.hpp"
#include "report_files_commands.hpp"

namespace zuvo::report_files {

namespace {

using webshell::ArgKind;
using webshell::ArgSpec;
using webshell::CommandCall;
using webshell::CommandReply;
using webshell::CommandThread;

// The shell's dialogs run on the main thread and answer through a callback; the commands
// wait for them on their worker thread, holding no lock.
class ShellFileDialogs : public FileDialogs {
 public:
  ShellFileDialogs(webshell::MainThread& main, webshell::DialogService& dialogs) : main_(main), dialogs_(dialogs) {}

  // Stops every wait for a dialog; the application is exiting.
  void abandon() { abandoned_.store(true); }

  std::optional<PickedLocation> choose_folder(const FolderPickerRequest& request) override {
    return wait_for([&](webshell::PathChoice done) {
      dialogs_.pick_folder(webshell::FolderDialogRequest{request.title, request.start_folder}, std::move(done));
    });
  }

  std::optional<PickedLocation> choose_save_target(const SavePanelRequest& request) override {
    webshell::SaveDialogRequest save{request.title, request.start_folder, request.proposed_name,
                                     {webshell::FileFilter{request.filter_name, {request.filter_extension}}}};
    return wait_for([&](webshell::PathChoice done) { dialogs_.save_file(save, std::move(done)); });
  }

 private:
  // Turns a callback on the main thread into a return value on the calling one; the result is
  // empty when the callback delivers no path. Must not be called on the main thread, which it
  // would block before the posted dialog could open.
  template <class Open>
  std::optional<PickedLocation> wait_for(Open&& open) {
    // Owned by the callback: a dialog that is dropped without answering breaks the promise
    // instead of leaving the command waiting for ever.
    auto chosen = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
    auto answer = chosen->get_future();
    main_.post([&open, done = webshell::PathChoice([chosen](std::optional<std::filesystem::path> path) {
                  chosen->set_value(std::move(path));
                })]() mutable { open(std::move(done)); });
    // Leaves the callback as the only owner of the promise. With this reference kept, a dropped
    // callback would not break the promise, and the loop below would run until exit.
    chosen.reset();
    // At exit the event loop stops answering dialogs; the worker must not wait for ever, or
    // it could never be joined.
    while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (abandoned_.load()) refuse_general();
    }
    // Throws when the promise was broken; that is no `Refusal`, so `answer_with` gives the page
    // the general sentence.
    const auto path = answer.get();
    if (!path) return std::nullopt;
    return PickedLocation{*path};
  }

  webshell::MainThread& main_;
  webshell::DialogService& dialogs_;
  std::atomic<bool> abandoned_{false};
};

// A missing name or a value that is not a string throws a JSON exception, not a `Refusal`, and so
// ends in the general sentence.
std::string text_arg(const CommandCall& call, const char* name) { return call.args.at(name).get<std::string>(); }

Format format_arg(const CommandCall& call) {
  const auto format = parse_format(text_arg(call, "format"));
  if (!format) throw Refusal("The argument format must be \"pdf\" or \"xlsx\".");
  return *format;
}

// The argument is declared as `any`, so its shape is checked here: "destination" names the current
// folder, {"saved": "t1"} names the receipt t1, and {"saved": 5} is refused.
RevealTarget target_arg(const CommandCall& call) {
  const nlohmann::json& target = call.args.at("target");
  if (target == "destination") return RevealDestination{};
  if (target.is_object() && target.contains("saved") && target["saved"].is_string()) {
    return RevealSaved{target["saved"].get<std::string>()};
  }
  throw Refusal("The argument target must be \"destination\" or {\"saved\": token}.");
}

ParentWindow parent_of(const CommandCall& call) {
  if (call.window.empty()) return std::nullopt;
  return call.window;
}

// Absent bytes become an empty span, which `check_report_bytes` refuses because 0 is below its
// minimum of 8. Otherwise the span only views the call's buffer and must not be used after the
// call.
std::span<const std::uint8_t> bytes_arg(const CommandCall& call) {
  if (!call.bytes) return {};
  return *call.bytes;
}

}  // namespace

// Only absolute values count; an unset, empty or relative one falls through to the next. With
// XDG_CONFIG_HOME "cfg" and HOME "/home/u", the identifier "app" gives "/home/u/.config/app".
std::optional<std::filesystem::path> config_dir_for(const std::string& app_identifier) {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / app_identifier;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".config" / app_identifier;
  }
  return std::nullopt;
}

// `files` loads from the member `preferences`, so `preferences` must stay declared before it in
// the struct.
ReportFilesPlugin::ReportFilesPlugin(PreferenceFile preference_file)
    : preferences(std::move(preference_file)), files(preferences.load()) {}

std::shared_ptr<ReportFilesPlugin> set_up_report_files(const std::optional<std::filesystem::path>& config_dir) {
  return std::make_shared<ReportFilesPlugin>(PreferenceFile(config_dir));
}

webshell::CommandSet make_report_files_commands(webshell::ShellServices& services,
                                                std::shared_ptr<ReportFilesPlugin> plugin) {
  // Member order matters: `commands` keeps references to `dialogs` and to the plugin's files, so
  // both are built before it and destroyed after it.
  struct Set {
    Set(std::shared_ptr<ReportFilesPlugin> owner, webshell::ShellServices& services)
        : plugin(std::move(owner)),
          dialogs(services.main, services.dialogs),
          commands(plugin->files, plugin->preferences, dialogs, services.opener) {}
    std::shared_ptr<ReportFilesPlugin> plugin;
    ShellFileDialogs dialogs;
    ReportFilesCommands commands;
  };
  const auto set = std::make_shared<Set>(std::move(plugin), services);
  const ArgSpec session{"session", ArgKind::string};
  // Copies `set` into each command to keep it alive, and wraps the body in `answer_with` so that a
  // thrown exception becomes an error reply.
  const auto command = [set](std::string name, std::vector<ArgSpec> args, auto body) {
    return webshell::sync_command(std::move(name), std::move(args), CommandThread::worker,
                                  [set, body](const CommandCall& call) {
                                    return answer_with(kGeneralSentence, [&] { return body(set->commands, call); });
                                  });
  };
  using C = ReportFilesCommands;
  return webshell::CommandSet{
      "report-files",
      {
          command("begin_session", {}, [](C& c, const CommandCall&) { return Json(c.begin_session()); }),
          command("end_session", {session},
                  [](C& c, const CommandCall& call) {
                    c.end_session(text_arg(call, "session"));
                    return Json(nullptr);
                  }),
          command("get_destination", {session},
                  [](C& c, const CommandCall& call) { return c.get_destination(text_arg(call, "session")); }),
          command("choose_destination", {session},
                  [](C& c, const CommandCall& call) {
                    return c.choose_destination(text_arg(call, "session"), parent_of(call));
                  }),
          command("save_report",
                  {session,
                   {"format", ArgKind::string},
                   {"suggestedName", ArgKind::string},
                   {"bytes", ArgKind::bytes, false, kInvalidReportSentence}},
                  [](C& c, const CommandCall& call) {
                    return c.save_report(text_arg(call, "session"), format_arg(call), text_arg(call, "suggestedName"),
                                         bytes_arg(call), parent_of(call));
                  }),
          command("reveal_location", {session, {"target", ArgKind::any}},
                  [](C& c, const CommandCall& call) {
                    c.reveal_location(text_arg(call, "session"), target_arg(call));
                    return Json(nullptr);
                  }),
          command("open_saved_pdf", {session, {"token", ArgKind::string}},
                  [](C& c, const CommandCall& call) {
                    c.open_saved_pdf(text_arg(call, "session"), text_arg(call, "token"));
                    return Json(nullptr);
                  }),
      },
      [set] { set->dialogs.abandon(); }};
}

}  // namespace zuvo::report_files
