/*
 * Takes a page's call from raw request to reply. handle() looks the command up, decodes its
 * arguments against the command's specs, then runs the handler on the calling thread or on a
 * worker; a refusal at either of the first two steps becomes an error reply and the handler never
 * starts. Refusals, results and caught exceptions all leave through the same responder. Command
 * sets are expected to be registered before calls arrive, since lookups read the lists without a
 * lock.
 */
#include "bridge.h"

#include <atomic>
#include <stdexcept>

namespace zuvo::webshell {
using nlohmann::json;

namespace {

constexpr std::size_t kMaxNesting = 256;

// Shortens a command for messages: plugin:window|close is shown as close, and a bare name is shown
// whole.
std::string display_name(std::string_view command) {
  const auto bar = command.find('|');
  return std::string(bar == std::string_view::npos ? command : command.substr(bar + 1));
}

// Deeply nested input is refused before parsing so that no recursion can run away.
bool nesting_within_limit(std::string_view text) {
  // Brackets inside strings do not count, so the text "[[[" has depth 0, and an escaped quote does
  // not end its string. Depth 256 passes and the 257th open bracket is refused. A stray closing
  // bracket is ignored here, which keeps the unsigned depth from wrapping, and is left for the
  // parser to reject.
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return false;
    } else if ((c == ']' || c == '}') && depth > 0) --depth;
  }
  return true;
}

const char* kind_words(ArgKind kind) {
  switch (kind) {
    case ArgKind::string: return "text";
    case ArgKind::boolean: return "true or false";
    case ArgKind::integer: return "a whole number";
    case ArgKind::number: return "a number";
    case ArgKind::object: return "an object";
    case ArgKind::array: return "a list";
    case ArgKind::bytes: return "bytes (a Uint8Array)";
    case ArgKind::any: return "a value";
  }
  return "a value";
}

bool matches(ArgKind kind, const json& v) {
  switch (kind) {
    case ArgKind::string: return v.is_string();
    case ArgKind::boolean: return v.is_boolean();
    // Goes by how the number was written: 3 is an integer, 3.0 is not, though both pass as a
    // number.
    case ArgKind::integer: return v.is_number_integer();
    case ArgKind::number: return v.is_number();
    case ArgKind::object: return v.is_object();
    case ArgKind::array: return v.is_array();
    case ArgKind::any: return true;
    case ArgKind::bytes: return v.is_array();
  }
  return false;
}

std::shared_ptr<const Bytes> bytes_from_json(const json& v) {
  auto out = std::make_shared<Bytes>();
  out->reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_number_integer()) return nullptr;
    // An unsigned value too large for 64 signed bits turns negative here, so the range check
    // refuses it as well. An empty list gives an empty buffer, not the null that signals failure.
    const auto n = e.get<std::int64_t>();
    if (n < 0 || n > 255) return nullptr;
    out->push_back(std::uint8_t(n));
  }
  return out;
}

}  // namespace

DecodedArgs decode_args(std::string_view command, const std::vector<ArgSpec>& specs, std::string_view args_json,
                        std::shared_ptr<const Bytes> bytes) {
  const std::string name = display_name(command);
  DecodedArgs out;
  json args;
  if (args_json.empty()) {
    args = json::object();
  } else {
    if (!nesting_within_limit(args_json)) {
      out.sentence = "The arguments of " + name + " are nested too deeply to be read.";
      return out;
    }
    // With exceptions switched off, malformed text comes back as a discarded value and can be
    // answered with a sentence.
    args = json::parse(args_json, nullptr, false);
    if (args.is_discarded()) {
      out.sentence = "The arguments of " + name + " could not be read.";
      return out;
    }
    if (args.is_null()) args = json::object();
  }
  if (!args.is_object()) {
    out.sentence = "The arguments of " + name + " must be an object of named values.";
    return out;
  }
  // Only arguments named in the specs are copied to the call, so extra ones from the page are
  // dropped without an error. The first bad argument ends the decoding.
  for (const auto& spec : specs) {
    const auto it = args.find(spec.name);
    // An explicit null counts the same as a missing argument.
    const bool absent = it == args.end() || it->is_null();
    if (spec.kind == ArgKind::bytes) {
      const auto too_large = [&] {
        out.sentence = spec.too_large.empty() ? "The argument " + spec.name + " of " + name + " is larger than 128 MiB."
                                              : spec.too_large;
        return out;
      };
      // Bytes sent beside the JSON win over a list inside it and are shared rather than copied.
      // Exactly 134,217,728 bytes (128 * 1024 * 1024) still pass.
      if (bytes) {
        if (bytes->size() > kMaxBytesArgument) return too_large();
        out.call.bytes = bytes;
        continue;
      }
      if (absent && spec.nullable) continue;
      if (absent || !it->is_array()) {
        out.sentence = "The command " + name + " needs the argument " + spec.name + " as " + kind_words(spec.kind) + ".";
        return out;
      }
      // Checked before the conversion, so an oversized list never gets a second buffer allocated
      // for it.
      if (it->size() > kMaxBytesArgument) return too_large();
      auto converted = bytes_from_json(*it);
      if (!converted) {
        out.sentence = "The argument " + spec.name + " of " + name +
                       " must hold bytes (whole numbers from 0 to 255), at most 128 MiB.";
        return out;
      }
      out.call.bytes = std::move(converted);
      continue;
    }
    if (absent) {
      if (spec.nullable) {
        // The key is stored with null, so a handler finds it present whether the page left it out
        // or sent null.
        out.call.args[spec.name] = nullptr;
        continue;
      }
      out.sentence = "The command " + name + " needs the argument " + spec.name + " as " + kind_words(spec.kind) + ".";
      return out;
    }
    if (!matches(spec.kind, *it)) {
      out.sentence = "The argument " + spec.name + " of " + name + " must be " + kind_words(spec.kind) + ".";
      return out;
    }
    out.call.args[spec.name] = *it;
  }
  out.ok = true;
  return out;
}

