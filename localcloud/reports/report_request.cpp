/*
 * Turns the filters of a report call into a checked ReportScope, or into the refusal to send back.
 * resolve_scope settles the mode, then the windows, then the machines, and stops at the first
 * refusal; the helpers hand back a variant holding either their result or a Reply. Windows come
 * before machines because the span they cover decides which panel stands for a registry machine.
 * Order sheets branch off early into order_scope, which takes the machines from the order document
 * and sets no window. Within one request FleetBook keeps the documents it has read and MachineList
 * drops repeats.
 */
#include "reports/report_request.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "common/civil_time.hpp"
#include "factory/shift_calendar.hpp"
#include "functions/fleet_access.hpp"
#include "functions/registry_store.hpp"

namespace lc::reports {
namespace {
using functions::Call;
using functions::fail;
using functions::Reply;
using functions::trimmed_text;
using nlohmann::json;
using server::http::status;

// Types without a case of their own share "date_shift". resolve_scope compares the answer with the
// "mode" the caller sent, so these words must match what callers use.
const char *mode_of_type(const std::string &type) {
  if (type == "live")
    return "live";
  if (type == "shift_comparison")
    return "shift_vs_shift";
  if (type == "order_summary")
    return "order";
  return "date_shift";
}

// The filter names of one side of a request.
struct WindowKeys {
  const char *start, *end, *date, *shift;
};
// Reports with one window read the plain names and the comparison reads the two suffixed sets, so
// window_of serves both and need not know which side it is reading.
constexpr WindowKeys kOnly{"shift_start_ms", "shift_end_ms", "date",
                           "shift_index"};
constexpr WindowKeys kSideA{"shift_start_ms_a", "shift_end_ms_a", "date_a",
                            "shift_index_a"};
constexpr WindowKeys kSideB{"shift_start_ms_b", "shift_end_ms_b", "date_b",
                            "shift_index_b"};

// Counts from zero; the refusal in window_of adds 1 for the reader. A missing key, a text such as
// "2", a fraction, a negative number or one above 16 all count as not given.
std::optional<int> shift_index(const json &filters, const char *key) {
  const auto it = filters.find(key);
  if (it == filters.end() || !it->is_number_integer() || it->get<long>() < 0 ||
      it->get<long>() > 16)
    return std::nullopt;
  return it->get<int>();
}

// "6:00 AM–2:00 PM" for a window that is not a shift of the timetable.
std::string timing_of(const TimeZone &zone, std::int64_t start,
                      std::int64_t end) {
  // Rounds down to the minute in local time before taking the minute of the day, so 06:00:30 local
  // gives 360.
  auto minute_of_day = [&](std::int64_t utc) {
    return static_cast<int>(floor_to(zone.local_ms(utc), kMinuteMs) % kDayMs /
                            kMinuteMs);
  };
  return factory::clock_text12(minute_of_day(start)) + "–" +
         factory::clock_text12(minute_of_day(end));
}

// The timing is only needed for the scope line, so it travels beside the window, which has no
// field for it.
struct SideWindow {
  ReportWindow window;
  std::string timing;
};

// A window can be given in two ways. When both start and end are there they win and the shift
// index is ignored; otherwise, even with one of them present, the date and shift must name an
// occurrence in the timetable. Both ways end at the same test against now.
std::variant<SideWindow, Reply>
window_of(const json &filters, const WindowKeys &keys,
          const factory::ShiftTimetable &timetable, const TimeZone &zone,
          std::int64_t now) {
  const auto start = functions::ms_param(filters, keys.start);
  const auto end = functions::ms_param(filters, keys.end);
  const auto index = shift_index(filters, keys.shift);
  const std::string date_text = trimmed_text(filters, keys.date);
  const auto date = parse_day_key(date_text);
  // An empty date passes here, because explicit times can supply the day; a text that does not
  // parse is refused on both paths.
  if (!date_text.empty() && !date)
    return invalid_request("The date " + date_text +
                           " is not a day (YYYY-MM-DD).");
  SideWindow side;
  ReportWindow &w = side.window;
  if (start && end) {
    if (*end <= *start)
      return invalid_request("The report window must end after it starts.");
    w.start_ms = *start;
    w.end_ms = *end;
    // Without a date, the day comes from the start of the window and not its end, which matters
    // for a window that runs past midnight.
    const CivilDate day = date ? *date : factory::zoned_date(zone, *start);
    w.date = day_key(day);
    side.timing = timing_of(zone, *start, *end);
    // Times that match a shift of that day exactly turn the window into that shift. If either end
    // is off by a millisecond it stays a custom window, with index -1, no label and the timing
    // from the clock.
    for (const auto &o : factory::occurrences_on(timetable, zone, day))
      if (o.start_ms == *start && o.end_ms == *end) {
        w.shift_index = o.index;
        w.label = o.label;
        side.timing = o.timing;
      }
  } else {
    if (!date)
      return invalid_request("Choose the report's date (YYYY-MM-DD).");
    if (!index)
      return invalid_request("Choose the report's shift.");
    // The cast cannot wrap, since shift_index lets only 0 to 16 through.
    const auto o = factory::occurrence_on(
        timetable, zone, static_cast<std::size_t>(*index), *date);
    if (!o)
      return invalid_request("There is no shift " + std::to_string(*index + 1) +
                             " on " + date_text + ".");
    // Filled by position, so this must follow the order of the fields in ReportWindow.
    w = {o->start_ms, o->end_ms, date_text, o->index, o->label};
    side.timing = o->timing;
  }
  // An end equal to now still passes; only a window reaching beyond it is refused.
  if (w.end_ms > now)
    return invalid_request(
        "That shift has not ended yet. Pick an earlier date.");
  return side;
}

// A custom window reads "2026-12-14 · (6:00 AM–2:00 PM)"; a label goes before the parenthesis with
// a space after it.
std::string side_line(const SideWindow &s) {
  return s.window.date + " · " +
         (s.window.label.empty() ? std::string() : s.window.label + " ") + "(" +
         s.timing + ")";
}

// A list filter of ids, and how long it may be: the page sends up to three
// forms of each machine, and a factory has far fewer gateways than this.
struct IdList {
  const char *key;
  const char *what;
  std::size_t most;
  const char *most_text;
};
// The limit stands twice, as the number tested and as the text shown, since 10,000 is written with
// its comma in the message. Change both together.
constexpr IdList kGatewayIds{"gateway_uids", "gateways", 500, "500"};
constexpr IdList kMachineIds{"slave_uids", "machines", 10'000, "10,000"};

// The distinct texts of a list filter, in their order; a refusal when it is
// not a list of texts or too long.
std::variant<std::vector<std::string>, Reply> text_list(const json &filters,
                                                        const IdList &list) {
  std::vector<std::string> out;
  const auto it = filters.find(list.key);
  // Absent and null both give an empty list without a refusal. The caller decides what that means:
  // for gateways, machines_of falls back to the one named in the call.
  if (it == filters.end() || it->is_null())
    return out;
  if (!it->is_array())
    return invalid_request("The " + std::string(list.what) + " (" + list.key +
                           ") must be a list of ids.");
  // Counts entries before blanks and repeats are dropped, so 501 copies of one gateway are refused
  // too.
  if (it->size() > list.most)
    return invalid_request("A report names at most " +
                           std::string(list.most_text) + " " + list.what +
                           " (" + list.key + "); pick fewer.");
  std::unordered_set<std::string> seen;
  for (const json &v : *it) {
    if (!v.is_string())
      return invalid_request("The " + std::string(list.what) + " (" + list.key +
                             ") must be a list of ids.");
    // trimmed_text looks a value up by key, so the bare text is wrapped in an object to be trimmed
    // like the other filters.
    std::string t = trimmed_text(json{{"v", v}}, "v");
    if (!t.empty() && seen.insert(t).second)
      out.push_back(std::move(t));
  }
  return out;
}

// What the factory's documents say about its machines.
class FleetBook {
public:
  // The factory and registry documents are read at once because describe needs both; gateway
  // documents wait until a gateway is asked for. The call is held by reference and must outlive
  // the book.
  FleetBook(Call &call, const std::string &factory)
      : call_(call), factory_id_(factory),
        factory_(functions::plain_document(call, "factory_configs/" + factory)),
        registry_(functions::plain_document(
            call, functions::registry_machines_path(factory))) {}

  const json &factory() const { return factory_; }

  // The gateway's machines: its configured list, then what its live record
  // holds besides.
  const std::vector<std::string> &nodes(const std::string &gateway) {
    return gateway_nodes(gateway).order;
  }

  bool has_node(const std::string &gateway, const std::string &node) {
    return gateway_nodes(gateway).known.count(node) > 0;
  }

  // contains goes before [] because reading an absent key of a const json is undefined behaviour.
  bool knows_machine(const std::string &id) const {
    return registry_.contains("machines") &&
           registry_["machines"].is_object() &&
           registry_["machines"].contains(id);
  }

  // The panel that served a registry machine last within the window.
  std::optional<functions::PanelSegment>
  panel_of(const std::string &id, std::int64_t from, std::int64_t to) const {
    // A live report passes the same instant twice; the extra millisecond keeps the span from being
    // empty.
    const auto segments = functions::machine_segments(registry_, id, from,
                                                      std::max(to, from + 1));
    if (!segments || segments->empty())
      return std::nullopt;
    return segments->back();
  }

  // The name comes from the factory's renamed nodes, then the registry, then the node id itself,
  // taking the first that is not empty.
  void describe(ReportMachine &m) const {
    const json renamed = factory_.value("renamed_nodes", json::object());
    m.name = renamed.is_object() ? trimmed_text(renamed, m.node.c_str()) : "";
    if (m.name.empty())
      m.name = registry_name(m);
    if (m.name.empty())
      m.name = m.node;
    // Without a numeric rpm both fields stay unset, which is not the same as a speed of 0.
    const json peaks = factory_.value("machine_peak_rpm", json::object());
    if (peaks.is_object() && peaks.contains(m.node) &&
        peaks[m.node].is_object() && peaks[m.node].contains("rpm") &&
        peaks[m.node]["rpm"].is_number()) {
      m.desired_rpm = peaks[m.node]["rpm"].get<double>();
      m.peak_rpm = m.desired_rpm;
    }
  }

private:
  // order keeps the sequence the report lists; known answers has_node without a scan and stops a
  // node found in both documents from being listed twice.
  struct GatewayNodes {
    std::vector<std::string> order;
    std::unordered_set<std::string> known;
  };

  // try_emplace looks up and reserves the entry in one step, so a gateway's two documents are read
  // once per book even when they hold no nodes. The reference stays valid while other gateways are
  // added, because std::map does not move its entries.
  const GatewayNodes &gateway_nodes(const std::string &gateway) {
    auto [it, fresh] = nodes_.try_emplace(gateway);
    GatewayNodes &out = it->second;
    if (!fresh)
      return out;
    const auto add = [&](std::string node) {
      if (!node.empty() && out.known.insert(node).second)
        out.order.push_back(std::move(node));
    };
    // Configured nodes go in first to fix their order. With 3, 1 configured and 1, 2, 3 in the
    // live record, the list becomes 3, 1, 2.
    const json config = functions::plain_document(
        call_, "factory_configs/" + factory_id_ + "/gateways/" + gateway);
    for (const json &m : config.value("machines", json::array()))
      add(trimmed_text(m, "node_id"));
    const json record =
        functions::plain_document(call_, "device_telemetry/" + gateway);
    if (record.contains("slaves") && record["slaves"].is_object())
      for (const auto &[node, _] : record["slaves"].items())
        add(node);
    return out;
  }

  // A machine with a registry id is matched by that id alone, even if another registry machine now
  // sits on its panel. One without an id takes the name of the machine whose current panel has its
  // gateway and node.
  std::string registry_name(const ReportMachine &m) const {
    if (!registry_.contains("machines") || !registry_["machines"].is_object())
      return {};
    for (const auto &[id, mach] : registry_["machines"].items()) {
      const json panel = mach.value("current_panel", json());
      const bool serves = panel.is_object() &&
                          panel.value("gateway_uid", "") == m.gateway &&
                          panel.value("slave_uid", "") == m.node;
      if (id == m.machine_id || (m.machine_id.empty() && serves))
        return trimmed_text(mach, "name");
    }
    return {};
  }

  Call &call_;
  std::string factory_id_;
  json factory_, registry_;
  std::map<std::string, GatewayNodes> nodes_;
};

// Each machine once, in the order first named.
class MachineList {
public:
  // The key joins gateway and node because the same node id can occur on several gateways. The
  // size read before the push is the position the new machine will take.
  void add(const std::string &gateway, const std::string &node,
           const std::string &machine_id = {}) {
    const auto [at, fresh] =
        index_.try_emplace({gateway, node}, machines_.size());
    if (!fresh) {
      // A machine named again keeps its place, and a registry id is filled in only where none was
      // known.
      if (std::string &id = machines_[at->second].machine_id; id.empty())
        id = machine_id;
      return;
    }
    ReportMachine m;
    m.gateway = gateway;
    m.node = node;
    m.machine_id = machine_id;
    machines_.push_back(std::move(m));
  }
  // Hands the machines over and clears the index, so it belongs after the last add.
  std::vector<ReportMachine> take() {
    index_.clear();
    return std::move(machines_);
  }

private:
  std::vector<ReportMachine> machines_;
  std::map<std::pair<std::string, std::string>, std::size_t> index_;
};

// By gateway, the list is every node of the chosen gateways. By machines, an id may be
// "gateway__node", a bare node id or a registry machine id. A gateway is checked against the
// membership before its nodes are read.
std::variant<std::vector<ReportMachine>, Reply>
machines_of(Call &call, const auth::Membership &member, FleetBook &book,
            const json &filters, std::int64_t from, std::int64_t to) {
  auto listed = text_list(filters, kGatewayIds);
  if (auto *refused = std::get_if<Reply>(&listed))
    return *refused;
  auto *gateways = &std::get<std::vector<std::string>>(listed);
  if (gateways->empty())
    gateways->push_back(trimmed_text(call.input, "gateway_uid"));
  for (const auto &g : *gateways)
    if (auto refused = functions::check_gateway(call, member, g))
      return *refused;
  std::string report_by = trimmed_text(filters, "report_by");
  if (report_by.empty())
    report_by = "gateway";
  MachineList list;
  if (report_by == "gateway") {
    for (const auto &g : *gateways)
      for (const auto &node : book.nodes(g))
        list.add(g, node);
  } else if (report_by == "machines") {
    const auto picked = text_list(filters, kMachineIds);
    if (auto *refused = std::get_if<Reply>(&picked))
      return *refused;
    const auto *uids = &std::get<std::vector<std::string>>(picked);
    // Panels are numbered per gateway, so a bare node id that the page also
    // sent as "gateway__node" names that machine alone, not its namesakes on
    // the other gateways.
    std::unordered_set<std::string> named_nodes;
    // This pass must finish before bare ids are read, as named_nodes has to be complete: in ["7",
    // "G1__7"] the bare "7" comes first and must still be skipped.
    for (const auto &uid : *uids)
      if (const auto cut = uid.find("__"); cut != std::string::npos) {
        const std::string g = uid.substr(0, cut), node = uid.substr(cut + 2);
        if (auto refused = functions::check_gateway(call, member, g))
          return *refused;
        // A node in neither the configuration nor the live record is left to check_panel to accept
        // or refuse.
        if (!book.has_node(g, node))
          if (auto refused = functions::check_panel(call, member, g, node))
            return *refused;
        list.add(g, node);
        named_nodes.insert(node);
      }
    // A bare node id is added on each chosen gateway that has it, so one id can give several
    // machines. Only an id found on none of them is tried as a registry machine.
    for (const auto &uid : *uids) {
      if (uid.find("__") != std::string::npos || named_nodes.count(uid))
        continue;
      bool found = false;
      for (const auto &g : *gateways)
        if (book.has_node(g, uid)) {
          list.add(g, uid);
          found = true;
        }
      // An id that matches nothing is passed over without a refusal; resolve_scope answers
      // "NO_DATA" only if no machine is left at all.
      if (found || !book.knows_machine(uid))
        continue;
      // Also left out is a machine with no panel in the window, or whose last panel is on a
      // gateway outside the membership. The registry id goes along so that describe can find the
      // name by it.
      if (const auto panel = book.panel_of(uid, from, to);
          panel && member.has_gateway(panel->gateway))
        list.add(panel->gateway, panel->node, uid);
    }
  } else {
    return invalid_request("Report by \"gateway\" or \"machines\".");
  }
  auto machines = list.take();
  // Described only once the list is complete, because a later add may still have supplied the
  // registry id that the name depends on.
  for (auto &m : machines)
    book.describe(m);
  return machines;
}

// The order sheet covers one order of the caller's factory: its machines,
// each on a gateway of the caller's, and no window.
std::variant<ReportScope, Reply>
order_scope(Call &call, const auth::Membership &member, ReportScope scope) {
  if (scope.filters.value("include_xlsx", json(false)) == true ||
      trimmed_text(scope.filters, "format") == "both")
    return invalid_request("The order sheet comes as a PDF only.");
  const std::string id = trimmed_text(scope.filters, "order_id");
  if (id.empty())
    return invalid_request("Choose the order (order_id).");
  const json order = functions::plain_document(
      call, "factory_configs/" + member.factory_id + "/orders/" + id);
  // Anything but a filled object counts as no order.
  if (!order.is_object() || order.empty())
    return fail(status::not_found, "There is no such order.", "not-found");
  std::vector<std::string> gateways = {trimmed_text(call.input, "gateway_uid")};
  MachineList list;
  // The order keys its machines by node id and keeps the gateway inside each entry.
  const json on_order = order.value("machines", json::object());
  for (const auto &[node, m] : on_order.items()) {
    const std::string g = trimmed_text(m, "gateway_uid");
    gateways.push_back(g);
    list.add(g, node);
  }
  // The call's own gateway is checked along with those of the order. One refusal ends the request,
  // so the sheet is never cut down to part of an order.
  for (const auto &g : gateways)
    if (auto refused = functions::check_gateway(call, member, g))
      return *refused;
  FleetBook book(call, member.factory_id);
  scope.machines = list.take();
  for (auto &m : scope.machines)
    book.describe(m);
  scope.factory_name = trimmed_text(book.factory(), "name");
  if (scope.factory_name.empty())
    scope.factory_name = member.factory_id;
  // A numeric order number is written as its digits, so 12 gives "Order #12". report_filename
  // builds the file name from this line, so a change here changes that too.
  scope.scope_line = "Order #" + order.value("order_no", json(0)).dump() +
                     " · " + trimmed_text(order, "name");
  // Puts the trimmed id back, so whoever reads the filters later uses the same id that was looked
  // up here.
  scope.filters["order_id"] = id;
  return scope;
}

// Runs of anything but letters and digits become one "-".
std::string ascii_part(const std::string &text) {
  std::string out;
  for (unsigned char c : text) {
    // unsigned char keeps std::isalnum defined for bytes above 127, and the second test keeps
    // those bytes out whatever the locale.
    if (std::isalnum(c) && c < 128)
      out += static_cast<char>(c);
    else if (!out.empty() && out.back() != '-')
      out += '-';
  }
  // A separator at the start is never written, as out is still empty then; one at the end is
  // removed here. Text without ASCII letters or digits gives an empty part, which callers leave
  // out.
  while (!out.empty() && out.back() == '-')
    out.pop_back();
  return out;
}

} // namespace

Reply invalid_request(std::string sentence) {
  return fail(status::bad_request, std::move(sentence), "VALIDATION");
}

std::variant<ReportScope, Reply> resolve_scope(Call &call,
                                               const auth::Membership &member,
                                               const std::string &report_type,
                                               const json &filters) {
  const char *mode = mode_of_type(report_type);
  // The mode is optional, but when sent it must agree with the type; it cannot change what is
  // built.
  if (const std::string asked = trimmed_text(filters, "mode");
      !asked.empty() && asked != mode)
    return invalid_request("The report " + report_type +
                           " is made in the mode \"" + mode + "\", not \"" +
                           asked + "\".");
  ReportScope scope;
  scope.report_type = report_type;
  scope.factory_id = member.factory_id;
  scope.zone = functions::factory_zone(call, member.factory_id);
  scope.now_ms = call.services.clock.now_ms();
  scope.filters = filters;
  // Leaves before any window is read, so windows stays empty for an order sheet and code using the
  // scope must not take its front.
  if (report_type == "order_summary")
    return order_scope(call, member, std::move(scope));
  const auto timetable = functions::factory_timetable(call, member.factory_id);

  std::vector<SideWindow> sides;
  if (report_type == "live") {
    const std::int64_t now = scope.now_ms;
    // Built by hand because window_of refuses an end that is not after its start, and here both
    // are now.
    sides.push_back(
        {{now, now, day_key(factory::zoned_date(scope.zone, now)), -1, ""},
         ""});
  } else {
    const bool comparison = report_type == "shift_comparison";
    for (const WindowKeys &keys :
         comparison ? std::vector{kSideA, kSideB} : std::vector{kOnly}) {
      auto side = window_of(filters, keys, timetable, scope.zone, scope.now_ms);
      if (auto *refused = std::get_if<Reply>(&side))
        return *refused;
      sides.push_back(std::get<SideWindow>(side));
    }
  }
  // Covers all sides together: 06:00–14:00 against 14:00–22:00 of the same day gives 06:00–22:00,
  // the span in which a registry machine's last panel is looked up.
  std::int64_t from = sides.front().window.start_ms, to = from;
  for (const auto &s : sides) {
    scope.windows.push_back(s.window);
    from = std::min(from, s.window.start_ms);
    to = std::max(to, s.window.end_ms);
  }

  FleetBook book(call, member.factory_id);
  auto machines = machines_of(call, member, book, filters, from, to);
  if (auto *refused = std::get_if<Reply>(&machines))
    return *refused;
  scope.machines = std::move(std::get<std::vector<ReportMachine>>(machines));
  if (scope.machines.empty())
    return fail(status::unprocessable_entity,
                "None of the machines you picked is in your factory.",
                "NO_DATA");
  scope.factory_name = trimmed_text(book.factory(), "name");
  if (scope.factory_name.empty())
    scope.factory_name = member.factory_id;

  if (report_type == "live")
    scope.scope_line = "Current capture at generation time";
  else if (sides.size() == 2)
    scope.scope_line =
        side_line(sides[0]) + " compared with " + side_line(sides[1]);
  else
    scope.scope_line = side_line(sides[0]);
  const auto n = scope.machines.size();
  scope.scope_line +=
      " · " + std::to_string(n) + (n == 1 ? " machine" : " machines");
  return scope;
}

// The extension is given without its dot. Which parts follow the type depends on the kind of
// report, as windows is empty for an order sheet.
std::string report_filename(const ReportScope &scope,
                            std::string_view extension) {
  std::string name = "ZUVO-" + scope.report_type;
  if (scope.report_type == "order_summary") {
    // "Order #12 · Blue Hem" becomes "Order-12-Blue-Hem". With no window to date it, the sheet
    // carries the local day it was made.
    const std::string order = ascii_part(scope.scope_line);
    name += "-" + day_key(factory::zoned_date(scope.zone, scope.now_ms)) +
            (order.empty() ? "" : "-" + order);
  } else if (scope.report_type == "live") {
    // The time of day goes in without a colon, so 14:05 local becomes "1405" and live captures
    // from different minutes get different names.
    const std::int64_t local = scope.zone.local_ms(scope.now_ms);
    char hm[8];
    std::snprintf(hm, sizeof hm, "%02d%02d",
                  static_cast<int>(local % kDayMs / kHourMs),
                  static_cast<int>(local % kHourMs / kMinuteMs));
    name += "-" + scope.windows.front().date + "-" + hm;
  } else {
    // A comparison reads "2026-12-14-Shift-A-vs-2026-12-14-Shift-B" after the type; a window
    // without a label adds its date alone.
    for (std::size_t i = 0; i < scope.windows.size(); ++i) {
      const auto &w = scope.windows[i];
      name += (i ? "-vs-" : "-") + w.date;
      if (const std::string label = ascii_part(w.label); !label.empty())
        name += "-" + label;
    }
  }
  return name + "." + std::string(extension);
}

} // namespace lc::reports
