/*
 * Builds the story of one production day of a factory as a single JSON document. Each machine's
 * timelines, sign-ins and recorder gaps are read once into a shared list, and the sections are
 * then computed from that list without further timeline or sign-in reads. Order matters in
 * build(): the list is filled first, the partial flag is set before the cover uses it, and focus
 * comes last because it picks from finished sections. Earlier stories, newest first, supply the
 * usual figures and the winning streak.
 */
#include "stories/day_story.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "factory/factory_spec.hpp"
#include "factory/production_day.hpp"
#include "history/history_db.hpp"
#include "reports/machine_timeline.hpp"
#include "reports/report_builders.hpp"
#include "reports/sign_ins.hpp"

namespace lc::stories {
namespace {

using nlohmann::json;
using reports::MachineTimeline;
using reports::ReportMachine;
using reports::ReportWindow;
using reports::SignIn;
using reports::StopSpan;

// Limits how many earlier stories usual() looks at, partial days included.
constexpr std::size_t kUsualDays = 30;
// With fewer values than this there is no usual figure, and what depends on it is null or left
// out.
constexpr std::size_t kUsualNeeds = 5;
// A machine is slow below this share of its usual speed: with a usual 20 rpm, below 18.
constexpr double kSlowShare = 0.9;
constexpr std::int64_t kPeakMs = 2 * kHourMs;
// The least time a worker must be signed in during a shift for that shift to count as theirs.
constexpr std::int64_t kStarSignedInMs = 4 * kHourMs;
constexpr std::size_t kRanked = 5;
constexpr std::size_t kLongest = 5;

// Gives one decimal: run 2 and stop 1 make round(666.67) / 10 = 66.7. With neither run nor stop
// time there is no share to give, so the result is null and not 0.
json percent(std::int64_t run, std::int64_t stop) {
  if (run + stop <= 0)
    return nullptr;
  return std::round(1000.0 * static_cast<double>(run) /
                    static_cast<double>(run + stop)) /
         10.0;
}

// Whatever is not one of these four counts as a fault, a reason added later included. Used for
// repair times only; is_stop draws a different line and keeps no_reason and no_worker.
bool is_fault(const std::string &reason) {
  return reason != "roll_complete" && reason != "no_reason" &&
         reason != "no_worker" && reason != "offline";
}

// Stops people explain or leave unexplained: offline time and roll changes are
// shown apart.
bool is_stop(const StopSpan &s) {
  return s.reason != "offline" && s.reason != "roll_complete";
}

struct Tally {
  std::int64_t ms = 0;
  std::int64_t count = 0;
  void add(std::int64_t d) { ms += d, ++count; }
  // Whole milliseconds, rounded down. An empty tally gives 0, which would read as a very fast
  // average, so callers check the count first.
  std::int64_t avg() const { return count > 0 ? ms / count : 0; }
};

// What was read about one machine for the day. m points into the caller's machine list, which must
// outlive the builder, and shifts has the same order as the builder's shifts_, so one index serves
// both.
struct MachineDay {
  const ReportMachine *m = nullptr;
  MachineTimeline day;
  std::vector<MachineTimeline> shifts; // one per shift occurrence
  std::vector<SignIn> sign_ins;
  bool gap = false; // the recorder could not tell part of the day
  std::string name() const { return reports::machine_label(*m); }
};

// The sign-in on the machine at the instant, if any.
const SignIn *signed_in_at(const MachineDay &d, std::int64_t at) {
  // The end is exclusive, so at the instant one sign-in ends and the next begins, the next is
  // found. Where sign-ins overlap, the first in the list wins.
  for (const SignIn &s : d.sign_ins)
    if (s.start_ms <= at && at < s.end_ms)
      return &s;
  return nullptr;
}

// Keeps the order in which items were first seen; a search through the list is enough for the few
// shifts and machines a worker has.
void add_once(std::vector<std::string> &list, const std::string &item) {
  if (std::find(list.begin(), list.end(), item) == list.end())
    list.push_back(item);
}

// Time covered by any of the spans, counted once where they overlap.
std::int64_t covered_ms(std::vector<reports::TimeSpan> spans) {
  std::sort(spans.begin(), spans.end(), [](const auto &a, const auto &b) {
    return a.start_ms < b.start_ms;
  });
  // reached is the latest end so far, and only time beyond it is added. Spans 0-10, 5-8 and 9-15
  // add 10, 0 and 5, together 15. Sorting by start is what makes one pass enough.
  std::int64_t total = 0, reached = std::numeric_limits<std::int64_t>::min();
  for (const auto &s : spans) {
    const std::int64_t from = std::max(s.start_ms, reached);
    if (s.end_ms > from)
      total += s.end_ms - from;
    reached = std::max(reached, s.end_ms);
  }
  return total;
}

// The densest two hours of the stops' starts.
json peak_of(std::vector<std::int64_t> starts, std::int64_t day_end) {
  std::sort(starts.begin(), starts.end());
  std::size_t best = 0, best_from = 0;
  // A sliding window: j moves only forward because the starts are sorted. With stops at 0:00,
  // 1:30, 2:00 and 3:00 the window from 0:00 holds 2, as its end is exclusive, and the one from
  // 1:30 holds 3 and wins.
  for (std::size_t i = 0, j = 0; i < starts.size(); ++i) {
    while (j < starts.size() && starts[j] < starts[i] + kPeakMs)
      ++j;
    // Strictly greater, so the earliest of equally dense windows is kept.
    if (j - i > best)
      best = j - i, best_from = i;
  }
  // One stop alone is no peak.
  if (best < 2)
    return nullptr;
  // The window opens at a real stop, and its end is cut at the end of the day.
  const std::int64_t from = starts[best_from];
  return {{"from_ms", from},
          {"to_ms", std::min(from + kPeakMs, day_end)},
          {"count", best}};
}

// The mean of a figure over the whole days before; none below the minimum.
std::optional<double>
usual(const std::vector<json> &earlier,
      const std::function<std::optional<double>(const json &)> &figure) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < earlier.size() && i < kUsualDays; ++i) {
    // A partial day gives no figure but still uses up one of the thirty places.
    if (earlier[i].value("partial", false))
      continue;
    // A story without this figure is left out of the mean instead of counting as zero.
    if (auto v = figure(earlier[i]))
      sum += *v, ++n;
  }
  if (n < kUsualNeeds)
    return std::nullopt;
  return sum / static_cast<double>(n);
}

