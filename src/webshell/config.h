// The application context's configuration, read from the compiled JSON that the
// build generates from config/. Nothing here is read from disk at run time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content_policy.h"
#include "permissions.h"

namespace zuvo::webshell {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  Rgb background;
  // macOS title-bar fields: kept, and ignored by the Linux backend.
  std::string title_bar_style;
  bool hidden_title = false;
  int traffic_light_x = 0, traffic_light_y = 0;
};

struct Identity {
  std::string product_name;  // may be empty: callers use product_name_or_default()
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string notice;
};

struct InitScript {
  std::string source;
  std::string hash;  // 'sha256-…' for the policy
};

struct AppConfig {
  Identity identity;
  std::string revision;  // 40 hexadecimal digits
  std::string profile;   // "local" or "production"
  std::vector<WindowConfig> windows;
  std::string dev_url;
  std::vector<std::string> update_endpoints;
  std::string update_pubkey;
  std::vector<std::string> opener_allowed_urls;
  std::vector<PolicyDirective> policy;
  std::vector<InitScript> init_scripts;
  PermissionList permissions;
};

// Throws std::runtime_error with a description when the text is not a valid context.
AppConfig parse_app_config(std::string_view compiled_json);

const std::string& product_name_or_default(const Identity& identity);

}  // namespace zuvo::webshell
