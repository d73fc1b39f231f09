// getWorkerShiftMetrics: the saved figures of one sign-in of the caller's
// factory, or null figures for a panel that keeps no records.
#include "functions/worker_metrics.hpp"

#include <algorithm>
#include <map>

#include "docstore/values.hpp"
#include "functions/families.hpp"
#include "functions/fleet_access.hpp"
#include "sim/civil_time.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;
using sim::EventRecord;

constexpr std::size_t kMaxRows = 20'000;
constexpr std::size_t kMaxEvents = 50'000;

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

// Occurrences (onset to clear of one key) that overlap [from, through].
void tally_occurrences(const std::vector<EventRecord> &events,
                       std::int64_t from, std::int64_t through, Tally &faults,
                       Tally &rolls) {
  std::map<std::string, std::int64_t> open;
  auto close = [&](const std::string &key, std::int64_t began,
                   std::optional<std::int64_t> ended) {
    Tally &t = key == "roll_complete" ? rolls : faults;
    if (ended && *ended < from)
      return;
    if (began >= from && ended && *ended <= through) {
      ++t.count;
      t.total_ms += *ended - began;
    } else if (began <= through) {
      ++t.excluded;
    }
  };
  for (const EventRecord &e : events) {
    if (e.ts > through || is_bookkeeping(e.key) || e.blip)
      continue;
    if (e.onset) {
      open.emplace(e.key, e.ts);
      continue;
    }
    const auto it = open.find(e.key);
    if (it == open.end())
      continue;
    close(e.key, it->second, e.ts);
    open.erase(it);
  }
  for (const auto &[key, began] : open)
    close(key, began, std::nullopt);
}

std::optional<SignInFacts> sign_in_facts(const std::string &id,
                                         const json &doc) {
  if (!doc.is_object() || doc.empty())
    return std::nullopt;
  SignInFacts s;
  s.id = id;
  s.worker_id = doc.value("worker_id", json(0)).is_number_integer()
                    ? doc["worker_id"].get<int>()
                    : 0;
  s.gateway_uid = doc.value("gateway_uid", "");
  s.slave_uid = doc.value("slave_uid", "");
  const json start = doc.value("start_time", json(0));
  s.start_ms = start.is_number() ? start.get<std::int64_t>() : 0;
  const std::string state = doc.value("status", "");
  const json end = doc.value("end_time", json());
  if (state == "completed" && end.is_number())
    s.end_ms = end.get<std::int64_t>();
  s.open = state == "active" && !end.is_number();
  return s;
}

Reply get_worker_shift_metrics(Call &call) {
  auto member = member_of_requested_factory(call);
  if (auto *r = std::get_if<Reply>(&member))
    return *r;
  const auto &m = std::get<auth::Membership>(member);
  const std::string session_id = trimmed_text(call.input, "session_id");
  if (session_id.empty() || session_id.find('/') != std::string::npos)
    return fail(status::bad_request, "Give the sign-in (session_id).",
                "invalid-argument");
  const auto facts = sign_in_facts(
      session_id, plain_document(call, "factory_configs/" + m.factory_id +
                                           "/operator_shifts/" + session_id));
  if (!facts)
    return fail(status::not_found,
                "That sign-in does not exist in this factory.", "not-found");
  const json record =
      plain_document(call, "device_telemetry/" + facts->gateway_uid);
  const bool recorder =
      record.contains("slaves") &&
      record["slaves"].contains(facts->slave_uid) &&
      record["slaves"][facts->slave_uid].value("recorder", false);
  if (auto refused = check_gateway(call, m, facts->gateway_uid))
    return *refused;
  if (!recorder)
    return ok({{"metrics", nullptr}});
  MetricsInput in;
  in.sign_in = *facts;
  in.now_ms = call.services.clock.now_ms();
  const std::int64_t until =
      std::min(in.now_ms, facts->end_ms.value_or(in.now_ms));
  auto history = fleet_history(call);
  const std::string &gw = facts->gateway_uid, &node = facts->slave_uid;
  for (const auto &gap :
       history->events(gw, node, EventRecord::Kind::RecorderGap,
                       facts->start_ms - 31 * sim::kDayMs, until, 1000))
    in.recorder_gap = in.recorder_gap || gap.end_ms >= facts->start_ms;
  in.rows = history->minutes(gw, node, facts->start_ms, until, kMaxRows);
  in.faults = history->events(gw, node, EventRecord::Kind::Fault,
                              facts->start_ms - sim::kDayMs, until, kMaxEvents);
  return ok({{"metrics", worker_shift_metrics(in)}});
}

} // namespace

json worker_shift_metrics(const MetricsInput &in) {
  const SignInFacts &s = in.sign_in;
  std::int64_t through = std::min(in.now_ms, s.end_ms.value_or(in.now_ms));
  if (!in.rows.empty())
    through = std::min(through, in.rows.back().ts);
  through = std::max(through, s.start_ms);
  Tally faults, rolls;
  tally_occurrences(in.faults, s.start_ms, through, faults, rolls);
  std::int64_t no_reason_ms = 0;
  for (const sim::MinuteRow &row : in.rows)
    if (row.ts > s.start_ms && row.ts <= through && row.state == 0 &&
        row.faults == 0 && row.operator_id == s.worker_id)
      no_reason_ms +=
          std::min<std::int64_t>(sim::kMinuteMs, row.ts - s.start_ms);
  return {{"version", 1},
          {"session_id", s.id},
          {"worker_id", s.worker_id},
          {"gateway_uid", s.gateway_uid},
          {"slave_uid", s.slave_uid},
          {"start_ms", s.start_ms},
          {"end_ms", s.end_ms ? json(*s.end_ms) : json(nullptr)},
          {"through_ms", through},
          {"computed_at_ms", in.now_ms},
          {"has_records", !in.rows.empty()},
          {"partial", s.open || in.recorder_gap},
          {"source_revision", "sim-1"},
          {"unavailable_reason",
           in.recorder_gap ? json("recorder_gap") : json(nullptr)},
          {"fault", faults.to_json()},
          {"roll_cut", rolls.to_json()},
          {"no_reason_ms", no_reason_ms}};
}

void add_worker_metrics(Functions &functions) {
  functions.emplace(
      "getWorkerShiftMetrics",
      FunctionSpec{{server::http::verb::post}, true, get_worker_shift_metrics});
}

} // namespace lc::functions