// Sections may be missing or null in an earlier story; both give no value here, and usual() then
// skips that day.
std::optional<double> number_at(const json &doc, const json::json_pointer &p) {
  if (!doc.contains(p) || !doc.at(p).is_number())
    return std::nullopt;
  return doc.at(p).get<double>();
}

// Holds references to the sources and the earlier stories, so it must not outlive them, and works
// for one build() only, because read_machines appends to machines_.
class StoryBuilder {
public:
  StoryBuilder(const StorySources &s, CivilDate date, std::int64_t now_ms,
               const std::vector<json> &earlier)
      : s_(s), earlier_(earlier), now_(now_ms),
        day_(factory::production_day(s.timetable, s.zone, date)),
        shifts_(factory::occurrences_on(s.timetable, s.zone, date)),
        names_(scope(), s.sources) {}

  json build() {
    read_machines();
    json doc = {{"version", 1},
                {"local_date", day_key(day_.date)},
                {"timezone", s_.zone.name()},
                {"day_start_ms", day_.start_ms},
                {"day_end_ms", day_.end_ms},
                {"built_at_ms", now_},
                {"first_built_at_ms", now_},
                {"revision", 1},
                {"stale", false}};
    unknown_figures(doc);
    doc["cover"] = cover(doc["partial"].get<bool>());
    doc["shifts"] = shifts();
    doc["rolls_by_hour"] = rolls_by_hour();
    doc["floor"] = floor();
    doc["machine_of_day"] = machine_of_day();
    doc["most_stopped"] = most_stopped();
    doc["reasons"] = reasons();
    doc["unexplained"] = unexplained();
    doc["worker"] = worker();
    doc["rolls"] = rolls();
    doc["machine_rpm"] = machine_rpm();
    doc["slow"] = slow();
    doc["focus"] = focus(doc);
    return doc;
  }

private:
  // Runs while the constructor is still initialising names_, so it may use only members declared
  // before that one; it reads s_.
  reports::ReportScope scope() const {
    reports::ReportScope r;
    r.factory_id = s_.factory_id;
    return r;
  }

