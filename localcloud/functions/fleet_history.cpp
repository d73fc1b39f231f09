// getHistory and getFaultHistory: a machine's minute history (or a whole
// gateway's, per panel), its hourly summary, and its fault edges in cursor
// pages.
#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <tuple>

#include "common/civil_time.hpp"
#include "common/memory.hpp"
#include "functions/families.hpp"
#include "functions/fleet_access.hpp"
#include "functions/registry_store.hpp"
#include "functions/stop_breakdown.hpp"

namespace lc::functions {
namespace {
using history::EventRecord;
using history::MinuteRow;
using nlohmann::json;
using server::http::status;

constexpr std::size_t kMaxRowsPerMachine = 20'000; // two weeks of minutes
constexpr std::size_t kMaxMinutesForHours =
    100'000; // ten weeks summed into hours
constexpr std::size_t kMaxFaultEvents = 50'000;
// Rows of all panels together in one per-panel answer: a day of 69 machines,
// about 33 MB of JSON.
constexpr std::size_t kMaxGatewayRows = 100'000;
// Per-panel answers with more rows than this hand freed memory back once their text is built;
// smaller ones skip that step.
constexpr std::size_t kTrimAfterRows = 10'000;

json speed_measurement(const MinuteRow &r) {
  return {{"operational_rule_version", 2},
          {"measurement_schema_version", 1},
          {"rpm_quality", r.quality},
          {"operational_state_eligible", r.eligible},
          {"sensor_observation_eligible", r.eligible},
          {"operational_running", r.running}};
}

// Speed is stored in tenths, so rpm10 = 1234 is answered as 123.4. A minute without a reading
// answers null, which keeps it apart from a measured standstill of 0.
json minute_json(const MinuteRow &r) {
  return {{"timestamp", format_rfc3339(r.ts)},
          {"rpm", r.rpm10 ? json(*r.rpm10 / 10.0) : json(nullptr)},
          {"speed_measurement", speed_measurement(r)},
          {"result1", r.result1},
          {"total_count", r.total},
          {"machine_state", r.state},
          {"fault_flags", r.faults},
          {"preset1", r.preset1}};
}

// One row per local hour: how many minutes were sampled, ran, stood and were
// unknown.
std::vector<json> hourly(const std::vector<MinuteRow> &rows,
                         const TimeZone &zone) {
  // The rows must be in time order: each pass takes the run of rows that falls in one hour and
  // starts the next hour where it stopped. An hour without rows gets no entry at all.
  std::vector<json> out;
  std::size_t i = 0;
  while (i < rows.size()) {
    const std::int64_t local = zone.local_ms(rows[i].ts);
    // Hours are cut on the factory's wall clock and turned back to UTC. In a zone at +05:30, a row
    // at 04:47 UTC is 10:17 local, so its hour starts at 10:00 local, which is 04:30 UTC.
    const std::int64_t start = zone.utc_from_local(floor_to(local, kHourMs));
    const std::int64_t end =
        zone.utc_from_local(floor_to(local, kHourMs) + kHourMs);
    int samples = 0, up = 0, down = 0, unknown = 0, measured = 0;
    double rpm_sum = 0;
    std::size_t last = i;
    for (; i < rows.size() && rows[i].ts < end; ++i) {
      const MinuteRow &r = rows[i];
      ++samples;
      // Eligibility is tested first, so a minute that is not eligible counts as unknown even if it
      // is marked as running. Each row lands in exactly one group, so up, down and unknown add up
      // to samples.
      if (!r.eligible)
        ++unknown;
      else if (r.running)
        ++up;
      else
        ++down;
      // Counted apart from samples, so minutes without a reading do not pull the average down: 100
      // and 110 with one empty minute average 105, not 70.
      if (r.rpm10)
        rpm_sum += *r.rpm10 / 10.0, ++measured;
      last = i;
    }
    // Counters, state and flags are the values at the hour's last sampled minute, not sums over
    // the hour.
    const MinuteRow &l = rows[last];
    out.push_back(
        {{"timestamp", format_rfc3339(start)},
         {"samples", samples},
         {"uptime_minutes", up},
         {"downtime_minutes", down},
         {"unknown_minutes", unknown},
         {"rpm", measured ? json(std::round(rpm_sum / measured * 10) / 10)
                          : json(nullptr)},
         {"result1", l.result1},
         {"total_count", l.total},
         {"machine_state", l.state},
         {"fault_flags", l.faults},
         {"preset1", l.preset1}});
  }
  return out;
}

// Both functions that build a window refuse an end before the start. Equal times are allowed.
struct Window {
  std::int64_t start, end;
};

// One panel's rows of a per-panel answer as JSON text, in time order.
struct PanelRows {
  std::string node;
  std::vector<std::pair<std::string, std::string>> rows; // timestamp, row
};

// Writes compact text on one line. Invalid UTF-8 is replaced, where the default handler would
// throw and lose the whole answer over one bad string.
std::string json_text(const json &value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// {"data":[{"per_slave":{node:row,...},"timestamp":t},...],"ok":true,...},
// written row by row: the answer as a tree would take ten times its text.
std::string gateway_answer(const std::vector<PanelRows> &panels,
                           const std::vector<std::string> &nodes,
                           bool truncated) {
  // Cells only point into the panels, so sorting moves three pointers and never the row texts. The
  // panels must stay unchanged until the text has been written.
  struct Cell {
    const std::string *timestamp, *node, *row;
  };
  std::vector<Cell> cells;
  std::size_t bytes = 0;
  for (const PanelRows &p : panels)
    for (const auto &[timestamp, row] : p.rows) {
      cells.push_back({&timestamp, &p.node, &row});
      // The extra 4 covers the two quotes around the node, the colon and a comma. This only sizes
      // the reserve below; a low estimate costs a reallocation, not a wrong answer.
      bytes += row.size() + p.node.size() + 4;
    }
  // Brings rows of the same minute or hour next to each other, whichever panel they came from,
  // which the grouping below depends on. Within one timestamp the nodes come in text order.
  std::sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) {
    return std::tie(*a.timestamp, *a.node) < std::tie(*b.timestamp, *b.node);
  });
  std::string out;
  out.reserve(bytes + cells.size() / 2 + 256);
  out += "{\"data\":[";
  // The inner loop moves i forward, and it always takes at least the cell it starts at. Rows of A
  // and B at t1 and of B alone at t2 give one entry with both nodes and one with only B; a panel
  // without a row is left out, not set to null.
  for (std::size_t i = 0; i < cells.size();) {
    out += i == 0 ? "{\"per_slave\":{" : ",{\"per_slave\":{";
    const std::string &timestamp = *cells[i].timestamp;
    for (std::size_t first = i;
         i < cells.size() && *cells[i].timestamp == timestamp; ++i) {
      if (i > first)
        out += ',';
      out += json_text(*cells[i].node);
      out += ':';
      out += *cells[i].row;
    }
    out += "},\"timestamp\":";
    out += json_text(timestamp);
    out += '}';
  }
  // The closing keys are written by hand because this text is sent as it stands and does not pass
  // through ok().
  out += "],\"ok\":true,\"slave_uids\":";
  out += json_text(nodes);
  out += truncated ? ",\"truncated\":true}" : ",\"truncated\":false}";
  return out;
}

std::variant<Window, Reply> iso_window(const json &input) {
  const auto start = parse_rfc3339(trimmed_text(input, "start_time"));
  const auto end = parse_rfc3339(trimmed_text(input, "end_time"));
  if (!start || !end)
    return fail(status::bad_request,
                "Give start_time and end_time as ISO 8601 times.",
                "invalid-argument");
  if (*end < *start)
    return fail(status::bad_request, "The window ends before it starts.",
                "invalid-argument");
  return Window{*start, *end};
}

std::variant<Window, Reply> ms_window(const json &input) {
  const auto start = ms_param(input, "start_ms");
  const auto end = ms_param(input, "end_ms");
  if (!start || !end)
    return fail(status::bad_request,
                "Give start_ms and end_ms as epoch milliseconds.",
                "invalid-argument");
  if (*end < *start)
    return fail(status::bad_request, "The window ends before it starts.",
                "invalid-argument");
  return Window{*start, *end};
}

} // namespace

