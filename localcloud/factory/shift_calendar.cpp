/*
 * Reads a shift timetable from JSON and answers which shift runs at a given instant.
 * parse_shift_timetable reduces clock texts to minutes of the local day, occurrence_on places one
 * shift on a date as UTC times, and current_shift tests the instant against the occurrences of
 * today and yesterday. Missing or unreadable settings fall back to defaults instead of raising an
 * error.
 */
#include "factory/shift_calendar.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace lc::factory {
namespace {

using nlohmann::json;

std::string text_field(const json &e,
                       std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (e.contains(n) && e[n].is_string())
      return e[n].get<std::string>();
  return {};
}

// Accepts a list or an object. An object gives its values in sorted key order and drops the keys,
// so "10" comes before "2".
std::vector<json> entries(const json &v) {
  std::vector<json> out;
  if (v.is_array() || v.is_object())
    for (const auto &e : v)
      out.push_back(e);
  return out;
}

// The end is exclusive, and a window whose end is before its start runs over midnight: 22:00 to
// 06:00 holds 23:00 and 05:59 but not 06:00.
bool in_window(int m, int start, int end) {
  if (end > start)
    return m >= start && m < end;
  if (end == start)
    return true;
  return m >= start || m < end;
}

} // namespace

// Takes one or two hour digits, a colon and two minute digits, and does not look at what follows.
// Values too large are capped, not refused: "25:70" gives 23:59, which is 1439.
std::optional<int> clock_minutes(const std::string &raw) {
  std::size_t i = raw.find_first_not_of(" \t");
  if (i == std::string::npos)
    return std::nullopt;
  auto digit = [&](std::size_t at) {
    return at < raw.size() && raw[at] >= '0' && raw[at] <= '9';
  };
  int h = 0, n = 0;
  while (n < 2 && digit(i))
    h = h * 10 + (raw[i++] - '0'), ++n;
  if (n == 0 || i >= raw.size() || raw[i] != ':' || !digit(i + 1) ||
      !digit(i + 2))
    return std::nullopt;
  const int m = (raw[i + 1] - '0') * 10 + (raw[i + 2] - '0');
  return std::min(h, 23) * 60 + std::min(m, 59);
}

std::string clock_text12(int minutes) {
  // The second remainder brings negative input into range: -30 becomes 1410, shown as 11:30 PM.
  minutes = ((minutes % 1440) + 1440) % 1440;
  int h = minutes / 60, m = minutes % 60;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d %s", h % 12 == 0 ? 12 : h % 12, m,
                h < 12 ? "AM" : "PM");
  return buf;
}

ShiftTimetable parse_shift_timetable(const json &doc) {
  ShiftTimetable t;
  if (doc.is_object() && doc.contains("timezone") &&
      doc["timezone"].is_string() &&
      TimeZone::load(doc["timezone"].get<std::string>()))
    t.timezone = doc["timezone"].get<std::string>();
  std::vector<json> shifts = doc.is_object() && doc.contains("shifts")
                                 ? entries(doc["shifts"])
                                 : std::vector<json>{};
  // Only a missing "shifts" entry brings in the three default shifts; a stored empty list means no
  // shifts at all.
  const bool stored = doc.is_object() && doc.contains("shifts");
  if (!stored) {
    shifts = {json{{"start_time", "06:00"}, {"end_time", "14:00"}},
              json{{"start_time", "14:00"}, {"end_time", "22:00"}},
              json{{"start_time", "22:00"}, {"end_time", "06:00"}}};
  }
  std::size_t n = shifts.size();
  // shift_count can shorten the list but not lengthen it; a value below 1 is ignored.
  if (doc.is_object() && doc.contains("shift_count") &&
      doc["shift_count"].is_number() && doc["shift_count"].get<double>() >= 1)
    n = std::min(n, static_cast<std::size_t>(doc["shift_count"].get<double>()));
  // kNames has three entries and is indexed by i below, so this limit must not grow without it.
  n = std::min<std::size_t>(n, 3);
  static const char *kNames[] = {"A", "B", "C"};
  for (std::size_t i = 0; i < n; ++i) {
    const json &e = shifts[i];
    ShiftDef d;
    d.name = kNames[i];
    const std::string label = e.is_object() ? text_field(e, {"label"}) : "";
    d.label = label.empty() ? d.name + " Shift" : label;
    // An unreadable start becomes 06:00 and an unreadable end 14:00, each independently of the
    // other.
    d.start_min =
        clock_minutes(e.is_object()
                          ? text_field(e, {"start", "start_time", "startTime"})
                          : "")
            .value_or(360);
    d.end_min =
        clock_minutes(
            e.is_object() ? text_field(e, {"end", "end_time", "endTime"}) : "")
            .value_or(840);
    t.shifts.push_back(d);
  }
  if (doc.is_object() && doc.contains("no_shift_periods"))
    for (const json &p : entries(doc["no_shift_periods"])) {
      if (!p.is_object())
        continue;
      auto s = clock_minutes(text_field(p, {"start_time", "start"}));
      auto e = clock_minutes(text_field(p, {"end_time", "end"}));
      // Unlike a shift, a period with an unreadable time is dropped, not given a default.
      if (s && e)
        t.no_shift.emplace_back(*s, *e);
    }
  return t;
}

