// Command registration: how a command set offers named commands to the page.
// A set is a small table of commands; the bridge checks the permission list,
// decodes the declared arguments and runs the handler on the main thread or on
// the worker pool. Results always travel back to the page on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zuvo::webshell {

enum class CommandThread { main, worker };

// What one declared argument must be. `bytes` accepts a Uint8Array (sent without
// a JSON detour) or a JSON array of integers 0..255, at most 128 MiB.
enum class ArgKind { string, boolean, integer, number, object, array, any, bytes };

struct ArgSpec {
  std::string name;  // camelCase, exactly as the page sends it
  ArgKind kind = ArgKind::any;
  bool nullable = false;  // null or absent is accepted and decoded as null
  // Bytes only: the command's own answer to more than kMaxBytesArgument; empty for the bridge's.
  std::string too_large{};
};

// A command's answer: a JSON value, or one plain sentence for the user.
class CommandReply {
 public:
  static CommandReply value(nlohmann::json v = nullptr) { return CommandReply(true, std::move(v), {}); }
  static CommandReply error(std::string sentence) { return CommandReply(false, nullptr, std::move(sentence)); }

  bool ok() const { return ok_; }
  const nlohmann::json& json() const { return value_; }
  const std::string& sentence() const { return sentence_; }

 private:
  CommandReply(bool ok, nlohmann::json v, std::string s) : ok_(ok), value_(std::move(v)), sentence_(std::move(s)) {}
  bool ok_;
  nlohmann::json value_;
  std::string sentence_;
};

using Bytes = std::vector<std::uint8_t>;

struct CommandCall {
  // An object holding exactly the declared arguments, already checked against
  // their kinds (a nullable argument the page left out is null here). A `bytes`
  // argument is not in it; it is in `bytes`.
  nlohmann::json args = nlohmann::json::object();
  std::shared_ptr<const Bytes> bytes;  // the declared `bytes` argument, else null
  std::string window;                  // label of the calling window ("main")
};

// Answers a call exactly once, from any thread; the page receives it on the main thread.
using Responder = std::function<void(CommandReply)>;
using CommandHandler = std::function<void(CommandCall, Responder)>;
using SyncHandler = std::function<CommandReply(const CommandCall&)>;

struct Command {
  std::string name;  // snake_case, as in the permission list ("save_report")
  std::vector<ArgSpec> args;
  CommandThread thread = CommandThread::main;
  CommandHandler handler;
};

// A command that answers as soon as its handler returns.
inline Command sync_command(std::string name, std::vector<ArgSpec> args, CommandThread thread, SyncHandler fn) {
  return Command{std::move(name), std::move(args), thread,
                 [fn = std::move(fn)](CommandCall call, Responder respond) { respond(fn(call)); }};
}

struct CommandSet {
  std::string name;  // as in the permission list: "report-files", "dialog", ...
  std::vector<Command> commands;
  std::function<void()> on_exit;  // exit work, on the main thread, before the event loop ends
};

}  // namespace zuvo::webshell
