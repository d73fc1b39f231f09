// getWorkerShiftMetrics: the saved figures of one sign-in of the caller's
// factory, or null figures for a panel that keeps no records.
#include <algorithm>

#include "common/civil_time.hpp"
#include "docstore/values.hpp"
#include "functions/families.hpp"
#include "functions/fleet_access.hpp"
#include "history/sign_in_figures.hpp"

namespace lc::functions {
namespace {
using history::EventRecord;
using history::SignInFacts;
using nlohmann::json;
using server::http::status;

constexpr std::size_t kMaxRows = 20'000;
constexpr std::size_t kMaxEvents = 50'000;

// Reads a sign-in document leniently: an absent or empty one gives nothing, and a worker_id or
// start_time of the wrong type counts as 0.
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
  // An end counts only once the sign-in is completed. An "active" document that carries a numeric
  // end is neither open nor ended, so its figures run up to now.
  if (state == "completed" && end.is_number())
    s.end_ms = end.get<std::int64_t>();
  s.open = state == "active" && !end.is_number();
  return s;
}

// Settles membership, the sign-in and the gateway in that order, then feeds gaps, faults and
// minute rows into one SignInFigures, which forms the answer.
Reply get_worker_shift_metrics(Call &call) {
  auto member = member_of_requested_factory(call);
  if (auto *r = std::get_if<Reply>(&member))
    return *r;
  const auto &m = std::get<auth::Membership>(member);
  const std::string session_id = trimmed_text(call.input, "session_id");
  // The id becomes part of a document path, where a slash would address another level.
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
  // Each level is tested before it is indexed, because indexing a missing key of a const json is
  // undefined.
  const bool recorder =
      record.contains("slaves") &&
      record["slaves"].contains(facts->slave_uid) &&
      record["slaves"][facts->slave_uid].value("recorder", false);
  // Comes before either answer, so a refused caller does not even learn whether the panel keeps
  // records.
  if (auto refused = check_gateway(call, m, facts->gateway_uid))
    return *refused;
  if (!recorder)
    return ok({{"metrics", nullptr}});
  const std::int64_t now_ms = call.services.clock.now_ms();
  // An end later than the clock is cut to now; a sign-in without an end also runs to now.
  const std::int64_t until = std::min(now_ms, facts->end_ms.value_or(now_ms));
  auto history = fleet_history(call);
  const std::string &gw = facts->gateway_uid, &node = facts->slave_uid;
  history::SignInFigures figures(*facts);
  // A gap may have begun long before the sign-in, so the search goes back 31 days and the end_ms
  // test drops gaps that were over before it started.
  for (const auto &gap :
       history->events(gw, node, EventRecord::Kind::RecorderGap,
                       facts->start_ms - 31 * kDayMs, until, 1000))
    if (gap.end_ms >= facts->start_ms)
      figures.mark_recorder_gap();
  // Starting a day early brings in the onset of a fault that already stood when the worker signed
  // in, so its later end is not taken for one without a beginning.
  for (const auto &e :
       history->events(gw, node, EventRecord::Kind::Fault,
                       facts->start_ms - kDayMs, until, kMaxEvents))
    figures.add_fault_edge(e);
  for (const auto &row :
       history->minutes(gw, node, facts->start_ms, until, kMaxRows))
    figures.add_row(row);
  return ok({{"metrics", figures.answer(now_ms)}});
}

} // namespace

void add_worker_metrics(Functions &functions) {
  functions.emplace(
      "getWorkerShiftMetrics",
      FunctionSpec{{server::http::verb::post}, true, get_worker_shift_metrics});
}

} // namespace lc::functions