Bridge::Bridge(const PermissionList& permissions, MainThread& main, WorkerPool& workers)
    : permissions_(permissions), main_(main), workers_(workers) {}

void Bridge::set_bare_commands(std::vector<Command> commands) {
  bare_.clear();
  for (auto& c : commands) {
    // The name is copied first because the command, name included, is moved into the map. When two
    // commands share a name, the first one is kept.
    std::string name = c.name;
    bare_.emplace(std::move(name), std::move(c));
  }
}

void Bridge::add_set(CommandSet set) {
  if (has_set(set.name)) throw std::logic_error("the command set " + set.name + " is registered twice");
  sets_.push_back(std::move(set));
}

bool Bridge::has_set(std::string_view name) const {
  for (const auto& s : sets_)
    if (s.name == name) return true;
  return false;
}

const Command* Bridge::find(const IpcRequest& request, std::string& refusal) const {
  const std::string& cmd = request.command;
  const std::string not_allowed = "The command " + cmd + " is not allowed for this page.";
  const std::string not_found = "The command " + cmd + " was not found.";
  // Checked before any lookup, so a page not served by the app protocol gets the same refusal
  // whether or not the command exists.
  if (!request.local) {
    refusal = not_allowed;
    return nullptr;
  }
  if (!cmd.starts_with("plugin:")) {
    const auto it = bare_.find(cmd);
    if (it == bare_.end()) {
      refusal = not_found;
      return nullptr;
    }
    return &it->second;
  }
  // Permission comes before the search, so a plugin command that is not allowed is reported that
  // way even when no set has it.
  if (!permissions_.allows(cmd, request.window, request.local)) {
    refusal = not_allowed;
    return nullptr;
  }
  const auto bar = cmd.find('|');
  // Position 7 is just past "plugin:". In plugin:window|close the bar is at 13, so 13 - 7 = 6
  // characters give window, and the rest after the bar gives close.
  const std::string set_name = cmd.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
  const std::string command_name = bar == std::string::npos ? "" : cmd.substr(bar + 1);
  for (const auto& set : sets_) {
    if (set.name != set_name) continue;
    for (const auto& c : set.commands)
      if (c.name == command_name) return &c;
  }
  refusal = not_found;
  return nullptr;
}

void Bridge::handle(IpcRequest request, std::function<void(CommandReply)> reply) {
  // Every answer reaches the page on the main thread, once, whichever thread answers.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Responder respond = [this, answered, reply = std::move(reply)](CommandReply r) {
    // The copies of the responder share one flag, and exchange() returns its old value, so only
    // the first answer gets through even if two threads answer together.
    if (answered->exchange(true)) return;
    main_.post([reply, r = std::move(r)] { reply(r); });
  };

  std::string refusal;
  const Command* command = find(request, refusal);
  if (!command) return respond(CommandReply::error(refusal));

  DecodedArgs decoded = decode_args(request.command, command->args, request.args_json, request.bytes);
  if (!decoded.ok) return respond(CommandReply::error(decoded.sentence));
  decoded.call.window = request.window;

  // The handler is copied into the task, so a worker does not depend on the pointer that find()
  // returned. If a handler answers and then throws, the error reply is dropped by the shared flag.
  auto run = [handler = command->handler, call = std::move(decoded.call), respond]() mutable {
    try {
      handler(std::move(call), respond);
    } catch (const std::exception&) {
      respond(CommandReply::error("The command could not be completed."));
    }
  };
  // A command that is not for a worker runs before handle() returns, but its reply is still posted
  // to the main loop.
  if (command->thread == CommandThread::worker) workers_.submit(std::move(run));
  else run();
}

void Bridge::run_exit_work() {
  // Hooks run in the order the sets were registered, on the calling thread.
  for (auto& set : sets_)
    if (set.on_exit) set.on_exit();
}

}  // namespace zuvo::webshell
