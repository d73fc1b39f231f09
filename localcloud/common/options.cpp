/*
 * Turns the command line into Options, or into a sentence about the first argument that cannot be
 * used. The loop walks the arguments once; an option with a value consumes the following argument
 * too. Numbers are checked in local variables before they are stored, and a repeated option
 * overwrites its earlier value. The default data folder is worked out at the end, only if none was
 * given.
 */
#include "common/options.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace lc {
namespace {

// Variables that are set but empty count as unset, so the result is never a path built on an empty
// base.
std::filesystem::path default_data_dir() {
  if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "zuvo-localcloud";
  if (const char *home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "zuvo-localcloud";
  return std::filesystem::current_path() / "zuvo-localcloud-data";
}

// Succeeds only if the whole text is a number that fits T: "12ab" stops early and is refused, as
// are empty and overflowing texts.
template <class T> bool parse_number(std::string_view text, T &out) {
  const auto *end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc{} && p == end;
}

} // namespace

const char *const kUsage =
    "zuvo-localcloud [--data DIR] [--port N] [--time-scale X] [--clock-skew-ms "
    "N] [--no-sim] [--factory FILE] [--max-connections N] [--web-root DIR] "
    "[--report-mode auto|direct|job] [--updates DIR]";

std::variant<Options, std::string> parse_options(int argc,
                                                 const char *const *argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Moves i on to the value, so the loop does not read it as an option. The value is taken as it
    // stands, which lets "-5000" be a clock skew.
    auto value = [&](std::string_view &out) -> bool {
      if (i + 1 >= argc)
        return false;
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "--no-sim") {
      o.simulate = false;
    } else if (arg == "--data") {
      if (!value(v) || v.empty())
        return std::string("The option --data needs a folder.");
      o.data_dir = std::filesystem::path(std::string(v));
    } else if (arg == "--port") {
      // Wider than the port field, so 65536 is seen as too large instead of wrapping to 0.
      unsigned port = 0;
      if (!value(v) || !parse_number(v, port) || port > 65535)
        return std::string("The option --port needs a number from 0 to 65535.");
      o.port = static_cast<std::uint16_t>(port);
    } else if (arg == "--time-scale") {
      double scale = 0;
      // The range test is written as a negation so that "nan", which from_chars accepts, is
      // refused too: every comparison with NaN is false.
      if (!value(v) || !parse_number(v, scale) ||
          !(scale > 0 && scale <= 100000))
        return std::string("The option --time-scale needs a positive number of "
                           "at most 100000.");
      o.time_scale = scale;
    } else if (arg == "--clock-skew-ms") {
      std::int64_t skew = 0;
      if (!value(v) || !parse_number(v, skew))
        return std::string("The option --clock-skew-ms needs a whole number.");
      o.clock_skew_ms = skew;
    } else if (arg == "--max-connections") {
      std::size_t cap = 0;
      if (!value(v) || !parse_number(v, cap) || cap == 0)
        return std::string(
            "The option --max-connections needs a positive whole number.");
      o.max_connections = cap;
    } else if (arg == "--factory") {
      if (!value(v) || v.empty())
        return std::string("The option --factory needs a factory file.");
      o.factory_file = std::filesystem::path(std::string(v));
    } else if (arg == "--web-root") {
      if (!value(v) || v.empty())
        return std::string("The option --web-root needs a folder.");
      o.web_root = std::filesystem::path(std::string(v));
    } else if (arg == "--updates") {
      if (!value(v) || v.empty())
        return std::string("The option --updates needs a folder.");
      o.updates_dir = std::filesystem::path(std::string(v));
    } else if (arg == "--report-mode") {
      if (!value(v) || (v != "auto" && v != "direct" && v != "job"))
        return std::string(
            "The option --report-mode needs auto, direct or job.");
      o.report_mode = std::string(v);
    } else {
      return "The option " + std::string(arg) + " is unknown. Use: " + kUsage;
    }
  }
  if (o.data_dir.empty())
    o.data_dir = default_data_dir();
  return o;
}

} // namespace lc