  void read_machines() {
    // Read once for the whole factory and then looked up by machine key in the loop below.
    const auto sign_ins = reports::read_sign_ins(
        s_.sources.store, s_.factory_id, {day_.start_ms, day_.end_ms});
    // Covers the whole day, with -1 in the place where the shift windows below carry their index.
    const ReportWindow window{day_.start_ms, day_.end_ms, day_key(day_.date),
                              -1, ""};
    for (const ReportMachine &m : s_.machines) {
      MachineDay d;
      d.m = &m;
      // Stops and rolls are requested for the whole day only. The shift timelines below are read
      // without them, so shifts() takes its rolls from the day's list and sorts them by doff time.
      d.day = reports::read_timeline(s_.sources.history, m, window, now_,
                                     {.stops = true, .rolls = true});
      // A roll belongs to the day of its doff. The timeline also hands over
      // a roll whose doff fell just before the day when its row's minute is
      // the day's first, which the day before has already counted.
      std::erase_if(d.day.rolls, [&](const reports::RollRecord &r) {
        return r.doff_ms < day_.start_ms || r.doff_ms >= day_.end_ms;
      });
      for (const auto &o : shifts_)
        d.shifts.push_back(reports::read_timeline(
            s_.sources.history, m,
            {o.start_ms, o.end_ms, window.date, o.index, o.label}, now_, {}));
      const auto it = sign_ins.find(reports::machine_key(m.gateway, m.node));
      if (it != sign_ins.end())
        d.sign_ins = it->second;
      // A limit of one is enough, since only the existence of a gap matters.
      d.gap = !s_.sources.history
                   .events(m.gateway, m.node,
                           history::EventRecord::Kind::RecorderGap,
                           day_.start_ms, day_.end_ms, 1)
                   .empty();
      machines_.push_back(std::move(d));
    }
  }

  void unknown_figures(json &doc) const {
    json unknown = json::array();
    // A machine without minutes is listed as unknown only if some other machine was heard. When
    // the whole floor is silent, no machine is singled out for it.
    bool any_heard = false;
    for (const MachineDay &d : machines_)
      any_heard = any_heard || d.day.has_minutes;
    for (const MachineDay &d : machines_)
      if (d.gap || (any_heard && !d.day.has_minutes))
        unknown.push_back(d.name());
    // If the origin lies after the start of the day, the beginning of the day is not covered.
    const bool before_origin = s_.origin_ms && *s_.origin_ms > day_.start_ms;
    const bool gaps = std::any_of(machines_.begin(), machines_.end(),
                                  [](const MachineDay &d) { return d.gap; });
    // Only a late origin or a recorder gap makes the day partial; a machine without minutes is
    // listed as unknown but does not set the flag.
    doc["partial"] = before_origin || gaps;
    doc["unknown_figures"] = unknown;
  }

  json cover(bool partial) const {
    std::int64_t heard = 0;
    for (const MachineDay &d : machines_)
      heard += d.day.has_minutes ? 1 : 0;
    // Takes the figure from where this method's own result sits in earlier stories, so renaming
    // "cover" or "rolls" would cut off the history.
    const auto usual_rolls = usual(earlier_, [](const json &e) {
      return number_at(e, json::json_pointer("/cover/rolls"));
    });
    return {{"rolls", all_rolls()},
            {"usual_rolls", usual_rolls && !partial
                                ? json(std::round(*usual_rolls))
                                : json(nullptr)},
            {"machines", heard}};
  }

  // Counts the rolls left after read_machines has dropped those of other days; rolls cut short are
  // included.
  std::int64_t all_rolls() const {
    std::int64_t n = 0;
    for (const MachineDay &d : machines_)
      n += static_cast<std::int64_t>(d.day.rolls.size());
    return n;
  }

  json shifts() const {
    json out = json::array();
    for (std::size_t i = 0; i < shifts_.size(); ++i) {
      std::int64_t rolls = 0, run = 0, stop = 0;
      for (const MachineDay &d : machines_) {
        run += d.shifts[i].run_ms, stop += d.shifts[i].stop_ms;
        // The comparison adds 0 or 1. The end is exclusive, so a doff exactly at a shift change
        // counts for the later shift only.
        for (const auto &r : d.day.rolls)
          rolls +=
              r.doff_ms >= shifts_[i].start_ms && r.doff_ms < shifts_[i].end_ms;
      }
      out.push_back({{"name", shifts_[i].label},
                     {"start_ms", shifts_[i].start_ms},
                     {"end_ms", shifts_[i].end_ms},
                     {"rolls", rolls},
                     {"efficiency_pct", percent(run, stop)}});
    }
    return out;
  }