// The panels to read for one machine: the registry machine's chapters when a
// machine id is given, else the one panel over the whole window. Shared with
// the stop breakdown.
std::variant<std::vector<PanelSegment>, Reply>
machine_panels(Call &call, const auth::Membership &m,
               const std::string &gateway, const std::string &node,
               std::int64_t from, std::int64_t to) {
  // A registry machine may have been served by several panels over time, so a machine_id can give
  // several segments, each with its own part of the window. Without one, the single panel covers
  // the whole window.
  const std::string machine_id = trimmed_text(call.input, "machine_id");
  if (machine_id.empty()) {
    if (auto refused = check_panel(call, m, gateway, node))
      return *refused;
    return std::vector<PanelSegment>{{gateway, node, from, to}};
  }
  // The request's gateway is checked even when a machine_id decides what is read, so callers have
  // to send a valid one in both cases. The node is not looked at on this path.
  if (auto refused = check_gateway(call, m, gateway))
    return *refused;
  auto segments = machine_segments(
      plain_document(call, registry_machines_path(m.factory_id)), machine_id,
      from, to);
  if (!segments)
    return fail(status::not_found,
                "There is no machine " + machine_id + " in your registry.",
                "not-found");
  // The registry may lead to gateways other than the one in the request, so each is checked on its
  // own. One foreign gateway refuses the whole read; no partial list is answered.
  for (const auto &s : *segments)
    if (!m.has_gateway(s.gateway))
      return fail(status::forbidden,
                  "The gateway " + s.gateway + " is not part of your factory.",
                  "permission-denied");
  return *segments;
}

