#pragma once
// The command line of zuvo-localcloud:
//   zuvo-localcloud [--data DIR] [--port N] [--time-scale X] [--clock-skew-ms N] [--no-sim]
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace lc {

struct Options {
  std::filesystem::path data_dir;  // default: the user's data directory + "/zuvo-localcloud"
  std::uint16_t port = 47820;      // 0 picks a free port
  double time_scale = 1.0;
  std::int64_t clock_skew_ms = 0;
  bool simulate = true;
};

// Answers the options or a sentence that says what is wrong with the command line.
std::variant<Options, std::string> parse_options(int argc, const char* const* argv);

}  // namespace lc
