/*
 * Tells the time in epoch milliseconds and turns such times into RFC 3339 text and back. The
 * server's now is the wall clock plus the skew; the factory's now is projected from one anchor
 * pair, set by follow_factory, at the time scale. Until that anchor is set both are the same.
 * Parsing does its work in whole seconds plus nanoseconds, and the millisecond form is cut from
 * that.
 */
#include "common/clock.hpp"

#include <chrono>
#include <cstdio>

namespace lc {

std::int64_t Clock::now_ms() const {
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  return wall + skew_ms_.load();
}

std::int64_t Clock::factory_now_ms() const {
  const std::int64_t now = now_ms();
  if (!follows_factory_.load())
    return now;
  // At time scale 60, one second after the anchor gives 1000 * 60 = 60000, so the factory stands a
  // minute past factory_ms_.
  const double elapsed =
      static_cast<double>(now - factory_wall_ms_.load()) * time_scale_;
  return factory_ms_.load() + static_cast<std::int64_t>(elapsed);
}

void Clock::follow_factory(std::int64_t wall_ms, std::int64_t factory_ms) {
  factory_wall_ms_ = wall_ms;
  factory_ms_ = factory_ms;
  // Set last: a reader that sees the flag on the first call also finds both anchor values in
  // place.
  follows_factory_ = true;
}

std::string format_rfc3339(std::int64_t epoch_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> tp{milliseconds{epoch_ms}};
  // floor, not a cast, keeps the time of day positive before 1970: -1 becomes
  // 1969-12-31T23:59:59.999Z.
  const auto day = floor<days>(tp);
  const year_month_day ymd{day};
  const hh_mm_ss hms{tp - day};
  char buf[40];
  std::snprintf(
      buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%03ldZ",
      static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
      static_cast<unsigned>(ymd.day()), static_cast<long>(hms.hours().count()),
      static_cast<long>(hms.minutes().count()),
      static_cast<long>(hms.seconds().count()),
      static_cast<long>(hms.subseconds().count()));
  return buf;
}

namespace {
bool digits(std::string_view s, std::size_t pos, std::size_t n, int &out) {
  if (pos + n > s.size())
    return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9')
      return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}
} // namespace

std::optional<Rfc3339Time> parse_rfc3339_time(std::string_view s) {
  using namespace std::chrono;
  int y, mo, d, h, mi, se;
  // The shortest valid text has 20 characters, 19 up to the seconds and a Z. That check stands
  // before the first s[...] so no index runs past the end.
  if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' ||
      !digits(s, 5, 2, mo) || s[7] != '-' || !digits(s, 8, 2, d) ||
      (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
    return std::nullopt;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                           day{static_cast<unsigned>(d)}};
  // Second 60 is let through for leap seconds and carries over: 23:59:60 becomes 00:00:00 of the
  // next day.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60)
    return std::nullopt;
  std::size_t pos = 19;
  Rfc3339Time out;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Nine digits at most reach nanos, which keeps it below one billion and inside 32 bits.
      if (++out.fraction_digits <= 9)
        out.nanos = out.nanos * 10 + (s[pos] - '0');
      ++pos;
    }
    if (out.fraction_digits == 0)
      return std::nullopt;
    // Scales a short fraction up to nanoseconds: ".5" is read as 5 and becomes 500000000.
    for (std::size_t i = out.fraction_digits; i < 9; ++i)
      out.nanos *= 10;
  }
  std::int64_t offset_min = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() ||
        s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
      return std::nullopt;
    offset_min = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size())
    return std::nullopt;
  // The text gives local time, so its offset is subtracted: 12:00+02:00 is 10:00 UTC.
  const auto tp = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se} -
                  minutes{offset_min};
  out.seconds = tp.time_since_epoch().count();
  return out;
}

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  const auto t = parse_rfc3339_time(text);
  if (!t)
    return std::nullopt;
  return t->seconds * 1000 + t->nanos / 1'000'000;
}

} // namespace lc
