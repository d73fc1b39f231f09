#pragma once
// The server's clock: wall time plus a configurable skew (tests use the skew to
// check the client's server-time offset), and the time scale the simulator runs
// at.
#include <atomic>
#include <cstddef>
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
  // Moves the clock on by ms, as if that much time had passed at once.
  void advance_ms(std::int64_t ms) { skew_ms_ += ms; }
  // How many simulated seconds pass per real second (1 = real time).
  double time_scale() const { return time_scale_; }

  // The simulated factory's now, which runs ahead of now_ms() when the time
  // scale is above 1: what is stamped against its readings must use this, or
  // a sped-up floor looks as if it had worked before the stamp.
  std::int64_t factory_now_ms() const;
  // Set once the simulated factory's clock starts: at wall time wall_ms it
  // stood at factory_ms.
  void follow_factory(std::int64_t wall_ms, std::int64_t factory_ms);

private:
  std::atomic<std::int64_t> skew_ms_;
  double time_scale_;
  std::atomic<bool> follows_factory_{false};
  std::atomic<std::int64_t> factory_wall_ms_{0};
  std::atomic<std::int64_t> factory_ms_{0};
};

// Epoch milliseconds as UTC RFC 3339 text with milliseconds:
// "2026-12-15T06:57:20.188Z".
std::string format_rfc3339(std::int64_t epoch_ms);

// An RFC 3339 time as read: whole seconds since the epoch and the fraction in
// nanoseconds (digits past the ninth are dropped, but counted).
struct Rfc3339Time {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;
  std::size_t fraction_digits = 0;
};
// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)"; none when malformed
// or for a day the calendar does not have (2023-02-31).
std::optional<Rfc3339Time> parse_rfc3339_time(std::string_view text);
// The same in epoch milliseconds, the fraction cut to whole milliseconds.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

} // namespace lc