  json rolls_by_hour() const {
    // Rounded up so that a last part of an hour gets its own slot: a day of 24.5 hours has 25. The
    // length comes from the day itself and is not assumed to be 24 hours.
    const auto hours = static_cast<std::size_t>(
        (day_.end_ms - day_.start_ms + kHourMs - 1) / kHourMs);
    std::vector<std::int64_t> counts(hours, 0);
    for (const MachineDay &d : machines_)
      for (const auto &r : d.day.rolls) {
        const std::int64_t i = (r.doff_ms - day_.start_ms) / kHourMs;
        // Keeps the index inside counts whatever the doff time is.
        if (i >= 0 && static_cast<std::size_t>(i) < hours)
          ++counts[static_cast<std::size_t>(i)];
      }
    return counts;
  }

  // The percentage comes from the summed times and is not a mean of the machines' percentages, so
  // a machine known for ten hours weighs more than one known for one.
  json floor() const {
    std::int64_t run = 0, stop = 0, offline = 0, unknown = 0;
    for (const MachineDay &d : machines_)
      run += d.day.run_ms, stop += d.day.stop_ms, offline += d.day.offline_ms,
          unknown += d.day.unknown_ms;
    return {{"run_ms", run},
            {"stop_ms", stop},
            {"offline_ms", offline},
            {"unknown_ms", unknown},
            {"efficiency_pct", percent(run, stop)}};
  }

