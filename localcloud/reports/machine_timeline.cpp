/*
 * Turns one machine's stored minute rows and events into a timeline for one window. read_timeline
 * cuts the window off at the present and feeds the rows in time order to RowFeed, which pairs each
 * row with the one before it; Integrator books the time between them into the sums, spans and
 * speed ranges. Both write into the same MachineTimeline. The feed has to be closed before
 * read_stops runs, because closing books the last stretch and completes the offline spans that
 * read_stops copies into the stops.
 */
#include "reports/machine_timeline.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include "common/civil_time.hpp"
#include "functions/stop_breakdown.hpp"
#include "history/history_db.hpp"

namespace lc::reports {
namespace {
using history::EventRecord;
using history::MinuteRow;

// Three minutes. A gap of exactly this length still counts as heard, since every test uses
// "greater than".
constexpr std::int64_t kOfflineGapMs = 180'000;
constexpr std::int64_t kSpeedBucketMs = 10 * kMinuteMs;
// In tenths of an RPM, so 5.0 RPM. Slower readings still count as run time but not towards speed.
constexpr int kSpeedFloorRpm10 = 50;
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

enum class Activity { Run, Stop, Unknown, Offline };

Activity activity_of(const MinuteRow &r) {
  if (!r.eligible)
    return Activity::Unknown;
  return r.running ? Activity::Run : Activity::Stop;
}

// Lists what is not a fault, so a reason it does not know counts as one.
bool fault_reason(const std::string &reason) {
  return reason != "roll_complete" && reason != "no_reason" &&
         reason != "no_worker" && reason != "offline";
}

// Needs a non-empty vector and reorders it. With an even size nth_element finds only the upper
// middle value; the lower one is the largest of the part before it. For 10, 12, 14, 20 that is (14
// + 12) / 2 = 13.
double median(std::vector<double> &v) {
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(mid), v.end());
  double m = v[mid];
  if (v.size() % 2 == 0)
    m = (m + *std::max_element(v.begin(), v.begin() + static_cast<long>(mid))) /
        2;
  return m;
}

// Where the time went, stretch by stretch: each minute row stands for the
// time up to the next one unless the gap is longer than the offline limit.
class Integrator {
public:
  Integrator(MachineTimeline &t, const TimelineParts &parts)
      : t_(t), parts_(parts) {}

  void stretch(const MinuteRow &r, std::int64_t from, std::int64_t to,
               bool offline) {
    // Drops empty stretches, such as the one before a first row that falls exactly on the window
    // start.
    if (to <= from)
      return;
    const std::int64_t d = to - from;
    const Activity a = offline ? Activity::Offline : activity_of(r);
    switch (a) {
    case Activity::Offline:
      t_.offline_ms += d;
      // Offline stretches that touch are joined, so one outage gives one span and later one stop.
      if (!t_.offline.empty() && t_.offline.back().end_ms == from)
        t_.offline.back().end_ms = to;
      else
        t_.offline.push_back({from, to});
      break;
    case Activity::Unknown:
      t_.unknown_ms += d;
      break;
    case Activity::Run:
      t_.run_ms += d;
      // Time and revolutions are added together under the same test, so their quotient stays a
      // true average. 30 RPM over 60,000 ms adds 30 revolutions.
      if (r.rpm10 && *r.rpm10 >= kSpeedFloorRpm10 && r.quality == "measured") {
        const double rpm = *r.rpm10 / 10.0;
        t_.speed_run_ms += d;
        t_.revolutions += rpm * static_cast<double>(d) / kMinuteMs;
        t_.top_rpm = std::max(t_.top_rpm, rpm);
        if (parts_.speeds)
          speed(from, rpm);
      }
      break;
    case Activity::Stop:
      t_.stop_ms += d;
      break;
    }
    if (parts_.workers)
      worker(r.operator_id, from, to, offline);
  }

  // Has to be called after stretch for the same row, so the steps go to the worker of the stretch
  // that just ended. The mark stores the running total, not the step, which is what counts_between
  // subtracts.
  void counted(std::int64_t at, std::int64_t steps) {
    t_.counts += steps;
    if (!parts_.workers)
      return;
    if (!t_.workers.empty())
      t_.workers.back().counts += steps;
    t_.count_marks.emplace_back(at, t_.counts);
  }

  void finish() {
    if (parts_.speeds)
      close_bucket();
  }

private:
  void worker(int id, std::int64_t from, std::int64_t to, bool offline) {
    auto &spans = t_.workers;
    if (spans.empty() || spans.back().worker != id) {
      // last_worker_ outlives a time with nobody signed in: 7, none, 9 is a handover from 7 to 9
      // at the moment 9 starts, while 7, none, 7 is not one.
      if (id > 0 && last_worker_ > 0 && last_worker_ != id)
        t_.handovers.push_back({from, last_worker_, id});
      WorkerSpan s;
      s.start_ms = from;
      s.worker = id;
      spans.push_back(s);
    }
    if (id > 0)
      last_worker_ = id;
    spans.back().end_ms = to;
    // An offline stretch lengthens the span but not the time worked.
    if (!offline)
      spans.back().worked_ms += to - from;
  }

