// The page's update service ("plugin:updater|…"): `check` asks the feed for a
// newer release and holds it under a number, `download` streams its package
// into the user's cache and checks its signature, `install` puts it in place of
// the running executable. Each step is the page's own call, made after a
// button.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "transfer.h"
#include "webshell/commands.h"
#include "webshell/resource_table.h"
#include "webshell/services.h"

namespace zuvo::updater {

struct UpdaterSettings {
  std::vector<std::string>
      endpoints;      // with {{target}}, {{arch}} and {{current_version}}
  std::string pubkey; // the key file's text in base64
  std::string running_version;
  std::string target = "linux";
  std::string arch; // the machine's, as uname names it
  SourcePolicy sources;
  std::filesystem::path cache_dir;  // where downloads wait, made 0700
  std::filesystem::path executable; // the file an install replaces
};

// $XDG_CACHE_HOME/<identifier>/updates, else ~/.cache/<identifier>/updates.
std::filesystem::path update_cache_dir(const std::string &identifier);
// The endpoint with its placeholders filled in.
std::string feed_address(std::string endpoint, const UpdaterSettings &settings);

webshell::CommandSet
make_updater_commands(webshell::MainThread &main, webshell::EventSink &events,
                      webshell::ResourceTable &resources,
                      UpdaterSettings settings,
                      std::shared_ptr<Transport> transport);

} // namespace zuvo::updater
