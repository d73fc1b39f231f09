#pragma once
// The server's clock: wall time plus a configurable skew (tests use the skew to
// check the client's server-time offset), and the time scale the simulator runs
// at.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lc {

class Clock {
public:
  explicit Clock(std::int64_t skew_ms = 0, double time_scale = 1.0)
      : skew_ms_(skew_ms), time_scale_(time_scale) {}

  // Epoch milliseconds as the local cloud reports them (wall clock + skew).
  std::int64_t now_ms() const;
  std::int64_t skew_ms() const { return skew_ms_.load(); }
  void set_skew_ms(std::int64_t skew) { skew_ms_ = skew; }
  // How many simulated seconds pass per real second (1 = real time).
  double time_scale() const { return time_scale_; }

private:
  std::atomic<std::int64_t> skew_ms_;
  double time_scale_;
};

// Epoch milliseconds as UTC RFC 3339 text with milliseconds:
// "2026-12-15T06:57:20.188Z".
std::string format_rfc3339(std::int64_t epoch_ms);
// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" into epoch
// milliseconds.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

} // namespace lc
