#pragma once
// The command line of zuvo-localcloud:
//   zuvo-localcloud [--data DIR] [--port N] [--time-scale X] [--clock-skew-ms
//   N] [--no-sim]
//                   [--factory FILE] [--max-connections N] [--web-root DIR]
//                   [--report-mode auto|direct|job]
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace lc {

struct Options {
  std::filesystem::path
      data_dir; // default: the user's data directory + "/zuvo-localcloud"
  std::uint16_t port = 47820; // 0 picks a free port
  double time_scale = 1.0;
  std::int64_t clock_skew_ms = 0;
  bool simulate = true;
  // A factory file of the form of localcloud/demo/factory.json that the
  // simulator and the seed use instead of the built-in demo factory; empty for
  // the built-in one.
  std::filesystem::path factory_file;
  // Open connections past which new ones are refused; 0 derives the cap from
  // the open-file limit.
  std::size_t max_connections = 0;
  // The built front end to serve on the local cloud's own origin; empty for
  // none.
  std::filesystem::path web_root;
  // The desktop app's update feed and packages, served under /_local/updates/;
  // empty for none.
  std::filesystem::path updates_dir;
  // How reports are answered: "auto" (a job for large ones), "direct" or
  // "job".
  std::string report_mode = "auto";
  // The passkeys' relying party: its id, the origins whose pages may speak for
  // it (empty: http on the host "localhost", any port) and the names of
  // passkey providers by AAGUID in lower-case hex (empty: rows read "Passkey").
  std::string passkey_rp_id = "localhost";
  std::vector<std::string> passkey_origins;
  std::map<std::string, std::string> passkey_providers;
};

// The usage line shown with a command line that cannot be read.
extern const char *const kUsage;

// Answers the options or a sentence that says what is wrong with the command
// line.
std::variant<Options, std::string> parse_options(int argc,
                                                 const char *const *argv);

} // namespace lc