namespace {

// Answers in one of two forms: with per_slave = "1", all wanted panels of a gateway grouped by
// timestamp, otherwise one machine as a flat list joined from its segments. Both read raw minutes
// and, for the hourly tier, sum them up afterwards.
Reply get_history(Call &call) {
  auto member = factory_member(call);
  if (auto *r = std::get_if<Reply>(&member))
    return *r;
  const auto &m = std::get<auth::Membership>(member);
  auto window = iso_window(call.input);
  if (auto *r = std::get_if<Reply>(&window))
    return *r;
  const auto [start, end] = std::get<Window>(window);
  const std::string tier = trimmed_text(call.input, "tier");
  if (!tier.empty() && tier != "hourly")
    return fail(status::bad_request, "The only tier is \"hourly\".",
                "invalid-argument");
  const std::string gateway = trimmed_text(call.input, "gateway_uid");
  auto history = fleet_history(call);
  const TimeZone zone = factory_zone(call, m.factory_id);
  // The cap counts minutes read, not rows answered. The hourly tier may read more because up to 60
  // minutes shrink into one row: 100,000 minutes end up as about 1,670 hours.
  const std::size_t cap =
      tier == "hourly" ? kMaxMinutesForHours : kMaxRowsPerMachine;
  auto shape = [&](const std::vector<MinuteRow> &rows) {
    std::vector<json> out;
    if (tier == "hourly")
      return hourly(rows, zone);
    for (const auto &r : rows)
      out.push_back(minute_json(r));
    return out;
  };

  if (trimmed_text(call.input, "per_slave") == "1") {
    if (auto refused = check_gateway(call, m, gateway))
      return *refused;
    std::vector<std::string> nodes;
    std::set<std::string> named;
    // Drops empty and repeated names and keeps the order of first mention, so "a,,b,a" gives a, b.
    // Without this, a name given twice would be read twice and appear twice under the same
    // timestamp.
    const auto name = [&](std::string node) {
      if (!node.empty() && named.insert(node).second)
        nodes.push_back(std::move(node));
    };
    std::stringstream list(trimmed_text(call.input, "slave_uids"));
    for (std::string n; std::getline(list, n, ',');)
      name(n);
    // Without a list in the request, the machines configured for the gateway are used.
    if (nodes.empty()) {
      const json gw = plain_document(call, "factory_configs/" + m.factory_id +
                                               "/gateways/" + gateway);
      for (const auto &machine : gw.value("machines", json::array()))
        name(machine.value("node_id", ""));
    }
    bool truncated = false;
    std::size_t answered = 0;
    std::vector<PanelRows> panels;
    for (const std::string &node : nodes) {
      // Asks for one row more than the cap: if it arrives, there was more to read. It is then cut
      // off and the answer is marked as truncated, while exactly cap rows count as complete.
      auto rows = history->minutes(gateway, node, start, end, cap + 1);
      if (rows.size() > cap)
        truncated = true, rows.resize(cap);
      PanelRows &panel = panels.emplace_back(PanelRows{node, {}});
      const auto add = [&](const json &row) {
        panel.rows.emplace_back(row["timestamp"].get<std::string>(),
                                json_text(row));
      };
      if (tier == "hourly") {
        for (const json &row : hourly(rows, zone))
          add(row);
      } else {
        for (const MinuteRow &row : rows)
          add(minute_json(row));
      }
      // Counts rows after shaping, so the limit for the whole gateway applies to hours in the
      // hourly tier. It is tested after each panel, which stops the reading early.
      answered += panel.rows.size();
      if (answered > kMaxGatewayRows) {
        // The rows have to be released before free memory is handed back, or they would still be
        // in use at that moment.
        panels.clear();
        return_free_memory();
        return fail(status::bad_request,
                    "The history of these " + std::to_string(nodes.size()) +
                        " machines over this window has more than " +
                        std::to_string(kMaxGatewayRows) +
                        " rows; ask for a shorter window or fewer machines.",
                    "invalid-argument");
      }
    }
    Reply reply = file_reply("application/json; charset=utf-8",
                             gateway_answer(panels, nodes, truncated));
    panels.clear();
    // Many small rows stay in the allocator's arenas otherwise.
    if (answered > kTrimAfterRows)
      return_free_memory();
    return reply;
  }

  const std::string node = trimmed_text(call.input, "slave_uid");
  auto panels = machine_panels(call, m, gateway, node, start, end);
  if (auto *r = std::get_if<Reply>(&panels))
    return *r;
  std::vector<MinuteRow> rows;
  bool truncated = false;
  for (const auto &seg : std::get<std::vector<PanelSegment>>(panels)) {
    // rows never holds more than cap here, so the unsigned subtraction stays at 1 or more. With
    // 20,000 rows already read, the next segment is asked for a single row, just to learn whether
    // anything was left out.
    auto part = history->minutes(seg.gateway, seg.node, seg.from_ms, seg.to_ms,
                                 cap + 1 - rows.size());
    rows.insert(rows.end(), part.begin(), part.end());
    if (rows.size() > cap) {
      truncated = true;
      rows.resize(cap);
      break;
    }
  }
  // Segments are appended one after another, and hourly() needs one sequence in time order.
  std::sort(rows.begin(), rows.end(),
            [](const MinuteRow &a, const MinuteRow &b) { return a.ts < b.ts; });
  return ok({{"data", shape(rows)}, {"truncated", truncated}});
}

// One machine's window read by the event functions: the caller's membership,
// the window in epoch ms and the panels that served the machine in it.
struct MachineRead {
  std::string gateway, node;
  Window window;
  std::vector<PanelSegment> panels;
};

// Unlike getHistory, the event functions take their window as epoch milliseconds. The checks run
// in the order membership, window, panels, and the first refusal is passed on unchanged.
std::variant<MachineRead, Reply> machine_read(Call &call) {
  auto member = factory_member(call);
  if (auto *r = std::get_if<Reply>(&member))
    return *r;
  auto window = ms_window(call.input);
  if (auto *r = std::get_if<Reply>(&window))
    return *r;
  MachineRead mr{trimmed_text(call.input, "gateway_uid"),
                 trimmed_text(call.input, "slave_uid"),
                 std::get<Window>(window),
                 {}};
  auto panels =
      machine_panels(call, std::get<auth::Membership>(member), mr.gateway,
                     mr.node, mr.window.start, mr.window.end);
  if (auto *r = std::get_if<Reply>(&panels))
    return *r;
  mr.panels = std::move(std::get<std::vector<PanelSegment>>(panels));
  return mr;
}

json fault_event_json(const EventRecord &e) {
  json d = e.data();
  d["id"] = e.id();
  return d;
}

// A fault has an edge when it begins and one when it ends. Only beginnings not marked as a blip
// count; the other edges are still listed.
bool counts_as_occurrence(const EventRecord &e) { return e.onset && !e.blip; }

// Each page reads and sorts the whole window again and cuts its part out of it, and the cursor is
// a plain position in that list. It therefore only fits a request with the same window, machine
// and fault filter.
Reply get_fault_history(Call &call) {
  auto read = machine_read(call);
  if (auto *r = std::get_if<Reply>(&read))
    return *r;
  const MachineRead &mr = std::get<MachineRead>(read);
  const auto limit_param = ms_param(call.input, "limit");
  // A missing limit means 2,000; 0 or a negative number becomes 1, and 9,000 becomes 5,000. The
  // clamp comes before the cast, so a negative value cannot turn into a huge size.
  const std::size_t limit = static_cast<std::size_t>(
      std::clamp<std::int64_t>(limit_param.value_or(2000), 1, 5000));
  const std::string fault = trimmed_text(call.input, "fault");
  std::size_t offset = 0;
  if (const std::string cursor = trimmed_text(call.input, "cursor");
      !cursor.empty()) {
    // Wraps the cursor text in a small object so that ms_param can parse it; the value is a
    // position here, not a time.
    const auto at = ms_param(json{{"c", cursor}}, "c");
    if (!at || *at < 0)
      return fail(status::bad_request, "That page cursor is not valid.",
                  "invalid-argument");
    offset = static_cast<std::size_t>(*at);
  }

  auto history = fleet_history(call);
  std::vector<EventRecord> all;
  for (const auto &seg : mr.panels) {
    auto part = history->events(seg.gateway, seg.node, EventRecord::Kind::Fault,
                                seg.from_ms, seg.to_ms, kMaxFaultEvents);
    for (auto &e : part)
      if (fault.empty() || e.key == fault)
        all.push_back(std::move(e));
  }
  // Stable, so edges with the same time keep the order in which they were read. Otherwise such
  // edges could swap between two requests, and one might be repeated or missed at a page border.
  std::stable_sort(all.begin(), all.end(),
                   [](const auto &a, const auto &b) { return a.ts < b.ts; });
  // A cursor beyond the end gives an empty, complete page instead of an error. With 4,500 edges
  // and a limit of 2,000, the pages start at 0, 2,000 and 4,000, and the third has no next cursor.
  const std::size_t from = std::min(offset, all.size());
  const std::size_t to = std::min(from + limit, all.size());
  json events = json::array(), grouped = json::object();
  for (std::size_t i = from; i < to; ++i) {
    const json e = fault_event_json(all[i]);
    events.push_back(e);
    // Indexing creates the group as null the first time a fault appears. Groups are built from
    // this page alone, so a count covers the page and a client has to add up the pages for the
    // whole window.
    json &g = grouped[all[i].key];
    if (g.is_null())
      g = {{"count", 0}, {"events", json::array()}};
    if (counts_as_occurrence(all[i]))
      g["count"] = g["count"].get<int>() + 1;
    g["events"].push_back(e);
  }
  const bool complete = to >= all.size();
  return ok(
      {{"complete", complete},
       {"events", events},
       {"grouped", grouped},
       {"next_cursor", complete ? json(nullptr) : json(std::to_string(to))}});
}

// Collects all that stop_breakdown needs and leaves the counting to it. Minute rows are read per
// chapter, but events are read once per panel over all its chapters.
Reply get_machine_stop_breakdown(Call &call) {
  auto read = machine_read(call);
  if (auto *r = std::get_if<Reply>(&read))
    return *r;
  const MachineRead &mr = std::get<MachineRead>(read);
  const std::string &node = mr.node;
  auto history = fleet_history(call);
  const json record = plain_document(call, "device_telemetry/" + mr.gateway);
  BreakdownInput in;
  in.start_ms = mr.window.start;
  in.end_ms = mr.window.end;
  in.now_ms = call.services.clock.now_ms();
  const std::string machine_id = trimmed_text(call.input, "machine_id");
  in.machine_id = machine_id.empty() ? node : machine_id;
  in.recorder = record.contains("slaves") && record["slaves"].contains(node) &&
                record["slaves"][node].value("recorder", false);
  // A panel that served the machine in more than one chapter is read once, so
  // none of its events is counted twice.
  std::vector<std::vector<const PanelSegment *>> by_panel;
  // Recorder gaps are looked up from 31 days before the chapter, because a gap that began earlier
  // may still reach into it. Those that ended before the chapter starts are passed over; any other
  // stops the whole request.
  for (const auto &seg : mr.panels) {
    // A gap the recorder could not fill makes the exact account impossible.
    for (const auto &gap :
         history->events(seg.gateway, seg.node, EventRecord::Kind::RecorderGap,
                         seg.from_ms - 31 * kDayMs, seg.to_ms, 1000))
      if (gap.end_ms >= seg.from_ms)
        return fail(status::conflict,
                    "Detailed machine records are missing for this period.",
                    "RECORDER_HISTORY_INCOMPLETE");
    auto rows = history->minutes(seg.gateway, seg.node, seg.from_ms, seg.to_ms,
                                 kMaxRowsPerMachine * 3);
    in.rows.insert(in.rows.end(), rows.begin(), rows.end());
    // A panel is the pair of gateway and node, since the same node name may occur under two
    // gateways. The groups hold pointers into mr.panels, which must not change while they are
    // used.
    auto same = std::find_if(
        by_panel.begin(), by_panel.end(), [&](const auto &chapters) {
          return chapters.front()->gateway == seg.gateway &&
                 chapters.front()->node == seg.node;
        });
    if (same == by_panel.end())
      by_panel.push_back({&seg});
    else
      same->push_back(&seg);
  }
  for (const auto &chapters : by_panel) {
    const PanelSegment &first = *chapters.front();
    // The first chapter gives the start and the last one the end, so the chapters must be in time
    // order. The day before the start is read too, to catch faults and states that began earlier
    // and were still on.
    const std::int64_t look_back = first.from_ms - kDayMs,
                       until = chapters.back()->to_ms;
    auto read = [&](EventRecord::Kind kind) {
      return history->events(first.gateway, first.node, kind, look_back, until,
                             kMaxFaultEvents);
    };
    // Pairs each target list with the kind of event that belongs in it. The lists are held by
    // pointer, so the inserts reach the input itself and not a copy.
    for (auto [to, kind] : {std::pair{&in.faults, EventRecord::Kind::Fault},
                            std::pair{&in.states, EventRecord::Kind::State}}) {
      auto part = read(kind);
      to->insert(to->end(), part.begin(), part.end());
    }
    // Rolls between the chapters were another machine's; the ones before the
    // first chapter only tell when the first roll began.
    for (const EventRecord &roll : read(EventRecord::Kind::Roll))
      if (roll.ts < first.from_ms ||
          std::any_of(chapters.begin(), chapters.end(),
                      [&](const PanelSegment *c) {
                        // Both ends of a chapter count as inside. With chapters 10 to 20 and 30 to
                        // 40, a roll at 25 is dropped, while those at 20, at 30 and before 10 are
                        // kept.
                        return roll.ts >= c->from_ms && roll.ts <= c->to_ms;
                      }))
        in.rolls.push_back(roll);
  }
  return ok(stop_breakdown(in));
}

} // namespace

// All three handlers begin with factory_member, which reads the caller without testing for one, so
// they are registered with true here, unlike the first sign-in.
void add_fleet_history(Functions &functions) {
  functions.emplace("getHistory",
                    FunctionSpec{{server::http::verb::get}, true, get_history});
  functions.emplace(
      "getFaultHistory",
      FunctionSpec{{server::http::verb::get}, true, get_fault_history});
  functions.emplace("getMachineStopBreakdown",
                    FunctionSpec{{server::http::verb::get},
                                 true,
                                 get_machine_stop_breakdown});
}
} // namespace lc::functions
