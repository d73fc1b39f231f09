#include "process_commands.h"

#include <spawn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>

extern char** environ;

namespace zuvo::process {
namespace {

std::mutex relaunch_mutex;
std::optional<Relaunch> pending;

}  // namespace

std::filesystem::path running_executable() {
  std::error_code ec;
  std::string p = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec || p.empty()) return "zuvo-vizedov-arozov";
  // An update that replaced the file leaves the old one marked as deleted.
  constexpr std::string_view deleted = " (deleted)";
  if (p.ends_with(deleted)) p.erase(p.size() - deleted.size());
  return p;
}

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

std::vector<std::string> relaunch_arguments(std::vector<std::string> args) {
  std::erase(args, "--autostart");
  return args;
}

void request_relaunch(Relaunch launch) {
  std::lock_guard lock(relaunch_mutex);
  pending = std::move(launch);
}

std::optional<Relaunch> take_relaunch() {
  std::lock_guard lock(relaunch_mutex);
  return std::exchange(pending, std::nullopt);
}

std::string spawn(const Relaunch& launch) {
  std::vector<std::string> words{launch.executable.string()};
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, launch.executable.c_str(), nullptr, nullptr, argv.data(), environ);
  return rc == 0 ? std::string() : std::string(std::strerror(rc));
}

webshell::CommandSet make_process_commands(webshell::MainThread& main, std::function<void(int)> exit, Relaunch launch) {
  using webshell::CommandReply;
  // The answer is posted before the exit, so the page hears it while the loop still runs.
  webshell::Command restart{"restart", {}, webshell::CommandThread::main,
                            [&main, exit, launch](webshell::CommandCall, webshell::Responder respond) {
                              request_relaunch(launch);
                              respond(CommandReply::value());
                              main.post([exit] { exit(0); });
                            }};
  webshell::Command quit{"exit", {{"code", webshell::ArgKind::integer, true}}, webshell::CommandThread::main,
                         [&main, exit](webshell::CommandCall call, webshell::Responder respond) {
                           const auto code = call.args["code"].is_null() ? 0 : call.args["code"].get<long long>();
                           if (code < 0 || code > 255)
                             return respond(CommandReply::error("The exit code must be a whole number from 0 to 255."));
                           respond(CommandReply::value());
                           main.post([exit, code] { exit(int(code)); });
                         }};
  return webshell::CommandSet{"process", {std::move(restart), std::move(quit)}, {}};
}

}  // namespace zuvo::process
