/*
 * Converts between day counts since 1970-01-01, calendar dates and ISO text, using integer
 * arithmetic only and giving text in UTC. daysFromCivil and civilFromDays undo each other, and the
 * millisecond functions build on them. The parsers return nothing for malformed text or impossible
 * dates. msFromIso leaves the date part to parseDayKey, which for that reason looks only at the
 * first ten characters.
 */
#include "civil_time.h"

#include <cstdio>

namespace lc::sim {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(CivilDate d) {
  // Years are counted from March, so that a leap day is the last day of its year; January and
  // February belong to the year before.
  const std::int64_t y = static_cast<std::int64_t>(d.year) - (d.month <= 2 ? 1 : 0);
  // Division cuts towards zero, so negative years are shifted to round down: year -1 gives -400 /
  // 400 = -1.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (static_cast<std::int64_t>(d.month) + 9) % 12;
  // The fraction gives the days before a month counted from March: 31 for April (mp 1), 61 for May
  // (mp 2).
  const std::int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4 -
  // 1 = 145999 gives year 399; without the last term it would give 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int>(year), month, day};
}

std::string isoFromMs(std::int64_t ms) {
  // With floorTo rounding down, times before 1970 keep a positive time of day: -1 ms is day -1 and
  // 86399999 ms into it, 1969-12-31T23:59:59.999Z.
  const std::int64_t days = floorTo(ms, kDayMs) / kDayMs;
  const std::int64_t inDay = ms - days * kDayMs;
  const CivilDate d = civilFromDays(days);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", d.year, d.month, d.day,
                static_cast<int>(inDay / kHourMs), static_cast<int>(inDay / kMinuteMs % 60),
                static_cast<int>(inDay / kSecondMs % 60), static_cast<int>(inDay % 1000));
  return buf;
}

namespace {

// Reads exactly n digits, with no sign or space allowed. On failure `out` may already have been
// changed.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// The month indexes the table, so it must be 1 to 12; parseDayKey checks that first.
unsigned daysInMonth(int year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<CivilDate> parseDayKey(std::string_view s) {
  int y, m, d;
  // The length check comes first because s[4] and s[7] are read without one.
  if (s.size() < 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, m) || s[7] != '-' ||
      !digits(s, 8, 2, d))
    return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || static_cast<unsigned>(d) > daysInMonth(y, static_cast<unsigned>(m)))
    return std::nullopt;
  return CivilDate{y, static_cast<unsigned>(m), static_cast<unsigned>(d)};
}

std::string dayKey(CivilDate d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
  return buf;
}

std::optional<std::int64_t> msFromIso(std::string_view s) {
  auto date = parseDayKey(s);
  // 16 characters reach to the minutes, the shortest time accepted, and cover the fixed positions
  // read below.
  if (!date || s.size() < 16 || (s[10] != 'T' && s[10] != ' ')) return std::nullopt;
  int hh, mm, ss = 0, frac = 0;
  if (!digits(s, 11, 2, hh) || s[13] != ':' || !digits(s, 14, 2, mm)) return std::nullopt;
  std::size_t at = 16;
  if (at < s.size() && s[at] == ':') {
    if (!digits(s, at + 1, 2, ss)) return std::nullopt;
    at += 3;
    if (at < s.size() && s[at] == '.') {
      ++at;
      // Digits count as 100, 10 and 1 ms, then 0: ".5" is 500 ms and ".1239" is 123 ms.
      int scale = 100;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        frac += (s[at] - '0') * scale;
        scale /= 10;
        ++at;
      }
    }
  }
  // Second 60 is let through for leap seconds and counts as the first second of the next minute.
  if (hh > 23 || mm > 59 || ss > 60) return std::nullopt;
  std::int64_t offsetMs = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    int oh, om;
    if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, om))
      return std::nullopt;
    // The offset is subtracted at the end: 12:00+02:00 is 10:00 UTC.
    offsetMs = (oh * kHourMs + om * kMinuteMs) * (s[at] == '+' ? 1 : -1);
    at += 6;
  } else {
    // A time without a zone is refused, not taken as UTC.
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  return daysFromCivil(*date) * kDayMs + hh * kHourMs + mm * kMinuteMs + ss * kSecondMs + frac - offsetMs;
}

}  // namespace lc::sim
