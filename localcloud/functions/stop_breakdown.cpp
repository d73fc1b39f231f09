/*
 * Turns a window's fault edges, state edges, rolls and minute rows into one JSON answer.
 * stop_breakdown first gathers stop ranges from the faults and the idle states, then sums them
 * into one bucket per reason; rolls, offline periods and worker absence are worked out apart from
 * those ranges. The helpers share one input that none of them changes, and cut stop ranges to the
 * window, with now as the limit for what is still open. Starts and ends are paired in a single
 * pass, so the events must come in ascending time.
 */
#include "functions/stop_breakdown.hpp"

#include <algorithm>
#include <map>

namespace lc::functions {
namespace {
using history::EventRecord;
using nlohmann::json;

// Rows exactly 180,000 ms apart are no gap; only a longer silence makes an offline period.
constexpr std::int64_t kOfflineGapMs = 180'000;

// start and end are already cut to the window. carried means the onset came before the window,
// open that no end was seen, and blip that the range is listed but left out of counts and times.
struct Range {
  std::string reason;
  std::int64_t start, end;
  bool open, carried, blip;
};

bool ordinary(const std::string &key) {
  return key != "counter" && key != "roll_complete" && key != "device_restart";
}

// Pairs onsets with the next resolve of the same key; roll bits make one
// "roll_complete" stop.
void fault_ranges(const BreakdownInput &in, std::vector<Range> &out) {
  // Holds the first onset of each reason until its resolve, so a repeated onset does not move the
  // start: onsets at 100 and 200 with a resolve at 300 give one range from 100 to 300. The
  // pointers refer into in.faults, which must stay unchanged meanwhile.
  std::map<std::string, const EventRecord *> open_onset;
  const std::int64_t horizon = std::min(in.end_ms, in.now_ms);
  auto close = [&](const std::string &reason, const EventRecord &on,
                   std::int64_t end_ms, bool open) {
    const std::int64_t s = std::max(on.ts, in.start_ms),
                       e = std::min(end_ms, in.end_ms);
    // A finished range with no length inside the window is dropped, which also removes stops that
    // ended before it. An open one may have zero length, so a fault that starts at the window's
    // very end still shows.
    if (e > s || (open && e >= s))
      out.push_back({reason, s, e, open, on.ts < in.start_ms, on.blip});
  };
  for (const EventRecord &e : in.faults) {
    if (e.key == "device_restart" || e.key == "counter")
      continue;
    const std::string reason = ordinary(e.key) ? e.key : "roll_complete";
    if (e.onset) {
      if (!open_onset.count(reason))
        open_onset[reason] = &e;
    } else if (auto it = open_onset.find(reason); it != open_onset.end()) {
      close(reason, *it->second, e.ts, false);
      open_onset.erase(it);
    }
  }
  // Onsets left without a resolve run to the window's end or to now, whichever is first, and are
  // marked open.
  for (auto &[reason, on] : open_onset)
    close(reason, *on, horizon, true);
}

// Idle stops: a "stop" state edge until the next "run".
void idle_ranges(const BreakdownInput &in, std::vector<Range> &out) {
  // Further stop edges before the next run are ignored, so the range keeps the time and the worker
  // of the first one.
  const EventRecord *stop = nullptr;
  for (const EventRecord &e : in.states) {
    if (e.key == "stop" && !stop)
      stop = &e;
    if (e.key == "run" && stop) {
      const std::int64_t s = std::max(stop->ts, in.start_ms),
                         en = std::min(e.ts, in.end_ms);
      // The worker on the stop edge picks the reason; someone who signs in later during the same
      // stop does not change it.
      if (en > s)
        out.push_back({stop->worker_id == 0 ? "no_worker" : "no_reason", s, en,
                       false, stop->ts < in.start_ms, false});
      stop = nullptr;
    }
  }
  if (stop) {
    const std::int64_t s = std::max(stop->ts, in.start_ms),
                       en = std::min(in.end_ms, in.now_ms);
    if (en >= s)
      out.push_back({stop->worker_id == 0 ? "no_worker" : "no_reason", s, en,
                     true, stop->ts < in.start_ms, false});
  }
}

json range_json(const Range &r) {
  json j = {{"start_ms", r.start},
            {"end_ms", r.end},
            {"open", r.open},
            {"start_kind", r.carried ? "carried" : "observed"},
            {"end_kind", r.open ? "open" : "resolved"},
            {"qualification", r.blip ? "flicker" : "real"},
            {"duration_ms", r.end - r.start}};
  // These two keys are present only when true, so a reader must take a missing key as false.
  if (r.carried)
    j["continuation"] = true;
  if (r.blip)
    j["blip"] = true;
  return j;
}

json offline_periods(const BreakdownInput &in) {
  json out = json::array();
  const std::int64_t horizon = std::min(in.end_ms, in.now_ms);
  // Until the first row, the window's start stands in for the last row seen, which makes the start
  // of a leading gap approximate. With no rows at all, the stretch up to the horizon becomes one
  // such period if it is long enough.
  std::int64_t last = in.start_ms;
  bool approximate_start = true;
  for (const auto &r : in.rows) {
    // A row covers its own minute, so the silence begins 60,000 ms after it: rows at 0 and 240,000
    // give a period from 60,000 to 240,000.
    if (r.ts - last > kOfflineGapMs)
      out.push_back({{"start_ms", approximate_start ? last : last + 60'000},
                     {"end_ms", r.ts},
                     {"start_is_approximate", approximate_start},
                     {"end_at_window_boundary", false}});
    last = r.ts;
    approximate_start = false;
  }
  if (horizon - last > kOfflineGapMs)
    out.push_back({{"start_ms", approximate_start ? last : last + 60'000},
                   {"end_ms", horizon},
                   {"start_is_approximate", approximate_start},
                   {"end_at_window_boundary", true}});
  return out;
}

json panel_offline(const BreakdownInput &in) {
  json windows = json::array();
  // -1 means no offline edge is waiting for its end. A repeated offline edge keeps the first time,
  // and an online edge with none before it adds nothing.
  std::int64_t since = -1;
  for (const EventRecord &e : in.states) {
    if (e.key == "offline" && since < 0)
      since = e.ts;
    if (e.key == "online" && since >= 0) {
      const std::int64_t s = std::max(since, in.start_ms),
                         en = std::min(e.ts, in.end_ms);
      if (en > s)
        windows.push_back({{"start_ms", s}, {"end_ms", en}});
      since = -1;
    }
  }
  const std::int64_t horizon = std::min(in.end_ms, in.now_ms);
  if (since >= 0 && horizon > std::max(since, in.start_ms))
    windows.push_back(
        {{"start_ms", std::max(since, in.start_ms)}, {"end_ms", horizon}});
  json spans = json::array();
  if (horizon > in.start_ms)
    spans.push_back({{"start_ms", in.start_ms}, {"end_ms", horizon}});
  return {{"windows", windows}, {"spans", spans}, {"truncated", false}};
}

json rolls_json(const BreakdownInput &in) {
  json out = json::array();
  // A recorded roll is dated by the minute whose row showed its counter drop;
  // the recorder kept the doff itself, so a roll runs from the doff before it
  // on the same panel.
  std::map<std::string, std::int64_t> last_doff;
  // When the roll bits came on, ascending: a roll was full at the first of
  // them after its start.
  std::vector<std::int64_t> roll_bits;
  for (const EventRecord &f : in.faults)
    if (f.onset && (f.key == "roll_complete" || f.key == "counter"))
      roll_bits.push_back(f.ts);
  std::sort(roll_bits.begin(), roll_bits.end());
  for (const EventRecord &r : in.rolls) {
    const std::int64_t doff = r.end_ms > 0 ? r.end_ms : r.ts;
    const std::string panel = r.gateway + "/" + r.node;
    const auto before = last_doff.find(panel);
    const std::int64_t start =
        before != last_doff.end() ? before->second : r.start_ms;
    // Stored before the window test, so a roll recorded ahead of the window still gives the first
    // roll inside it its start.
    last_doff[panel] = doff;
    if (r.ts < in.start_ms || r.ts > in.end_ms)
      continue;
    // The roll was full when its roll bits came on, before the doff.
    std::int64_t completed = doff;
    // The search needs the sorted list. With the last doff at 1,000, roll bits at 900, 5,000 and
    // 5,200 and this doff at 5,300, it skips 900 and finds 5,000, so the duration is 4,000 ms.
    // With no bit between start and doff, the doff itself is the completion.
    const auto full =
        std::lower_bound(roll_bits.begin(), roll_bits.end(), start);
    if (full != roll_bits.end() && *full <= doff)
      completed = std::min(completed, *full);
    out.push_back({{"start_ms", start},
                   {"completed_ms", completed},
                   {"cleared_ms", doff},
                   {"set_value", r.set_value},
                   {"counter_before", r.counter_before},
                   {"pct", r.pct},
                   {"duration_ms", completed - start},
                   {"status", r.key}});
  }
  return out;
}

// Works from the worker on each state edge, not from the machine's state: an absence runs from the
// first edge with worker 0 to the next edge with a positive worker.
json worker_absence(const BreakdownInput &in) {
  json ranges = json::array();
  const EventRecord *out = nullptr;
  int outgoing = 0;
  int last_worker = 0;
  // An absence still open reaches the window's end or now, whichever is first;
  // the answer itself is as of now, so a reader can tell a finished window.
  const std::int64_t reached = std::min(in.end_ms, in.now_ms);
  auto push = [&](const EventRecord &from, const EventRecord *to) {
    const std::int64_t s = std::max(from.ts, in.start_ms);
    const std::int64_t e = to ? std::min(to->ts, in.end_ms) : reached;
    if (e < s || s <= 0)
      return;
    const std::string id = from.id();
    // episode_id comes from the starting edge alone, while segment_id adds the window's start, so
    // two windows with different starts can share an episode but not a segment.
    json r = {
        {"episode_id", id},
        {"segment_id", id + ":" + std::to_string(in.start_ms)},
        {"machine_id", in.machine_id},
        {"chapter_id", from.node + ":" + std::to_string(from.session)},
        {"original_start_ms", from.ts},
        {"start_ms", s},
        {"end_ms", e},
        {"original_end_ms", to ? json(to->ts) : json(nullptr)},
        {"start_boundary_kind",
         from.ts < in.start_ms ? "window_boundary" : "worker_signed_out"},
        {"end_boundary_kind", to ? "worker_signed_in" : "open"},
        {"start_label",
         from.ts < in.start_ms ? "Window start" : "Worker signed out"},
        {"end_label", to ? "Worker signed in" : "Still no worker"},
        {"outgoing_worker_id", outgoing > 0 ? json(outgoing) : json(nullptr)},
        {"incoming_worker_id", to ? json(to->worker_id) : json(nullptr)},
        {"open", to == nullptr},
        {"carried_in", from.ts < in.start_ms},
        {"continuation", from.ts < in.start_ms},
        {"unknown_start", false},
        {"disconnect_duration_unknown", false},
        {"duration_evidence",
         {{"total_ms", e - s},
          {"recorded_ms", e - s},
          {"has_unknown_portion", false}}}};
    ranges.push_back(r);
  };
  for (const EventRecord &e : in.states) {
    if (e.worker_id == 0 && !out) {
      out = &e;
      // Still 0 when no worker was seen before the absence; push then writes null for the outgoing
      // worker.
      outgoing = last_worker;
    } else if (e.worker_id > 0 && out) {
      if (e.ts >= in.start_ms)
        push(*out, &e);
      out = nullptr;
    }
    if (e.worker_id > 0)
      last_worker = e.worker_id;
  }
  if (out)
    push(*out, nullptr);
  std::int64_t total = 0;
  int carried = 0;
  for (const auto &r : ranges) {
    total +=
        r["end_ms"].get<std::int64_t>() - r["start_ms"].get<std::int64_t>();
    carried += r["carried_in"].get<bool>() ? 1 : 0;
  }
  return {
      {"version", 1},
      {"state", out ? "absent" : "present"},
      {"coverage", {{"status", "complete"}, {"reason_codes", json::array()}}},
      {"count_evidence", {{"value", ranges.size()}}},
      {"duration_evidence", {{"total_ms", total}}},
      {"window_start_ms", in.start_ms},
      {"window_end_ms", in.end_ms},
      {"as_of_ms", std::max<std::int64_t>(in.now_ms, 1)},
      {"carried_in_count", carried},
      {"unknown_start_count", 0},
      {"ranges", ranges}};
}

// Only recorder figures are labelled exact and given their support; otherwise the answer states
// just the value.
json count_figure(std::int64_t value, bool recorder) {
  if (!recorder)
    return {{"value", value}, {"observed_count", value}};
  return {{"quality", "exact"},
          {"support", {{"recorded", true}, {"estimated", false}}},
          {"observed_count", value},
          {"is_lower_bound", false},
          {"value", value}};
}

} // namespace

json stop_breakdown(const BreakdownInput &in) {
  std::vector<Range> ranges;
  fault_ranges(in, ranges);
  idle_ranges(in, ranges);
  std::map<std::string, json> buckets;
  std::int64_t stop_ms = 0, stops = 0;
  for (const Range &r : ranges) {
    json &b = buckets[r.reason];
    // A new map entry is null JSON, which marks the first range of its reason. The map also fixes
    // the order of the buckets, by reason.
    if (b.is_null())
      b = {{"reason", r.reason},
           {"count", 0},
           {"total_ms", 0},
           {"known_total_ms", 0},
           {"ranges", json::array()}};
    const std::int64_t d = r.end - r.start;
    // A carried stop adds its time but no count, since it began before the window, and a blip adds
    // neither. A carried range of 3,000 ms, a new one of 2,000 and a blip of 500 give count 1,
    // total 5,000 and three listed ranges.
    if (!r.blip) {
      if (!r.carried)
        b["count"] = b["count"].get<std::int64_t>() + 1, ++stops;
      b["total_ms"] = b["total_ms"].get<std::int64_t>() + d;
      b["known_total_ms"] = b["total_ms"];
      stop_ms += d;
    }
    b["ranges"].push_back(range_json(r));
  }
  json bucket_list = json::array();
  for (auto &[reason, b] : buckets)
    bucket_list.push_back(std::move(b));
  const json rolls = rolls_json(in);
  const std::int64_t effective_end = std::min(in.end_ms, in.now_ms);
  json evidence = {
      {"window",
       {{"requested_start_ms", in.start_ms},
        {"requested_end_ms", in.end_ms},
        {"effective_end_ms", effective_end}}},
      {"stop_count", count_figure(stops, in.recorder)},
      {"rolls",
       {{"completions",
         count_figure(static_cast<std::int64_t>(rolls.size()), in.recorder)},
        {"classified",
         count_figure(static_cast<std::int64_t>(rolls.size()), in.recorder)},
        {"timed",
         count_figure(static_cast<std::int64_t>(rolls.size()), in.recorder)},
        {"in_progress", true},
        {"in_progress_known", true},
        {"in_progress_known_from_panel_records", in.recorder},
        {"from_panel_records", in.recorder},
        {"detail_complete", true},
        {"comparison_known", false},
        {"disagrees", false}}}};
  if (in.recorder) {
    evidence["stop_ms"] = {
        {"quality", "exact"},
        {"support", {{"recorded", true}, {"estimated", false}}},
        {"has_unknown_portion", false},
        {"recorded_ms", stop_ms},
        {"estimated_ms", 0},
        {"total_ms", stop_ms},
        {"unknown_interval_count", 0},
        {"reason_codes", json::array()}};
  } else {
    evidence["stop_ms"] = {{"total_ms", stop_ms}};
  }
  json answer = {{"exact", in.recorder},
                 {"fault_policy_version", 2},
                 {"calculation_version", "zuvo-local-1"},
                 {"source_revision", "sim"},
                 {"total_stops", stops},
                 {"total_stop_ms", stop_ms},
                 {"stop_ms", stop_ms},
                 {"buckets", bucket_list},
                 {"rolls", rolls},
                 {"interruptions", json::array()},
                 {"offline_periods", offline_periods(in)},
                 {"offline_periods_truncated", false},
                 {"panel_offline", panel_offline(in)},
                 {"worker_absence", worker_absence(in)},
                 {"evidence", evidence}};
  if (in.recorder)
    answer["evidence_schema"] = 2;
  return answer;
}

} // namespace lc::functions
