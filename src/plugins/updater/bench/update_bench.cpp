// Benchmark: a 60 MB package checked, downloaded, verified and installed from a
// loopback feed through the real transport. Prints the wall time (the goal is
// under 3 s) and the peak memory, which stays near the stream buffers.
//   zuvo-update-bench [MEGABYTES]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

#include "plugins/testing/command_call.h"
#include "plugins/updater/minisign.h"
#include "plugins/updater/tests/loopback_server.h"
#include "plugins/updater/updater_commands.h"

namespace fs = std::filesystem;
using namespace zuvo;
using namespace zuvo::updater;

namespace {

struct NoEvents final : webshell::EventSink {
  void emit(const std::string &, const nlohmann::json &) override { ++count; }
  void emit_to(const std::string &, const std::string &,
               const nlohmann::json &) override {
    ++count;
  }
  int count = 0;
};

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
  const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 60;
  const fs::path root = fs::temp_directory_path() /
                        ("zuvo-update-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "app");
  std::ofstream(root / "app" / "zuvo") << "old";
  const fs::path package = root / "package";
  StreamingDigest digest;
  {
    std::ofstream out(package, std::ios::binary);
    std::mt19937_64 noise(7);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < megabytes; ++i) {
      for (auto &c : block)
        c = char(noise());
      digest.add(block.data(), block.size());
      out.write(block.data(), std::streamsize(block.size()));
    }
  }
  const auto key = generate_key_pair();
  const auto signature = signature_text(
      sign_digest(key, digest.finish(), "timestamp:1 file:zuvo version:1.0.7"));
  const std::string length = std::to_string(megabytes << 20);
  const long before_kib = peak_kib();

  testing::LoopbackServer packages(
      {{"HTTP/1.1 200 OK\r\nContent-Length: " + length +
            "\r\nConnection: close\r\n\r\n",
        {},
        package}});
  const nlohmann::json entry = {{"url", packages.origin() + "/zuvo-1.0.7"},
                                {"signature", signature}};
  const nlohmann::json feed = {
      {"version", "1.0.7"},
      {"platforms", {{"linux-" + machine_arch(), entry}}}};
  testing::LoopbackServer feeds({testing::reply("200 OK", "", feed.dump())});

  plugins::testing::QueuedMainThread main;
  NoEvents events;
  webshell::ResourceTable resources;
  const auto pub = public_key_text(key);
  UpdaterSettings settings{
      {feeds.origin() + "/{{target}}-{{arch}}.json"},
      to_base64(reinterpret_cast<const std::uint8_t *>(pub.data()), pub.size()),
      "1.0.6",
      "linux",
      machine_arch(),
      {{feeds.origin(), packages.origin()}},
      root / "cache",
      root / "app" / "zuvo"};
  const auto commands = make_updater_commands(
      main, events, resources, settings, make_curl_transport(settings.sources));
  const auto started = std::chrono::steady_clock::now();
  const auto offered = plugins::testing::answer(commands, "check");
  const auto rid = offered.ok() && offered.json().is_object()
                       ? offered.json()["rid"]
                       : nlohmann::json();
  const auto downloaded = plugins::testing::answer(
      commands, "download", {{"rid", rid}}, nullptr, &main);
  const auto installed =
      plugins::testing::answer(commands, "install", {{"rid", rid}});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  const bool ok =
      offered.ok() && downloaded.ok() && installed.ok() &&
      fs::file_size(root / "app" / "zuvo") == fs::file_size(package);
  std::printf("update of %zu MB: %s in %.2f s (goal: under 3 s); peak memory "
              "grew by %ld KiB; %d progress events\n",
              megabytes, ok ? "installed" : "FAILED", seconds,
              peak_kib() - before_kib, events.count);
  if (!ok)
    std::fprintf(stderr, "%s%s%s\n", offered.sentence().c_str(),
                 downloaded.sentence().c_str(), installed.sentence().c_str());
  fs::remove_all(root);
  return ok ? 0 : 1;
}
