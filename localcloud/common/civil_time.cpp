/*
 * Converts between calendar dates, day numbers counted from 1970-01-01 and YYYY-MM-DD keys, using
 * the standard chrono calendar. Date arithmetic goes through the day number: convert, add or
 * subtract days, convert back.
 */
#include "common/civil_time.hpp"

#include <chrono>
#include <cstdio>

namespace lc {

std::int64_t days_from_civil(CivilDate d) {
  using namespace std::chrono;
  return sys_days{year{d.year} / month{d.month} / day{d.day}}
      .time_since_epoch()
      .count();
}

CivilDate civil_from_days(std::int64_t days) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day())};
}

std::optional<CivilDate> parse_day_key(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-')
    return std::nullopt;
  int v[3] = {0, 0, 0};
  // Start and length of year, month and day; the size check above keeps every index inside the
  // text.
  const std::size_t from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i)
    for (std::size_t k = from[i]; k < from[i] + len[i]; ++k) {
      if (s[k] < '0' || s[k] > '9')
        return std::nullopt;
      v[i] = v[i] * 10 + (s[k] - '0');
    }
  using namespace std::chrono;
  const year_month_day ymd{year{v[0]}, month{static_cast<unsigned>(v[1])},
                           day{static_cast<unsigned>(v[2])}};
  // Digits alone would let 2023-02-31 through; ok() knows the month lengths and leap years.
  if (!ymd.ok())
    return std::nullopt;
  return CivilDate{v[0], static_cast<unsigned>(v[1]),
                   static_cast<unsigned>(v[2])};
}

std::string day_key(CivilDate d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
  return buf;
}

} // namespace lc