CivilDate zoned_date(const TimeZone &zone, std::int64_t utc_ms) {
  return civil_from_days(floor_to(zone.local_ms(utc_ms), kDayMs) / kDayMs);
}

std::optional<ShiftOccurrence> occurrence_on(const ShiftTimetable &t,
                                             const TimeZone &zone,
                                             std::size_t index,
                                             CivilDate date) {
  if (index >= t.shifts.size())
    return std::nullopt;
  const ShiftDef &d = t.shifts[index];
  const std::int64_t day = days_from_civil(date) * kDayMs;
  // An end at or before the start falls on the next day, so equal times make a shift of a full
  // day.
  const std::int64_t end_day = d.end_min > d.start_min ? day : day + kDayMs;
  ShiftOccurrence o{static_cast<int>(index),
                    d.name,
                    d.label,
                    clock_text12(d.start_min) + "\u2013" +
                        clock_text12(d.end_min),
                    zone.utc_from_local(day + d.start_min * kMinuteMs),
                    zone.utc_from_local(end_day + d.end_min * kMinuteMs)};
  return o;
}

std::vector<ShiftOccurrence>
occurrences_on(const ShiftTimetable &t, const TimeZone &zone, CivilDate date) {
  std::vector<ShiftOccurrence> out;
  for (std::size_t i = 0; i < t.shifts.size(); ++i)
    if (auto o = occurrence_on(t, zone, i, date))
      out.push_back(*o);
  return out;
}

std::optional<ShiftOccurrence> current_shift(const ShiftTimetable &t,
                                             const TimeZone &zone,
                                             std::int64_t now_ms) {
  const std::int64_t local = zone.local_ms(now_ms);
  const int minute =
      static_cast<int>((local - floor_to(local, kDayMs)) / kMinuteMs);
  // A pause wins over any shift running at that minute. One with equal times is skipped, because
  // in_window would take it as the whole day.
  for (const auto &[s, e] : t.no_shift)
    if (s != e && in_window(minute, s, e))
      return std::nullopt;
  const CivilDate today = zoned_date(zone, now_ms);
  const CivilDate yesterday = civil_from_days(days_from_civil(today) - 1);
  // Yesterday is needed for shifts over midnight: at 02:00 the 22:00 to 06:00 shift belongs to
  // yesterday's date. Where shifts overlap, today's come first, then the order of the list.
  for (const CivilDate &date : {today, yesterday})
    for (std::size_t i = 0; i < t.shifts.size(); ++i) {
      auto o = occurrence_on(t, zone, i, date);
      // With the end exclusive, an instant at exactly 14:00 belongs to the shift starting then,
      // not the one ending.
      if (o && o->start_ms <= now_ms && now_ms < o->end_ms)
        return o;
    }
  return std::nullopt;
}

} // namespace lc::factory