  void speed(std::int64_t at, double rpm) {
    // Buckets are counted from the window start, not the clock hour: in a window from 06:05, a
    // reading at 06:17 falls into the bucket from 06:15.
    const std::int64_t bucket =
        t_.window.start_ms + floor_to(at - t_.window.start_ms, kSpeedBucketMs);
    if (bucket != bucket_start_) {
      close_bucket();
      bucket_start_ = bucket;
    }
    bucket_.push_back(rpm);
  }

  void close_bucket() {
    if (bucket_.empty())
      return;
    const double m = median(bucket_);
    const std::int64_t end =
        std::min(bucket_start_ + kSpeedBucketMs, t_.window.end_ms);
    auto &ranges = t_.speeds;
    // A joined range keeps the RPM of its first bucket, so slow drift cannot stretch it forever.
    // Medians of 100.0, 100.6 and 101.2 give one range at 100.0 and a new one at 101.2.
    if (!ranges.empty() && std::abs(m - ranges.back().rpm) < 1.0) {
      ranges.back().end_ms = end;
    } else {
      SpeedRange r;
      r.start_ms = bucket_start_;
      r.end_ms = end;
      r.rpm = m;
      ranges.push_back(r);
    }
    bucket_.clear();
  }

  MachineTimeline &t_;
  const TimelineParts &parts_;
  int last_worker_ = 0;
  std::int64_t bucket_start_ = std::numeric_limits<std::int64_t>::min();
  std::vector<double> bucket_;
};

// Takes the rows in time order, a day at a time, so a month of minutes is
// never held at once: each row's stretch is known once the next row arrives.
class RowFeed {
public:
  RowFeed(MachineTimeline &t, const TimelineParts &parts)
      : t_(t), parts_(parts), in_(t, parts) {}

  void row(const MinuteRow &r) {
    const std::int64_t start = t_.window.start_ms, end = t_.window.end_ms;
    if (closed_)
      return;
    // Rows before the window are only remembered, as the state at its start and the base for the
    // first count.
    if (r.ts < start) {
      prev_ = r;
      return;
    }
    if (r.ts >= end) {
      close(r.ts);
      return;
    }
    if (!t_.has_minutes) {
      // Before the first row: the row before the window when it is near
      // enough.
      if (prev_ && r.ts - prev_->ts <= kOfflineGapMs)
        in_.stretch(*prev_, start, r.ts, false);
      else
        in_.stretch(r, start, r.ts, r.ts - start > kOfflineGapMs);
      t_.has_minutes = true;
    } else {
      in_.stretch(*prev_, prev_->ts, r.ts, r.ts - prev_->ts > kOfflineGapMs);
    }
    if (prev_) {
      // A total that falls, say from 1,200 to 5 after a reset, adds nothing instead of a negative
      // count.
      in_.counted(r.ts, std::max<std::int64_t>(0, r.total - prev_->total));
      if (parts_.set_changes && prev_->preset1 > 0 && r.preset1 > 0 &&
          prev_->preset1 != r.preset1)
        t_.set_changes.push_back({r.ts, prev_->preset1, r.preset1});
    }
    prev_ = r;
  }