  json machine_of_day() const {
    std::vector<const MachineDay *> ranked;
    // A machine needs run and stop time covering half the day to be ranked, 12 hours of 24.
    // Otherwise one that ran well for a single hour could win.
    const std::int64_t half = (day_.end_ms - day_.start_ms) / 2;
    for (const MachineDay &d : machines_)
      if (d.day.run_ms + d.day.stop_ms >= half)
        ranked.push_back(&d);
    if (ranked.empty())
      return nullptr;
    // Cannot divide by zero: the filter above lets in only machines whose run and stop time
    // reaches half the day.
    const auto eff = [](const MachineDay *d) {
      return static_cast<double>(d->day.run_ms) /
             static_cast<double>(d->day.run_ms + d->day.stop_ms);
    };
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](const MachineDay *a, const MachineDay *b) {
                       // Equal efficiency is decided by the number of rolls; if that is equal too,
                       // the stable sort keeps the order of the machine list.
                       if (eff(a) != eff(b))
                         return eff(a) > eff(b);
                       return a->day.rolls.size() > b->day.rolls.size();
                     });
    json list = json::array();
    for (std::size_t i = 0; i < ranked.size() && i < kRanked; ++i)
      list.push_back({{"uid", ranked[i]->m->node},
                      {"name", ranked[i]->name()},
                      {"efficiency_pct",
                       percent(ranked[i]->day.run_ms, ranked[i]->day.stop_ms)},
                      {"rolls", ranked[i]->day.rolls.size()}});
    // Counts today, so a new winner starts at 1.
    std::int64_t streak = 1;
    // Only the newest earlier story is examined, and it must be of the calendar day before; a
    // missing day therefore ends the streak. If it names the same winner with a streak of 3, today
    // gives 4.
    if (!earlier_.empty() &&
        earlier_[0].value("local_date", "") ==
            day_key(civil_from_days(days_from_civil(day_.date) - 1))) {
      const json &before = earlier_[0].value("machine_of_day", json());
      // The emptiness test comes before the index, so a story without a ranking is skipped.
      if (before.is_object() && !before.value("ranked", json()).empty() &&
          before["ranked"][0].value("uid", "") == ranked[0]->m->node)
        streak = before.value("streak_days", 1) + 1;
    }
    return {{"ranked", list}, {"streak_days", streak}};
  }

  // The first machine in the list wins a tie, and there is no result when no machine has stop
  // time.
  const MachineDay *most_stopped_machine() const {
    const MachineDay *worst = nullptr;
    for (const MachineDay &d : machines_)
      if (d.day.stop_ms > 0 && (!worst || d.day.stop_ms > worst->day.stop_ms))
        worst = &d;
    return worst;
  }

  // stop_ms is the timeline's own sum, while the count, times and reasons come from the spans
  // is_stop accepts, so the parts need not add up to it.
  json most_stopped() const {
    const MachineDay *d = most_stopped_machine();
    if (!d)
      return nullptr;
    std::map<std::string, Tally> by_reason;
    json times = json::array();
    std::int64_t stops = 0;
    for (const StopSpan &s : d->day.stops) {
      if (!is_stop(s))
        continue;
      ++stops;
      by_reason[s.reason].add(s.length());
      times.push_back({{"start_ms", s.start_ms},
                       {"end_ms", s.end_ms},
                       {"reason", reports::stop_reason_label(s.reason)}});
    }
    // Ranked by total time, so the top reason is the one that cost most, not the one that came
    // most often.
    const auto ranked = by_time(by_reason);
    json reasons = json::array();
    for (const auto &[reason, t] : ranked)
      reasons.push_back({{"reason", reports::stop_reason_label(reason)},
                         {"ms", t.ms},
                         {"count", t.count}});
    json out = {{"uid", d->m->node},
                {"name", d->name()},
                {"stop_ms", d->day.stop_ms},
                {"efficiency_pct", percent(d->day.run_ms, d->day.stop_ms)},
                {"stops", stops},
                {"reasons", reasons},
                {"times", times},
                {"top_reason", nullptr}};
    // A machine can have stop time without a span that counts here; top_reason then stays null.
    if (ranked.empty())
      return out;
    const std::string &top = ranked[0].first;
    Tally others;
    std::vector<std::int64_t> starts;
    // Sorts the spans of the top reason: this machine's starts feed the peak, the other machines'
    // lengths feed the floor average. Leaving this machine out keeps it from being compared with
    // itself.
    for (const MachineDay &m : machines_)
      for (const StopSpan &s : m.day.stops)
        if (s.reason == top) {
          // Compares addresses, which works because d points into machines_.
          if (&m == d)
            starts.push_back(s.start_ms);
          else
            others.add(s.length());
        }
    out["top_reason"] = {
        {"reason", reports::stop_reason_label(top)},
        {"count", ranked[0].second.count},
        {"avg_ms", ranked[0].second.avg()},
        {"floor_avg_ms", others.count > 0 ? json(others.avg()) : json(nullptr)},
        {"peak", peak_of(starts, day_.end_ms)}};
    return out;
  }

  static std::vector<std::pair<std::string, Tally>>
  by_time(const std::map<std::string, Tally> &m) {
    std::vector<std::pair<std::string, Tally>> v(m.begin(), m.end());
    // The input comes in the map's key order and the sort is stable, so reasons with equal time
    // stay alphabetical and the result does not vary between runs.
    std::stable_sort(v.begin(), v.end(), [](const auto &a, const auto &b) {
      return a.second.ms > b.second.ms;
    });
    return v;
  }

  json reasons() const {
    std::map<std::string, Tally> totals;
    std::map<std::string, std::map<std::string, std::int64_t>> where;
    Tally roll_changes;
    for (const MachineDay &d : machines_)
      for (const StopSpan &s : d.day.stops) {
        // Counted before is_stop drops these spans, because roll changes are reported apart from
        // the ranking.
        if (s.reason == "roll_complete")
          roll_changes.add(s.length());
        if (!is_stop(s))
          continue;
        totals[s.reason].add(s.length());
        where[s.reason][d.name()] += s.length();
      }
    const auto ranked = by_time(totals);
    json list = json::array();
    // The rest is only counted: with six reasons four are listed and "more" is 2.
    constexpr std::size_t kShown = 4;
    for (std::size_t i = 0; i < ranked.size() && i < kShown; ++i) {
      const auto &[reason, t] = ranked[i];
      std::vector<std::pair<std::string, std::int64_t>> machines(
          where[reason].begin(), where[reason].end());
      std::stable_sort(
          machines.begin(), machines.end(),
          [](const auto &a, const auto &b) { return a.second > b.second; });
      json names = json::array();
      // At most three machines per reason, those that lost the most time to it first.
      for (std::size_t j = 0; j < machines.size() && j < 3; ++j)
        names.push_back(
            {{"name", machines[j].first}, {"ms", machines[j].second}});
      list.push_back({{"reason", reports::stop_reason_label(reason)},
                      {"ms", t.ms},
                      {"count", t.count},
                      {"machines", names}});
    }
    return {{"ranked", list},
            {"more", ranked.size() > kShown ? ranked.size() - kShown : 0},
            {"roll_changes", roll_changes.count > 0
                                 ? json{{"count", roll_changes.count},
                                        {"avg_ms", roll_changes.avg()}}
                                 : json(nullptr)}};
  }

  std::string shift_name_at(std::int64_t at) const {
    for (const auto &o : shifts_)
      if (o.start_ms <= at && at < o.end_ms)
        return o.label;
    return "";
  }

  // A worker's name for the story; the demo code is never named.
  json worker_name(const SignIn *s) const {
    // No sign-in and the demo code both give null, so a caller cannot tell them apart.
    if (!s || s->worker == factory::kDemoWorkerId)
      return nullptr;
    // The name on the sign-in comes first; the lookup by worker number is only for sign-ins
    // without one.
    return s->name.empty() ? names_(s->worker) : s->name;
  }

  json unexplained() const {
    // Points into machines_, which no longer changes once read_machines is done.
    struct Long {
      const MachineDay *d;
      const StopSpan *s;
    };
    std::vector<Long> all;
    std::int64_t ms = 0;
    for (const MachineDay &d : machines_)
      for (const StopSpan &s : d.day.stops)
        if (s.reason == "no_reason")
          all.push_back({&d, &s}), ms += s.length();
    std::stable_sort(all.begin(), all.end(), [](const Long &a, const Long &b) {
      return a.s->length() > b.s->length();
    });
    json longest = json::array();
    for (std::size_t i = 0; i < all.size() && i < kLongest; ++i) {
      // Names whoever was signed in when the stop began; someone who signed in while it lasted is
      // not considered.
      const json who = worker_name(signed_in_at(*all[i].d, all[i].s->start_ms));
      longest.push_back(
          {{"uid", all[i].d->m->node},
           {"name", all[i].d->name()},
           {"start_ms", all[i].s->start_ms},
           {"ms", all[i].s->length()},
           {"shift_name", shift_name_at(all[i].s->start_ms)},
           {"signed_in", who.is_null() ? json(nullptr) : json{{"name", who}}}});
    }
    // The count and the time cover all unexplained stops, although the list shows at most five.
    return {{"count", all.size()}, {"ms", ms}, {"longest", longest}};
  }

  // Run and stop times come only from shifts the worker held whole, while repairs and roll changes
  // come from any stop that began during their sign-in. The signed_in spans can overlap across
  // machines, which is why covered_ms adds them up.
  struct WorkerDay {
    std::int64_t run = 0, stop = 0;
    std::vector<reports::TimeSpan> signed_in; // on any machine
    std::vector<std::string> shift_names, machines;
    Tally repairs, roll_changes;
    std::string name;
  };

  std::map<int, WorkerDay> worker_days() const {
    std::map<int, WorkerDay> out;
    for (const MachineDay &d : machines_) {
      for (const SignIn &s : d.sign_ins)
        if (s.worker != factory::kDemoWorkerId) {
          // Only the time span of the sign-in is kept; indexing creates the worker's entry the
          // first time.
          out[s.worker].signed_in.push_back(s);
          if (out[s.worker].name.empty())
            out[s.worker].name = s.name.empty() ? names_(s.worker) : s.name;
        }
      for (std::size_t i = 0; i < shifts_.size(); ++i) {
        const int holder = whole_shift_holder(d, shifts_[i]);
        if (holder == 0)
          continue;
        WorkerDay &w = out[holder];
        // Credits the shift's full run and stop time, even if the holder was signed in for only
        // part of it.
        w.run += d.shifts[i].run_ms, w.stop += d.shifts[i].stop_ms;
        add_once(w.shift_names, shifts_[i].label);
        add_once(w.machines, d.name());
      }
      for (const StopSpan &s : d.day.stops) {
        // A stop belongs to whoever was signed in at its start, whether or not that worker held
        // the whole shift.
        const SignIn *in = signed_in_at(d, s.start_ms);
        if (!in || in->worker == factory::kDemoWorkerId)
          continue;
        if (s.reason == "roll_complete")
          out[in->worker].roll_changes.add(s.length());
        else if (is_fault(s.reason))
          out[in->worker].repairs.add(s.length());
      }
    }
    return out;
  }

  // The one worker who held the machine for the shift, 0 when it changed
  // hands, was held by the demo code or was signed in under four hours.
  static int whole_shift_holder(const MachineDay &d,
                                const factory::ShiftOccurrence &o) {
    int holder = 0;
    std::int64_t held = 0;
    for (const SignIn &s : d.sign_ins) {
      // Cuts the sign-in to the shift, so hours from a neighbouring shift do not help to reach the
      // four-hour minimum.
      const std::int64_t from = std::max(s.start_ms, o.start_ms);
      const std::int64_t to = std::min(s.end_ms, o.end_ms);
      if (to <= from)
        continue;
      // One overlapping sign-in by somebody else is enough to disqualify the shift, however short
      // it was.
      if (holder != 0 && holder != s.worker)
        return 0;
      holder = s.worker;
      // Several sign-ins by one worker add up: two hours and then three make five, which passes.
      held += to - from;
    }
    if (holder == factory::kDemoWorkerId || held < kStarSignedInMs)
      return 0;
    return holder;
  }

  // The member pointer chooses which tally is compared, so repairs and roll changes share this
  // code. Two entries are required, so one lucky short stop cannot win; ties go to the lower
  // worker number, since the map is walked in that order.
  static json quickest(const std::map<int, WorkerDay> &days,
                       Tally WorkerDay::*which) {
    const WorkerDay *best = nullptr;
    for (const auto &[id, w] : days)
      if ((w.*which).count >= 2 &&
          (!best || (w.*which).avg() < (best->*which).avg()))
        best = &w;
    if (!best)
      return nullptr;
    return {{"name", best->name},
            {"avg_ms", (best->*which).avg()},
            {"count", (best->*which).count}};
  }

  json worker() const {
    const auto days = worker_days();
    const WorkerDay *star = nullptr;
    // Below any possible share, so a worker who achieved 0 can still be chosen.
    double best = -1;
    for (const auto &[id, w] : days) {
      // Only a worker who held a whole shift can be the star; the two quickest awards do not ask
      // for that.
      if (w.shift_names.empty() || w.run + w.stop <= 0)
        continue;
      const double achieved =
          static_cast<double>(w.run) / static_cast<double>(w.run + w.stop);
      if (achieved > best)
        best = achieved, star = &w;
    }
    json out = {
        {"star", nullptr},
        {"fastest_repairs", quickest(days, &WorkerDay::repairs)},
        {"quickest_roll_changes", quickest(days, &WorkerDay::roll_changes)}};
    if (star) {
      out["star"] = {{"name", star->name},
                     {"shift_names", star->shift_names},
                     {"machines", star->machines},
                     {"achieved_pct", percent(star->run, star->stop)},
                     {"signed_in_ms", covered_ms(star->signed_in)},
                     {"repair_avg_ms", star->repairs.count > 0
                                           ? json(star->repairs.avg())
                                           : json(nullptr)},
                     {"repair_count", star->repairs.count}};
    }
    // With nobody to name, the whole section is null instead of an object of nulls.
    if (out["star"].is_null() && out["fastest_repairs"].is_null() &&
        out["quickest_roll_changes"].is_null())
      return nullptr;
    return out;
  }

  json rolls() const {
    std::int64_t total = 0, cut_short = 0, durations = 0, timed = 0;
    json cut = json::array();
    json fastest = nullptr;
    std::int64_t fastest_ms = 0;
    for (const MachineDay &d : machines_)
      for (const auto &r : d.day.rolls) {
        ++total;
        // A roll cut short is listed with its percentage but kept out of the fastest and average
        // times, where it would look quick.
        if (!r.completed) {
          ++cut_short;
          cut.push_back({{"name", d.name()},
                         {"completed_ms", r.doff_ms},
                         {"pct", std::round(r.pct)}});
        }
        // A completed roll with no known duration, or a zero one, counts in the total but not in
        // the average; timed holds the matching divisor.
        if (r.completed && r.duration_ms && *r.duration_ms > 0) {
          durations += *r.duration_ms, ++timed;
          if (fastest.is_null() || *r.duration_ms < fastest_ms) {
            fastest_ms = *r.duration_ms;
            fastest = {{"name", d.name()}, {"ms", fastest_ms}};
          }
        }
      }
    // The list was gathered machine by machine; sorting puts it in order of time across the floor.
    std::sort(cut.begin(), cut.end(), [](const json &a, const json &b) {
      return a["completed_ms"] < b["completed_ms"];
    });
    return {
        {"total", total},
        {"cut_short", cut_short},
        {"cut", cut},
        {"fastest", fastest},
        {"average_ms", timed > 0 ? json(durations / timed) : json(nullptr)}};
  }

  // Needs at least an hour of measured running, which also rules out dividing by zero. 1200
  // revolutions in exactly one hour give 20 a minute.
  static std::optional<double> rpm_of(const MachineTimeline &t) {
    if (t.speed_run_ms < kHourMs)
      return std::nullopt;
    return t.revolutions * kMinuteMs / static_cast<double>(t.speed_run_ms);
  }

  json machine_rpm() const {
    json out = json::object();
    for (const MachineDay &d : machines_)
      if (auto rpm = rpm_of(d.day))
        out[d.m->node] = std::round(*rpm * 10) / 10;
    return out;
  }

  json slow() const {
    json out = json::array();
    for (const MachineDay &d : machines_) {
      const auto rpm = rpm_of(d.day);
      const json::json_pointer at("/machine_rpm/" + d.m->node);
      // The usual speed is the mean of the rounded figures machine_rpm() stored on earlier days,
      // while today's speed is compared unrounded.
      const auto usual_rpm =
          usual(earlier_, [&](const json &e) { return number_at(e, at); });
      if (rpm && usual_rpm && *rpm < kSlowShare * *usual_rpm)
        out.push_back({{"name", d.name()},
                       {"rpm", std::round(*rpm * 10) / 10},
                       {"usual_rpm", std::round(*usual_rpm * 10) / 10}});
    }
    // Largest shortfall first: 15 of a usual 20 comes before 17 of 20.
    std::sort(out.begin(), out.end(), [](const json &a, const json &b) {
      return a["rpm"].get<double>() / a["usual_rpm"].get<double>() <
             b["rpm"].get<double>() / b["usual_rpm"].get<double>();
    });
    return out;
  }

  // Picks up to three items from sections already in the document, leaving out those with nothing
  // to show. The sections it reads must exist by then, because a const lookup of a missing key is
  // not allowed.
  static json focus(const json &doc) {
    json out = json::array();
    const json &stopped = doc["most_stopped"];
    if (stopped.is_object()) {
      const json &top = stopped["top_reason"];
      out.push_back(
          {{"kind", "machine"},
           {"uid", stopped["uid"]},
           {"name", stopped["name"]},
           {"reason", top.is_object() ? top["reason"] : json(nullptr)},
           {"count", stopped["stops"]},
           {"ms", stopped["stop_ms"]}});
    }
    // Sorted by length when it was built, so the first entry is the longest unexplained stop.
    const json &longest = doc["unexplained"]["longest"];
    if (!longest.empty())
      out.push_back({{"kind", "stop"},
                     {"uid", longest[0]["uid"]},
                     {"name", longest[0]["name"]},
                     {"start_ms", longest[0]["start_ms"]},
                     {"ms", longest[0]["ms"]}});
    const json &slow = doc["slow"];
    if (!slow.empty()) {
      json names = json::array();
      double share = 0;
      for (const json &s : slow) {
        // At most four names are given, but the average below covers all slow machines.
        if (names.size() < 4)
          names.push_back(s["name"]);
        share += s["rpm"].get<double>() / s["usual_rpm"].get<double>();
      }
      out.push_back(
          {{"kind", "slow"},
           {"names", names},
           {"pct_below",
            std::round(100 * (1 - share / static_cast<double>(slow.size())))}});
    }
    return out;
  }

  const StorySources &s_;
  const std::vector<json> &earlier_;
  std::int64_t now_;
  factory::ProductionDay day_;
  std::vector<factory::ShiftOccurrence> shifts_;
  reports::WorkerNames names_;
  // Filled by read_machines before any section runs. Several methods keep pointers to its
  // elements, so nothing may be added later: growing the vector would leave them dangling.
  std::vector<MachineDay> machines_;
};

} // namespace

// The day is the document id, so a factory has one story per day and a rebuilt one goes to the
// same path.
std::string day_story_path(const std::string &factory_id, CivilDate date) {
  return "factory_configs/" + factory_id + "/day_stories/" + day_key(date);
}

// The earlier stories must be newest first: the first is compared with the day before, and only
// the first thirty are used for usual figures. The builder lives for this one call, so its
// references stay valid.
json build_day_story(const StorySources &s, CivilDate date, std::int64_t now_ms,
                     const std::vector<json> &earlier) {
  return StoryBuilder(s, date, now_ms, earlier).build();
}

} // namespace lc::stories
