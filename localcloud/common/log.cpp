/*
 * Builds one JSON object per log call and prints it to standard error, dropping calls below a
 * minimum level that threads share through an atomic. The line is put together before the mutex is
 * taken, so the lock covers only the output.
 */
#include "common/log.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace lc::log {
namespace {
std::atomic<Level> g_min{Level::Info};
std::mutex g_mutex;

const char *level_name(Level l) {
  switch (l) {
  case Level::Debug:
    return "debug";
  case Level::Info:
    return "info";
  case Level::Warn:
    return "warn";
  case Level::Error:
    return "error";
  }
  return "info";
}
} // namespace

void set_min_level(Level level) { g_min = level; }

void write(Level level, std::string_view area, std::string_view message,
           const nlohmann::json &fields) {
  if (level < g_min.load())
    return;
  nlohmann::json line = nlohmann::json::object();
  line["ts"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  line["level"] = level_name(level);
  line["area"] = area;
  line["msg"] = message;
  // A field named like a standard one, such as "msg", overwrites it.
  if (fields.is_object())
    for (const auto &[k, v] : fields.items())
      line[k] = v;
  // Invalid UTF-8 is replaced, since the default handler would throw from a log call.
  const std::string text =
      line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard lock(g_mutex);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

} // namespace lc::log