  // After the last row; `next_ms` is the first row after the window, if any.
  void close(std::optional<std::int64_t> next_ms = std::nullopt) {
    if (closed_)
      return;
    closed_ = true;
    const std::int64_t end = t_.window.end_ms;
    // Nothing heard inside the window means all of it was offline, even if a row lies just before
    // it.
    if (!t_.has_minutes) {
      t_.offline_ms = t_.window.length();
      if (t_.offline_ms > 0)
        t_.offline.push_back(t_.window);
      return;
    }
    // The gap is measured to the next row itself, even beyond the window, but only the part up to
    // the window end is booked.
    const std::int64_t gap = next_ms.value_or(end) - prev_->ts;
    in_.stretch(*prev_, prev_->ts, std::min(prev_->ts + gap, end),
                gap > kOfflineGapMs);
    in_.finish();
  }

private:
  MachineTimeline &t_;
  const TimelineParts &parts_;
  Integrator in_;
  std::optional<MinuteRow> prev_;
  bool closed_ = false;
};

std::vector<EventRecord> events(const history::HistoryDb &h,
                                const ReportMachine &m, EventRecord::Kind kind,
                                std::int64_t from, std::int64_t to) {
  return h.events(m.gateway, m.node, kind, from, to, kNoLimit);
}

void read_stops(MachineTimeline &t, const history::HistoryDb &history,
                const ReportMachine &m, const ReportWindow &w,
                std::int64_t now_ms, const TimelineParts &parts) {
  functions::BreakdownInput in;
  in.start_ms = w.start_ms;
  in.end_ms = w.end_ms;
  in.now_ms = now_ms;
  in.machine_id = m.machine_id.empty() ? m.node : m.machine_id;
  // Starts a day early so that the breakdown also sees events from before the window.
  const std::int64_t from = w.start_ms - kDayMs;
  in.faults = events(history, m, EventRecord::Kind::Fault, from, w.end_ms);
  in.states = events(history, m, EventRecord::Kind::State, from, w.end_ms);
  in.rolls = events(history, m, EventRecord::Kind::Roll, from, w.end_ms);
  const nlohmann::json b = functions::stop_breakdown(in);
  if (parts.stops) {
    for (const auto &bucket : b["buckets"]) {
      const std::string reason = bucket["reason"].get<std::string>();
      for (const auto &r : bucket["ranges"]) {
        if (r.value("blip", false))
          continue;
        StopSpan s;
        s.start_ms = r["start_ms"].get<std::int64_t>();
        // The breakdown gets the full shift end, so its ranges are cut at the timeline's own end
        // and dropped if nothing is left.
        s.end_ms = std::min(r["end_ms"].get<std::int64_t>(), t.window.end_ms);
        s.reason = reason;
        if (s.end_ms > s.start_ms)
          t.stops.push_back(std::move(s));
      }
    }
    for (const TimeSpan &o : t.offline) {
      StopSpan s;
      s.start_ms = o.start_ms;
      s.end_ms = o.end_ms;
      s.reason = "offline";
      t.stops.push_back(std::move(s));
    }
    std::sort(t.stops.begin(), t.stops.end(),
              [](const StopSpan &a, const StopSpan &b) {
                return a.start_ms < b.start_ms;
              });
    // Counted after the offline spans are added, which fault_reason does not count as faults.
    t.fault_stops = static_cast<int>(
        std::count_if(t.stops.begin(), t.stops.end(), [](const StopSpan &s) {
          return fault_reason(s.reason);
        }));
  }
  if (parts.rolls)
    for (const auto &r : b["rolls"]) {
      RollRecord roll;
      roll.start_ms = r["start_ms"].get<std::int64_t>();
      roll.doff_ms = r["cleared_ms"].get<std::int64_t>();
      roll.set_value = r["set_value"].get<std::int64_t>();
      roll.counter = r["counter_before"].get<std::int64_t>();
      roll.pct = r["pct"].get<double>();
      roll.completed = roll_completed(roll.counter, roll.set_value);
      const std::int64_t done = r["completed_ms"].get<std::int64_t>();
      // The duration is left unset when the start is unknown or lies after completion.
      if (roll.start_ms > 0 && roll.start_ms <= done)
        roll.duration_ms = done - roll.start_ms;
      t.rolls.push_back(roll);
    }
}

} // namespace

std::int64_t MachineTimeline::counts_between(std::int64_t from,
                                             std::int64_t to) const {
  // A mark holds what was made up to its minute.
  const auto up_to = [&](std::int64_t ms) -> std::int64_t {
    // Finds the first mark later than ms, so a mark exactly at ms is included. Marks of 5, 12 and
    // 20 at minutes 1, 2 and 3 give 20 − 5 = 15 between minutes 1 and 3. Marks exist only when the
    // workers part was read.
    const auto it = std::upper_bound(
        count_marks.begin(), count_marks.end(), ms,
        [](std::int64_t v, const auto &mark) { return v < mark.first; });
    return it == count_marks.begin() ? 0 : std::prev(it)->second;
  };
  return std::max<std::int64_t>(0, up_to(to) - up_to(from));
}

bool roll_completed(std::int64_t counter, std::int64_t set_value) {
  // 95 % of the set value is enough, tested in whole numbers: for 1,000, a counter of 950 passes
  // and 949 does not.
  return set_value > 0 && counter * 100 >= set_value * 95;
}

bool has_minutes_in(const history::HistoryDb &history,
                    const ReportMachine &machine, std::int64_t start_ms,
                    std::int64_t end_ms) {
  return !history
              .minutes(machine.gateway, machine.node, start_ms, end_ms - 1, 1)
              .empty();
}

MachineTimeline read_timeline(const history::HistoryDb &history,
                              const ReportMachine &machine,
                              const ReportWindow &window, std::int64_t now_ms,
                              const TimelineParts &parts) {
  MachineTimeline t;
  // A window still running ends now, and one in the future shrinks to zero length instead of going
  // negative.
  t.window = {window.start_ms,
              std::max(window.start_ms, std::min(window.end_ms, now_ms))};
  // One row either side of the window tells whether its edges were heard.
  RowFeed feed(t, parts);
  const std::int64_t to = t.window.end_ms + kOfflineGapMs;
  // Each chunk ends one millisecond before the next starts, so no row is fed twice and its time is
  // not counted double.
  for (std::int64_t from = t.window.start_ms - kOfflineGapMs; from <= to;
       from += kDayMs)
    for (const MinuteRow &r :
         history.minutes(machine.gateway, machine.node, from,
                         std::min(to, from + kDayMs - 1), kNoLimit))
      feed.row(r);
  feed.close();
  if (parts.stops || parts.rolls)
    read_stops(t, history, machine, window, now_ms, parts);
  return t;
}

} // namespace lc::reports
