// The IPC bridge's native half: every call from the page passes the permission
// check and the argument decoding here before a command runs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "commands.h"
#include "permissions.h"
#include "services.h"
#include "worker_pool.h"

namespace zuvo::webshell {

struct IpcRequest {
  std::string window;      // label of the calling window
  bool local = false;      // the page was served by the app protocol
  std::string command;     // "plugin:<set>|<name>" or a bare name
  std::string args_json;   // the page's arguments as JSON text
  std::shared_ptr<const Bytes> bytes;  // a Uint8Array `bytes` argument, sent as is
};

inline constexpr std::size_t kMaxBytesArgument = 128u * 1024 * 1024;

class Bridge {
 public:
  Bridge(const PermissionList& permissions, MainThread& main, WorkerPool& workers);

  void set_bare_commands(std::vector<Command> commands);
  void add_set(CommandSet set);  // throws when a set of that name exists
  bool has_set(std::string_view name) const;

  // Answers on the main thread through `reply`, exactly once.
  void handle(IpcRequest request, std::function<void(CommandReply)> reply);

  void run_exit_work();

 private:
  const Command* find(const IpcRequest& request, std::string& refusal) const;

  const PermissionList& permissions_;
  MainThread& main_;
  WorkerPool& workers_;
  std::map<std::string, Command, std::less<>> bare_;
  std::vector<CommandSet> sets_;
};

// Checks `args` against `specs`; answers the decoded call or a sentence naming the argument.
struct DecodedArgs {
  bool ok = false;
  CommandCall call;
  std::string sentence;
};
DecodedArgs decode_args(std::string_view command, const std::vector<ArgSpec>& specs, std::string_view args_json,
                        std::shared_ptr<const Bytes> bytes);

}  // namespace zuvo::webshell
