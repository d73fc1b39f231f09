#include "reports/machine_timeline.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include "functions/stop_breakdown.hpp"
#include "sim/civil_time.hpp"
#include "sim/history_db.hpp"

namespace lc::reports {
namespace {
using sim::EventRecord;
using sim::MinuteRow;

constexpr std::int64_t kOfflineGapMs = 180'000;
constexpr std::int64_t kSpeedBucketMs = 10 * sim::kMinuteMs;
constexpr int kSpeedFloorRpm10 = 50;
constexpr std::uint32_t kRollCompleteBits = (1u << 3) | (1u << 10);
constexpr std::uint32_t kActiveFaultBits = 0x1F7; // bits 0-2 and 4-8
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

enum class Activity { Run, Stop, Unknown, Offline };

Activity activity_of(const MinuteRow &r) {
  if (!r.eligible)
    return Activity::Unknown;
  return r.running ? Activity::Run : Activity::Stop;
}

bool fault_reason(const std::string &reason) {
  return reason != "roll_complete" && reason != "no_reason" &&
         reason != "no_worker" && reason != "offline";
}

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
    if (to <= from)
      return;
    const std::int64_t d = to - from;
    const Activity a = offline ? Activity::Offline : activity_of(r);
    switch (a) {
    case Activity::Offline:
      t_.offline_ms += d;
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
      if (r.rpm10 && *r.rpm10 >= kSpeedFloorRpm10 && r.quality == "measured") {
        const double rpm = *r.rpm10 / 10.0;
        t_.speed_run_ms += d;
        t_.revolutions += rpm * static_cast<double>(d) / sim::kMinuteMs;
        t_.top_rpm = std::max(t_.top_rpm, rpm);
        if (parts_.speeds)
          speed(from, rpm);
      }
      break;
    case Activity::Stop:
      t_.stop_ms += d;
      if (r.faults & kRollCompleteBits)
        t_.doff_wait_ms += d;
      else if (r.faults & kActiveFaultBits)
        t_.fault_stop_ms += d;
      break;
    }
    if (parts_.workers)
      worker(r.operatorId, from, to, offline);
  }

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
      closeBucket();
  }

private:
  void worker(int id, std::int64_t from, std::int64_t to, bool offline) {
    auto &spans = t_.workers;
    if (spans.empty() || spans.back().worker != id) {
      if (id > 0 && lastWorker_ > 0 && lastWorker_ != id)
        t_.handovers.push_back({from, lastWorker_, id});
      WorkerSpan s;
      s.start_ms = from;
      s.worker = id;
      spans.push_back(s);
    }
    if (id > 0)
      lastWorker_ = id;
    spans.back().end_ms = to;
    if (!offline)
      spans.back().worked_ms += to - from;
  }

  void speed(std::int64_t at, double rpm) {
    const std::int64_t bucket =
        t_.window.start_ms +
        sim::floorTo(at - t_.window.start_ms, kSpeedBucketMs);
    if (bucket != bucketStart_) {
      closeBucket();
      bucketStart_ = bucket;
    }
    bucket_.push_back(rpm);
  }

  void closeBucket() {
    if (bucket_.empty())
      return;
    const double m = median(bucket_);
    const std::int64_t end =
        std::min(bucketStart_ + kSpeedBucketMs, t_.window.end_ms);
    auto &ranges = t_.speeds;
    if (!ranges.empty() && std::abs(m - ranges.back().rpm) < 1.0) {
      ranges.back().end_ms = end;
    } else {
      SpeedRange r;
      r.start_ms = bucketStart_;
      r.end_ms = end;
      r.rpm = m;
      ranges.push_back(r);
    }
    bucket_.clear();
  }

  MachineTimeline &t_;
  const TimelineParts &parts_;
  int lastWorker_ = 0;
  std::int64_t bucketStart_ = std::numeric_limits<std::int64_t>::min();
  std::vector<double> bucket_;
};

