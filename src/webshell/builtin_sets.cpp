#include "builtin_sets.h"

#include "app.h"

namespace zuvo::webshell {
namespace {

using K = ArgKind;
constexpr auto kMain = CommandThread::main;

// The shell's version; the product's own version is the configuration's.
constexpr const char* kShellVersion = "1.0.0";

CommandSet app_set(App& app) {
  const Identity& id = app.config().identity;
  auto answer = [](nlohmann::json v) { return [v](const CommandCall&) { return CommandReply::value(v); }; };
  CommandSet set{"app", {}, {}};
  set.commands = {
      sync_command("name", {}, kMain, answer(product_name_or_default(id))),
      sync_command("version", {}, kMain, answer(id.version)),
      sync_command("identifier", {}, kMain, answer(id.identifier)),
      sync_command("bundle_type", {}, kMain, answer(nullptr)),
      sync_command("supports_multiple_windows", {}, kMain, answer(false)),
      sync_command("shell_version", {}, kMain, answer(kShellVersion)),
  };
  return set;
}

// Listeners live in the page; the native side only checks and acknowledges them,
// so that listening goes through the permission list like every other call.
CommandSet event_set(App& app) {
  CommandSet set{"event", {}, {}};
  set.commands = {
      sync_command("listen", {{"event", K::string}, {"handler", K::integer}}, kMain,
                   [](const CommandCall& c) { return CommandReply::value(c.args["handler"]); }),
      sync_command("unlisten", {{"event", K::string}, {"eventId", K::integer}}, kMain,
                   [](const CommandCall&) { return CommandReply::value(); }),
      sync_command("emit", {{"event", K::string}, {"payload", K::any, true}}, kMain,
                   [&app](const CommandCall& c) {
                     app.emit(c.args["event"], c.args["payload"]);
                     return CommandReply::value();
                   }),
      sync_command("emit_to", {{"target", K::string}, {"event", K::string}, {"payload", K::any, true}}, kMain,
                   [&app](const CommandCall& c) {
                     app.emit_to(c.args["target"], c.args["event"], c.args["payload"]);
                     return CommandReply::value();
                   }),
  };
  return set;
}

// The page lets go of what it holds by number, such as an update it will not take.
CommandSet resources_set(App& app) {
  CommandSet set{"resources", {}, {}};
  set.commands = {
      sync_command("close", {{"rid", K::integer}}, kMain,
                   [&app](const CommandCall& c) {
                     const auto rid = c.args["rid"].get<long long>();
                     if (rid <= 0 || rid > 0xffffffffLL || !app.resources().close(ResourceTable::Rid(rid)))
                       return CommandReply::error("Nothing is held under that number; it may have been closed already.");
                     return CommandReply::value();
                   }),
  };
  return set;
}

}  // namespace

std::vector<CommandSet> builtin_command_sets(App& app) {
  std::vector<CommandSet> sets;
  sets.push_back(app_set(app));
  sets.push_back(event_set(app));
  sets.push_back(resources_set(app));
  return sets;
}

}  // namespace zuvo::webshell
