// The status-bar icon and the files it is drawn from.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/backend.h"

namespace zuvo::webshell::gtk {

// A private folder holding the tray image; removed with this object.
class TrayImageFolder {
 public:
  TrayImageFolder() = default;
  TrayImageFolder(const TrayImageFolder&) = delete;
  TrayImageFolder& operator=(const TrayImageFolder&) = delete;
  ~TrayImageFolder();

  // The template image where it decodes, else `fallback_rgba` (128 x 128) in
  // colour; answers the folder holding zuvo-tray.png.
  std::string write(const TrayIconSpec& spec, const std::vector<std::uint8_t>& fallback_rgba);

 private:
  std::optional<std::string> dir_;
};

// `on_activate` runs on a left click on the icon. Throws std::runtime_error when no
// status-notifier host listens on the session bus or it refuses the icon.
std::shared_ptr<TrayIcon> make_tray(const TrayIconSpec& spec, std::unique_ptr<NativeMenu> menu, TrayImageFolder& images,
                                    const std::vector<std::uint8_t>& fallback_rgba, std::function<void()> on_activate);

}  // namespace zuvo::webshell::gtk
