// shiftConfig (read by everyone of the factory, saved by its owner and admins)
// and reportShiftOptions (the shift occurrences of a date that have ended).
#include "common/civil_time.hpp"
#include "docstore/values.hpp"
#include "factory/shift_calendar.hpp"
#include "functions/families.hpp"
#include "functions/fleet_access.hpp"
#include "functions/staff_visit.hpp"

namespace lc::functions {
namespace {
using nlohmann::json;
using server::http::status;

// One fixed document per factory: a save replaces the plan that was there.
std::string shift_path(const std::string &factory) {
  return "factory_configs/" + factory + "/shift_config/current";
}

std::string clock_text(int minutes) {
  char buf[16];
  // 545 gives "09:05"; the % 24 turns 1440 into "00:00".
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60 % 24, minutes % 60);
  return buf;
}

constexpr int kMinutesPerDay = 1440;
constexpr std::size_t kMaxNoShiftBlocks = 3;

// Minutes from midnight, the end not included. In a shift or block, an end at or before the start
// lies on the next day; in the free runs below, an end can be 1440.
struct Window {
  int start, end;
};

// The sentence that refuses a plan whose windows do not cover each minute of
// the day exactly once; empty when they do. Worded as the editor words it, so
// a plan sent past the editor is refused the same way.
std::string coverage_problem(const std::vector<Window> &windows) {
  std::vector<bool> taken(kMinutesPerDay, false);
  for (const Window &w : windows) {
    // Equal times mean the whole day. 22:00 to 06:00 is 1320 to 360, which gives 1440 - 1320 + 360
    // = 480 minutes.
    const int length = w.end == w.start  ? kMinutesPerDay
                       : w.end > w.start ? w.end - w.start
                                         : kMinutesPerDay - w.start + w.end;
    for (int i = 0; i < length; ++i) {
      // The remainder carries a window past midnight back to minute 0. As the end minute is not
      // taken, 06:00-14:00 and 14:00-22:00 touch without overlapping.
      const int minute = (w.start + i) % kMinutesPerDay;
      if (taken[minute])
        return "Shift times are overlapping each other. Fix the times before "
               "continuing.";
      taken[minute] = true;
    }
  }
  // Free runs, one that reaches midnight joined with one from the start.
  std::vector<Window> gaps;
  // A free minute right after the last run lengthens it; any other starts a new run, so the runs
  // come out in order of time.
  for (int m = 0; m < kMinutesPerDay; ++m) {
    if (taken[m])
      continue;
    if (!gaps.empty() && gaps.back().end == m)
      gaps.back().end = m + 1;
    else
      gaps.push_back({m, m + 1});
  }
  if (gaps.empty())
    return "";
  // Free runs 0-60 and 1380-1440 are one gap over midnight: the first becomes 1380 to 60 and the
  // last is dropped. A single run that covers the whole day must not be joined with itself, hence
  // the size test.
  if (gaps.size() > 1 && gaps.front().start == 0 &&
      gaps.back().end == kMinutesPerDay) {
    gaps.front().start = gaps.back().start;
    gaps.pop_back();
  }
  std::string named;
  // Names at most two gaps, even when there are more.
  for (std::size_t i = 0; i < gaps.size() && i < 2; ++i) {
    if (i > 0)
      named += " and ";
    named += factory::clock_text12(gaps[i].start) + " to " +
             factory::clock_text12(gaps[i].end);
  }
  return "Your shifts do not cover the full 24 hours — " + named +
         " belongs to no shift. Stretch a shift, or add a No-Shift block for "
         "hours the factory does not run.";
}

// The timetable to store, or the sentence that says what is wrong with it.
std::variant<json, std::string> timetable_to_save(const json &in,
                                                  std::int64_t now) {
  // The upper limit of three also keeps the index into kNames below within its three letters.
  if (!in.contains("shifts") || !in["shifts"].is_array() ||
      in["shifts"].empty() || in["shifts"].size() > 3)
    return std::string("Give one to three shifts.");
  const std::string zone = trimmed_text(in, "timezone");
  // The zone must be one that loads, since the shift times are clock times without a zone of their
  // own.
  if (!TimeZone::load(zone))
    return std::string(
        "Please choose your factory timezone before continuing.");
  json shifts = json::array();
  std::vector<Window> windows;
  static const char *kNames[] = {"A", "B", "C"};
  for (std::size_t i = 0; i < in["shifts"].size(); ++i) {
    const json &e = in["shifts"][i];
    // start_time wins over start. An entry that is not an object counts as blank text, while a
    // time that is not a text makes value() throw, which answer_of turns into a bad request.
    const std::string start =
        e.is_object() ? e.value("start_time", e.value("start", "")) : "";
    const std::string end =
        e.is_object() ? e.value("end_time", e.value("end", "")) : "";
    const auto s = factory::clock_minutes(start),
               en = factory::clock_minutes(end);
    if (!s || !en)
      return "Shift " + std::string(kNames[i]) +
             " needs a start and an end time (HH:MM).";
    // The times are written back from the parsed minutes, so the stored form is HH:MM however they
    // were typed. Without a text label the first shift is called "A Shift".
    json shift = {
        {"label", e.is_object() && e.contains("label") && e["label"].is_string()
                      ? e["label"]
                      : json(std::string(kNames[i]) + " Shift")},
        {"start_time", clock_text(*s)},
        {"end_time", clock_text(*en)}};
    if (e.is_object() && e.contains("color") && e["color"].is_string())
      shift["color"] = e["color"];
    shifts.push_back(shift);
    windows.push_back({*s, *en});
  }
  // A missing list counts as empty, but an explicit null is returned as it is and refused below.
  const json periods = in.value("no_shift_periods", json::array());
  if (!periods.is_array())
    return std::string("Give the no-shift blocks as a list.");
  if (periods.size() > kMaxNoShiftBlocks)
    return std::string("A shift plan has at most three no-shift blocks.");
  json blocks = json::array();
  for (const json &p : periods) {
    const auto s =
        factory::clock_minutes(p.is_object() ? p.value("start_time", "") : "");
    const auto e =
        factory::clock_minutes(p.is_object() ? p.value("end_time", "") : "");
    if (!s || !e)
      return std::string(
          "Each no-shift block needs a start and an end time (HH:MM).");
    blocks.push_back(
        {{"start_time", clock_text(*s)}, {"end_time", clock_text(*e)}});
    // Blocks join the shifts in one list, so a block may not overlap a shift and fills the hours
    // that no shift covers.
    windows.push_back({*s, *e});
  }
  // Comes last because it needs every window. Shifts 06:00-14:00 and 14:00-22:00 pass only with
  // something for 22:00-06:00, such as a no-shift block.
  if (std::string problem = coverage_problem(windows); !problem.empty())
    return problem;
  // The document is built anew from checked values, so other fields of the request are not stored.
  return json{{"shifts", shifts},
              {"shift_count", shifts.size()},
              {"no_shift_periods", blocks},
              {"timezone", zone},
              {"updated_at", now}};
}

Reply shift_config(Call &call) {
  auto member = member_of_requested_factory(call);
  if (auto *r = std::get_if<Reply>(&member))
    return *r;
  const auto &m = std::get<auth::Membership>(member);
  const std::string action = trimmed_text(call.input, "action");
  if (action == "get") {
    // A factory that has not saved a plan gets a null config, not an error.
    const auto doc = call.services.store.get_document(shift_path(m.factory_id));
    return ok({{"config", doc ? docstore::plain_from_fields(doc->fields())
                              : json(nullptr)}});
  }
  if (action != "save")
    return fail(status::bad_request, "Ask for \"get\" or \"save\".",
                "invalid-argument");
  // The factory's owner and admins keep the plan; a staff visit only reads it.
  if ((m.role != "owner" && m.role != "admin") || is_staff_visit(*call.caller))
    return owner_only("Only the factory owner can change the shift plan.");
  // The whole plan is checked before the write, so a refused save leaves the stored plan as it
  // was.
  auto saved = timetable_to_save(call.input, call.services.clock.now_ms());
  if (auto *problem = std::get_if<std::string>(&saved))
    return fail(status::bad_request, *problem, "invalid-argument");
  const json config = std::get<json>(saved);
  call.services.store.write_documents([&](store::DocumentBatch &b) {
    b.set(shift_path(m.factory_id), docstore::fields_from_plain(config));
  });
  return ok({{"config", config}});
}

Reply report_shift_options(Call &call) {
  auto member = member_of_requested_factory(call);
  if (auto *r = std::get_if<Reply>(&member))
    return *r;
  const auto &m = std::get<auth::Membership>(member);
  // The gateway is optional: without one the check is skipped, and the occurrences below do not
  // depend on it.
  if (const std::string gateway = trimmed_text(call.input, "gateway_uid");
      !gateway.empty())
    if (auto refused = check_gateway(call, m, gateway))
      return *refused;
  const auto date = parse_day_key(trimmed_text(call.input, "date"));
  if (!date)
    return fail(status::bad_request, "Choose a date (YYYY-MM-DD).", "BAD_DATE");
  const auto timetable = factory_timetable(call, m.factory_id);
  const auto zone = factory_zone(call, m.factory_id);
  const std::int64_t now = call.services.clock.now_ms();
  // No `timing_label`: the plan has none, and the page would show it in
  // place of the shift's name.
  json occurrences = json::array();
  // A shift that ends at 06:00 is missing at 05:59 and listed from 06:00 on. When none has ended
  // the list is empty and the answer still ok.
  for (const auto &o : factory::occurrences_on(timetable, zone, *date))
    if (o.end_ms <= now)
      occurrences.push_back({{"start_ms", o.start_ms},
                             {"end_ms", o.end_ms},
                             {"shift_index", o.index},
                             {"shift_name", o.label}});
  return ok({{"occurrences", occurrences}});
}

} // namespace

void add_shift_functions(Functions &functions) {
  // true asks for a token, so shift_config can read the caller without a null test.
  functions.emplace(
      "shiftConfig",
      FunctionSpec{{server::http::verb::post}, true, shift_config});
  functions.emplace(
      "reportShiftOptions",
      FunctionSpec{{server::http::verb::post}, true, report_shift_options});
}
} // namespace lc::functions
