/*
 * Parses a stored shift timetable and places its wall-clock shifts on real dates as UTC instants.
 * Text times become minutes of the day in parseShiftTimetable, occurrenceOn combines them with a
 * date and a zone, and currentShift searches those occurrences for the one holding an instant. The
 * functions keep no state; the caller passes both the timetable and the loaded zone, so the two
 * should belong together.
 */
#include "sim/shift_calendar.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace lc::sim {
namespace {

using nlohmann::json;

// Names are tried in the given order. An empty string counts as found and ends the search.
std::string textField(const json &e,
                      std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (e.contains(n) && e[n].is_string())
      return e[n].get<std::string>();
  return {};
}

// Accepts a list stored as an array or as an object, whose values are taken in key order. Any
// other type gives an empty list.
std::vector<json> entries(const json &v) {
  std::vector<json> out;
  if (v.is_array() || v.is_object())
    for (const auto &e : v)
      out.push_back(e);
  return out;
}

// The start is inside and the end is outside. For 22:00 to 06:00 (1320, 360), minute 1380 passes
// the first test and minute 359 the second, while 360 is out.
bool inWindow(int m, int start, int end) {
  if (end > start)
    return m >= start && m < end;
  if (end == start)
    return true;
  return m >= start || m < end;
}

} // namespace

std::optional<int> clockMinutes(const std::string &raw) {
  std::size_t i = raw.find_first_not_of(" \t");
  if (i == std::string::npos)
    return std::nullopt;
  // The bounds check lets the caller probe positions past the end of a short text such as "6:".
  auto digit = [&](std::size_t at) {
    return at < raw.size() && raw[at] >= '0' && raw[at] <= '9';
  };
  int h = 0, n = 0;
  // At most two hour digits are taken, so "123:00" fails on the missing colon. "6:30" gives 390
  // and "25:75" is clamped to 1439.
  while (n < 2 && digit(i))
    h = h * 10 + (raw[i++] - '0'), ++n;
  if (n == 0 || i >= raw.size() || raw[i] != ':' || !digit(i + 1) ||
      !digit(i + 2))
    return std::nullopt;
  const int m = (raw[i + 1] - '0') * 10 + (raw[i + 2] - '0');
  return std::min(h, 23) * 60 + std::min(m, 59);
}

std::string clockText12(int minutes) {
  // The double modulo also brings negative minutes into the day: -30 becomes 1410, shown as 11:30
  // PM.
  minutes = ((minutes % 1440) + 1440) % 1440;
  int h = minutes / 60, m = minutes % 60;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d %s", h % 12 == 0 ? 12 : h % 12, m,
                h < 12 ? "AM" : "PM");
  return buf;
}

ShiftTimetable parseShiftTimetable(const json &doc) {
  ShiftTimetable t;
  // A zone that cannot be loaded is ignored and the default stays, so the stored name is one that
  // loaded here.
  if (doc.is_object() && doc.contains("timezone") &&
      doc["timezone"].is_string() &&
      TimeZone::load(doc["timezone"].get<std::string>()))
    t.timezone = doc["timezone"].get<std::string>();
  std::vector<json> shifts = doc.is_object() && doc.contains("shifts")
                                 ? entries(doc["shifts"])
                                 : std::vector<json>{};
  // An empty stored list is respected and gives no shifts; the defaults apply only when the key is
  // absent.
  const bool stored = doc.is_object() && doc.contains("shifts");
  if (!stored) {
    shifts = {json{{"start_time", "06:00"}, {"end_time", "14:00"}},
              json{{"start_time", "14:00"}, {"end_time", "22:00"}},
              json{{"start_time", "22:00"}, {"end_time", "06:00"}}};
  }
  std::size_t n = shifts.size();
  // The count can only shorten the list. It is checked to be at least 1 before the cast, and a
  // fraction is cut, so 2.9 keeps two shifts.
  if (doc.is_object() && doc.contains("shift_count") &&
      doc["shift_count"].is_number() && doc["shift_count"].get<double>() >= 1)
    n = std::min(n, static_cast<std::size_t>(doc["shift_count"].get<double>()));
  // There are only three names to hand out below.
  n = std::min<std::size_t>(n, 3);
  static const char *kNames[] = {"A", "B", "C"};
  for (std::size_t i = 0; i < n; ++i) {
    const json &e = shifts[i];
    ShiftDef d;
    d.name = kNames[i];
    const std::string label = e.is_object() ? textField(e, {"label"}) : "";
    d.label = label.empty() ? d.name + " Shift" : label;
    // An unreadable start becomes 06:00 (360) and an unreadable end 14:00 (840), so a damaged
    // entry keeps its position and the letter that goes with it.
    d.startMin =
        clockMinutes(e.is_object()
                         ? textField(e, {"start", "start_time", "startTime"})
                         : "")
            .value_or(360);
    d.endMin = clockMinutes(e.is_object()
                                ? textField(e, {"end", "end_time", "endTime"})
                                : "")
                   .value_or(840);
    t.shifts.push_back(d);
  }
  if (doc.is_object() && doc.contains("no_shift_periods"))
    for (const json &p : entries(doc["no_shift_periods"])) {
      if (!p.is_object())
        continue;
      auto s = clockMinutes(textField(p, {"start_time", "start"}));
      auto e = clockMinutes(textField(p, {"end_time", "end"}));
      // A block with only one readable bound is dropped, as no default would make sense for it.
      if (s && e)
        t.noShift.emplace_back(*s, *e);
    }
  return t;
}

