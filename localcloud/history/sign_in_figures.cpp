/*
 * Collects the fault edges and minute rows of one sign-in and turns them into a JSON answer. Edges
 * are only stored on arrival and are paired into occurrences anew by each answer, so one object
 * can be asked while the sign-in runs and again after close. The time without a reason is summed
 * as rows arrive, and the last row's time limits how far the answer reaches.
 */
#include "history/sign_in_figures.hpp"

#include <algorithm>
#include <map>

#include "common/civil_time.hpp"

namespace lc::history {
namespace {
using nlohmann::json;

// Edges that are not faults a worker resolves.
bool is_bookkeeping(const std::string &key) {
  return key == "counter" || key == "device_restart";
}

struct Tally {
  int count = 0;
  int excluded = 0;
  std::int64_t total_ms = 0;
  json to_json() const {
    return {
        {"count", count}, {"excluded_count", excluded}, {"total_ms", total_ms}};
  }
};

} // namespace

void SignInFigures::add_fault_edge(const EventRecord &e) {
  if (is_bookkeeping(e.key) || e.blip)
    return;
  edges_.push_back({e.ts, e.key, e.onset});
}

void SignInFigures::add_row(const MinuteRow &row) {
  last_row_ms_ = row.ts;
  // A row stands for the time before it, at most one minute: 30 s after the start it adds 30 s,
  // and after a gap of five minutes it still adds one.
  if (row.ts > facts_.start_ms && row.state == 0 && row.faults == 0 &&
      row.operator_id == facts_.worker_id)
    no_reason_ms_ +=
        std::min<std::int64_t>(kMinuteMs, row.ts - facts_.start_ms);
}

void SignInFigures::close(std::int64_t end_ms) {
  facts_.end_ms = end_ms;
  facts_.open = false;
}

json SignInFigures::answer(std::int64_t now_ms) const {
  const SignInFacts &s = facts_;
  std::int64_t through = std::min(now_ms, s.end_ms.value_or(now_ms));
  if (last_row_ms_)
    through = std::min(through, *last_row_ms_);
  // A last row from before the start must not turn the window around.
  through = std::max(through, s.start_ms);

  // Occurrences (onset to clear of one key) that overlap [start, through].
  Tally faults, rolls;
  auto tally = [&](const std::string &key, std::int64_t began,
                   std::optional<std::int64_t> ended) {
    Tally &t = key == "roll_complete" ? rolls : faults;
    if (ended && *ended < s.start_ms)
      return;
    if (began >= s.start_ms && ended && *ended <= through) {
      ++t.count;
      t.total_ms += *ended - began;
    } else if (began <= through) {
      ++t.excluded;
    }
  };
  std::map<std::string, std::int64_t> open;
  for (const Edge &e : edges_) {
    // A clear after the window's end is skipped, so its occurrence stays open and is counted
    // aside.
    if (e.ts > through)
      continue;
    if (e.onset) {
      // A repeated onset keeps the first time, because emplace does not overwrite.
      open.emplace(e.key, e.ts);
      continue;
    }
    const auto it = open.find(e.key);
    if (it == open.end())
      continue;
    tally(e.key, it->second, e.ts);
    open.erase(it);
  }
  for (const auto &[key, began] : open)
    tally(key, began, std::nullopt);

  return {{"version", 1},
          {"session_id", s.id},
          {"worker_id", s.worker_id},
          {"gateway_uid", s.gateway_uid},
          {"slave_uid", s.slave_uid},
          {"start_ms", s.start_ms},
          {"end_ms", s.end_ms ? json(*s.end_ms) : json(nullptr)},
          {"through_ms", through},
          {"computed_at_ms", now_ms},
          {"has_records", last_row_ms_.has_value()},
          {"partial", s.open || recorder_gap_},
          {"source_revision", "sim-1"},
          {"unavailable_reason",
           recorder_gap_ ? json("recorder_gap") : json(nullptr)},
          {"fault", faults.to_json()},
          {"roll_cut", rolls.to_json()},
          {"no_reason_ms", no_reason_ms_}};
}

} // namespace lc::history
