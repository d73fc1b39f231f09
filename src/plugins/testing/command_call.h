// Calls one command of a set as the bridge would: the page's arguments are
// decoded against the command's declared ones first, then the handler runs.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "webshell/bridge.h"
#include "webshell/commands.h"
#include "webshell/services.h"

namespace zuvo::plugins::testing {

// Main-thread work waits until the test runs it.
struct QueuedMainThread final : webshell::MainThread {
  void post(std::function<void()> work) override { queue.push_back(std::move(work)); }
  void drain() {
    while (!queue.empty()) {
      auto work = std::move(queue.front());
      queue.pop_front();
      work();
    }
  }
  std::deque<std::function<void()>> queue;
};

// The reply, or none when the command has not answered (yet).
inline std::optional<webshell::CommandReply> call(const webshell::CommandSet& set, const std::string& name,
                                                  const nlohmann::json& args = nlohmann::json::object(),
                                                  std::shared_ptr<const webshell::Bytes> bytes = nullptr,
                                                  QueuedMainThread* main = nullptr) {
  for (const auto& command : set.commands) {
    if (command.name != name) continue;
    const std::string full = "plugin:" + set.name + "|" + name;
    auto decoded = webshell::decode_args(full, command.args, args.dump(), std::move(bytes));
    if (!decoded.ok) return webshell::CommandReply::error(decoded.sentence);
    decoded.call.window = "main";
    auto reply = std::make_shared<std::optional<webshell::CommandReply>>();
    command.handler(std::move(decoded.call), [reply](webshell::CommandReply r) { *reply = std::move(r); });
    if (main) main->drain();
    return *reply;
  }
  throw std::logic_error("no command " + name + " in " + set.name);
}

// For commands that must answer: the reply itself.
inline webshell::CommandReply answer(const webshell::CommandSet& set, const std::string& name,
                                     const nlohmann::json& args = nlohmann::json::object(),
                                     std::shared_ptr<const webshell::Bytes> bytes = nullptr,
                                     QueuedMainThread* main = nullptr) {
  auto reply = call(set, name, args, std::move(bytes), main);
  if (!reply) throw std::logic_error(name + " did not answer");
  return *reply;
}

}  // namespace zuvo::plugins::testing