CivilDate zonedDate(const TimeZone &zone, std::int64_t utcMs) {
  return civilFromDays(floorTo(zone.localMs(utcMs), kDayMs) / kDayMs);
}

// The date is the one on which the shift starts. An end at or before the start falls on the next
// day, so 22:00 to 06:00 lasts eight hours and equal times last a full day.
std::optional<ShiftOccurrence> occurrenceOn(const ShiftTimetable &t,
                                            const TimeZone &zone,
                                            std::size_t index, CivilDate date) {
  if (index >= t.shifts.size())
    return std::nullopt;
  const ShiftDef &d = t.shifts[index];
  const std::int64_t day = daysFromCivil(date) * kDayMs;
  const std::int64_t endDay = d.endMin > d.startMin ? day : day + kDayMs;
  ShiftOccurrence o{static_cast<int>(index),
                    d.name,
                    d.label,
                    clockText12(d.startMin) + "\u2013" + clockText12(d.endMin),
                    zone.utcFromLocal(day + d.startMin * kMinuteMs),
                    zone.utcFromLocal(endDay + d.endMin * kMinuteMs)};
  return o;
}

std::vector<ShiftOccurrence>
occurrencesOn(const ShiftTimetable &t, const TimeZone &zone, CivilDate date) {
  std::vector<ShiftOccurrence> out;
  for (std::size_t i = 0; i < t.shifts.size(); ++i)
    if (auto o = occurrenceOn(t, zone, i, date))
      out.push_back(*o);
  return out;
}

std::optional<ShiftOccurrence> currentShift(const ShiftTimetable &t,
                                            const TimeZone &zone,
                                            std::int64_t nowMs) {
  const std::int64_t local = zone.localMs(nowMs);
  const int minute =
      static_cast<int>((local - floorTo(local, kDayMs)) / kMinuteMs);
  // A block whose start equals its end is skipped here, because inWindow would take it as the
  // whole day and hide every shift.
  for (const auto &[s, e] : t.noShift)
    if (s != e && inWindow(minute, s, e))
      return std::nullopt;
  const CivilDate today = zonedDate(zone, nowMs);
  const CivilDate yesterday = civilFromDays(daysFromCivil(today) - 1);
  // Yesterday is needed for shifts that cross midnight: at 02:00 today's 22:00 shift has not
  // begun, but yesterday's still runs. Where occurrences overlap, today's wins, then the lower
  // index.
  for (const CivilDate &date : {today, yesterday})
    for (std::size_t i = 0; i < t.shifts.size(); ++i) {
      auto o = occurrenceOn(t, zone, i, date);
      if (o && o->startMs <= nowMs && nowMs < o->endMs)
        return o;
    }
  return std::nullopt;
}

} // namespace lc::sim