void integrate(MachineTimeline &t, const std::vector<MinuteRow> &rows,
               const TimelineParts &parts) {
  const std::int64_t start = t.window.start_ms, end = t.window.end_ms;
  auto first = std::lower_bound(
      rows.begin(), rows.end(), start,
      [](const MinuteRow &r, std::int64_t ms) { return r.ts < ms; });
  auto last = std::lower_bound(
      first, rows.end(), end,
      [](const MinuteRow &r, std::int64_t ms) { return r.ts < ms; });
  if (first == last) {
    t.offline_ms = t.window.length();
    if (t.offline_ms > 0)
      t.offline.push_back(t.window);
    return;
  }
  t.has_minutes = true;
  Integrator in(t, parts);
  // Before the first row: the row before the window when it is near enough.
  if (first != rows.begin() && first->ts - (first - 1)->ts <= kOfflineGapMs)
    in.stretch(*(first - 1), start, first->ts, false);
  else
    in.stretch(*first, start, first->ts, first->ts - start > kOfflineGapMs);
  const MinuteRow *prev = first != rows.begin() ? &*(first - 1) : nullptr;
  for (auto it = first; it != last; ++it) {
    if (prev) {
      in.counted(it->ts, std::max<std::int64_t>(0, it->total - prev->total));
      if (parts.set_changes && prev->preset1 > 0 && it->preset1 > 0 &&
          prev->preset1 != it->preset1)
        t.set_changes.push_back({it->ts, prev->preset1, it->preset1});
    }
    const auto next = it + 1;
    const std::int64_t gap =
        next != rows.end() ? next->ts - it->ts : end - it->ts;
    in.stretch(*it, it->ts, std::min(it->ts + gap, end), gap > kOfflineGapMs);
    prev = &*it;
  }
  in.finish();
}

std::vector<EventRecord> events(const sim::HistoryDb &h, const ReportMachine &m,
                                EventRecord::Kind kind, std::int64_t from,
                                std::int64_t to) {
  return h.events(m.gateway, m.node, kind, from, to, kNoLimit);
}

void read_stops(MachineTimeline &t, const sim::HistoryDb &history,
                const ReportMachine &m, const ReportWindow &w,
                std::int64_t now_ms, const TimelineParts &parts) {
  functions::BreakdownInput in;
  in.start_ms = w.start_ms;
  in.end_ms = w.end_ms;
  in.now_ms = now_ms;
  in.machine_id = m.machine_id.empty() ? m.node : m.machine_id;
  const std::int64_t from = w.start_ms - sim::kDayMs;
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
      if (roll.start_ms > 0 && roll.start_ms <= done)
        roll.duration_ms = done - roll.start_ms;
      t.rolls.push_back(roll);
    }
}

} // namespace

std::optional<double> MachineTimeline::efficiency_pct() const {
  const std::int64_t base = run_ms + stop_ms;
  if (base <= 0)
    return std::nullopt;
  return 100.0 * static_cast<double>(run_ms) / static_cast<double>(base);
}

std::optional<double> MachineTimeline::average_rpm() const {
  if (speed_run_ms <= 0)
    return std::nullopt;
  return revolutions / (static_cast<double>(speed_run_ms) / sim::kMinuteMs);
}

std::int64_t MachineTimeline::counts_between(std::int64_t from,
                                             std::int64_t to) const {
  // A mark holds what was made up to its minute.
  const auto upTo = [&](std::int64_t ms) -> std::int64_t {
    const auto it = std::upper_bound(
        count_marks.begin(), count_marks.end(), ms,
        [](std::int64_t v, const auto &mark) { return v < mark.first; });
    return it == count_marks.begin() ? 0 : std::prev(it)->second;
  };
  return std::max<std::int64_t>(0, upTo(to) - upTo(from));
}

bool roll_completed(std::int64_t counter, std::int64_t set_value) {
  return set_value > 0 && counter * 100 >= set_value * 95;
}

bool has_minutes_in(const sim::HistoryDb &history, const ReportMachine &machine,
                    std::int64_t start_ms, std::int64_t end_ms) {
  return !history
              .minutes(machine.gateway, machine.node, start_ms, end_ms - 1, 1)
              .empty();
}

MachineTimeline read_timeline(const sim::HistoryDb &history,
                              const ReportMachine &machine,
                              const ReportWindow &window, std::int64_t now_ms,
                              const TimelineParts &parts) {
  MachineTimeline t;
  t.window = {window.start_ms,
              std::max(window.start_ms, std::min(window.end_ms, now_ms))};
  // One row either side of the window tells whether its edges were heard.
  const std::vector<MinuteRow> rows = history.minutes(
      machine.gateway, machine.node, t.window.start_ms - kOfflineGapMs,
      t.window.end_ms + kOfflineGapMs, kNoLimit);
  integrate(t, rows, parts);
  if (parts.stops || parts.rolls)
    read_stops(t, history, machine, window, now_ms, parts);
  return t;
}

} // namespace lc::reports
