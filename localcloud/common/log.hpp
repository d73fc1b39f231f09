#pragma once
// Structured log lines on standard error: one JSON object per line with the
// time, the level, the area of the local cloud and a message plus optional
// fields. Callers never pass secrets (passwords, tokens); the log does not try
// to guess them.
#include <nlohmann/json.hpp>
#include <string_view>

namespace lc::log {

enum class Level { Debug, Info, Warn, Error };

void write(Level level, std::string_view area, std::string_view message,
           const nlohmann::json &fields = nlohmann::json::object());

inline void info(std::string_view area, std::string_view message,
                 const nlohmann::json &fields = nlohmann::json::object()) {
  write(Level::Info, area, message, fields);
}
inline void warn(std::string_view area, std::string_view message,
                 const nlohmann::json &fields = nlohmann::json::object()) {
  write(Level::Warn, area, message, fields);
}
inline void error(std::string_view area, std::string_view message,
                  const nlohmann::json &fields = nlohmann::json::object()) {
  write(Level::Error, area, message, fields);
}
inline void debug(std::string_view area, std::string_view message,
                  const nlohmann::json &fields = nlohmann::json::object()) {
  write(Level::Debug, area, message, fields);
}

// Lines below this level are dropped (default info; ZUVO_LOCALCLOUD_LOG=debug
// lowers it).
void set_min_level(Level level);

} // namespace lc::log
