// The live report: every machine as its live record shows it now.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "docstore/values.hpp"
#include "history/fault_bits.hpp"
#include "livedb/tree.hpp"
#include "reports/report_builders.hpp"
#include "store/store.hpp"

namespace lc::reports {
namespace {
using nlohmann::json;

// Three minutes. Both limits are compared with strictly greater, so a silence of exactly this
// length is not yet offline.
constexpr std::int64_t kOfflineSilenceMs = 180'000;
// Five minutes. It has to stay above the offline limit, because status_of tests it first and would
// otherwise never reach the offline case by silence.
constexpr std::int64_t kDisconnectedSilenceMs = 300'000;
// status_of tests this mask with a bitwise and, so either bit alone is enough.
constexpr std::uint32_t kRollCompleteBits =
    history::kCounterBit | history::kRollCompleteBit;

// The feed's positions in a machine's live entry.
enum Feed {
  // The values are array indexes into the feed entry, so the order must match the feed; an
  // enumerator added in the middle shifts the ones after it.
  KRpm10,
  KCounter,
  KState,
  KFaults,
  KOnline,
  KMisses,
  KCompletedRolls,
  KWorker
};

struct Status {
  const char *key;
  const char *label;
};
// status_of returns an index into this table, and other code compares those indexes: above 1 no
// faults are appended to the text, below 5 the machine counts as connected. Reordering the rows
// means changing those comparisons as well.
const std::array<Status, 7> kStatuses = {{{"running", "Running"},
                                          {"stopped", "Stopped"},
                                          {"fault", "Fault"},
                                          {"roll_complete", "Roll Complete"},
                                          {"unknown", "Status unavailable"},
                                          {"offline", "Offline"},
                                          {"disconnected", "Disconnected"}}};

// Bits 5, 7 and 8 mean something else on a dspc machine: bit 7 is "Computer Fault" there and
// "Inverter" elsewhere. A bit outside 0 to 8 throws std::out_of_range.
std::string fault_label(int bit, bool dspc) {
  static const std::array<const char *, 9> ch = {
      "Top IRO",          "Bottom IRO",  "Needle Detector",
      "Counter Complete", "Gate Opened", "Break",
      "Oil Finish",       "Inverter",    "Fuse Blown"};
  if (dspc && bit == 5)
    return "Winder Fault";
  if (dspc && bit == 7)
    return "Computer Fault";
  if (dspc && bit == 8)
    return "Middle IRO";
  return ch.at(static_cast<std::size_t>(bit));
}

// A value that is not a finite number reads as 0; a whole number is kept in
// the range of what it is read into.
double number_at(const json &a, std::size_t i) {
  const double x = a.is_array() && i < a.size() && a[i].is_number()
                       ? a[i].get<double>()
                       : 0.0;
  return std::isfinite(x) ? x : 0.0;
}
// The cast drops fractions and the clamp stops negatives for unsigned types: 2.9 reads as 2, and
// -1 read as std::uint32_t gives 0.
template <class T> T whole_at(const json &a, std::size_t i) {
  return static_cast<T>(std::clamp(
      number_at(a, i), static_cast<double>(std::numeric_limits<T>::min()),
      static_cast<double>(std::numeric_limits<T>::max())));
}

struct LiveMachine {
  double rpm = 0;
  std::int64_t counter = 0;
  int state = 0;
  std::uint32_t faults = 0;
  bool online = false;
  std::int64_t rolls = 0;
  int worker = 0;
  std::optional<std::int64_t> set_value, lifetime;
  std::int64_t seen_ms = 0;
  bool dspc = false;
  // Unset differs from false: no eligible means the health entry does not carry the field, no
  // running means it gave no boolean. status_of treats these cases differently.
  std::optional<bool> eligible, running;
};

// The first matching case wins, so silence hides faults, and faults hide the running state. A
// seen_ms of 0 gives an enormous silence and so ends as disconnected.
std::size_t status_of(const LiveMachine &m, std::int64_t now) {
  const std::int64_t silence = now - m.seen_ms;
  if (silence > kDisconnectedSilenceMs)
    return 6;
  if (silence > kOfflineSilenceMs || !m.online)
    return 5;
  const bool active = !history::active_fault_bits(m.faults, m.dspc).empty();
  if (m.faults > 0 && history::is_wiring_pattern(m.faults, m.dspc))
    return 2;
  // A completed roll is the status only while no fault bit is active; otherwise the machine goes
  // on to the cases below and status_text names the faults.
  if ((m.faults & kRollCompleteBits) && !active)
    return 3;
  // Health that rules the machine out, or that gives no running flag, leaves the status
  // unavailable rather than guessed from the speed.
  if (m.eligible && (!*m.eligible || !m.running))
    return 4;
  // Speed and state decide only when health says nothing about eligibility; otherwise its flag
  // wins, even over a positive speed.
  const bool running = m.eligible ? *m.running : m.rpm > 0 || m.state == 2;
  return running ? 0 : 1;
}

// Only running and stopped machines get their active faults appended, as in "Stopped · Break, Oil
// Finish".
std::string status_text(const LiveMachine &m, std::size_t status) {
  std::string text = kStatuses[status].label;
  if (status > 1)
    return text;
  const auto bits = history::active_fault_bits(m.faults, m.dspc);
  for (std::size_t i = 0; i < bits.size(); ++i)
    text += (i == 0 ? " · " : ", ") + fault_label(bits[i], m.dspc);
  return text;
}

// Reads machines from two sources, the live feed and the stored telemetry document, and keeps both
// per gateway, so machines on one gateway share one fetch. Holds a reference to the sources, which
// must outlive it.
class LiveRecords {
public:
  explicit LiveRecords(const ReportSources &s) : s_(s) {}

  // Returns nothing when the feed has no array for the machine, even if the stored record knows
  // it.
  std::optional<LiveMachine> read(const ReportMachine &rm) {
    const Gateway &g = gateway(rm.gateway);
    const json entry = g.feed.value("m", json::object()).value(rm.node, json());
    if (!entry.is_array())
      return std::nullopt;
    LiveMachine m;
    // The feed carries tenths: 253 is 25.3 RPM.
    m.rpm = number_at(entry, KRpm10) / 10.0;
    m.counter = whole_at<std::int64_t>(entry, KCounter);
    m.state = whole_at<int>(entry, KState);
    m.faults = whole_at<std::uint32_t>(entry, KFaults);
    m.online = number_at(entry, KOnline) == 1;
    m.rolls = whole_at<std::int64_t>(entry, KCompletedRolls);
    m.worker = whole_at<int>(entry, KWorker);
    // The gateway's time is the fallback; the record's ts replaces it below when it is positive.
    m.seen_ms = g.feed.value("t", std::int64_t{0});
    const json health =
        g.feed.value("health", json::object()).value(rm.node, json::object());
    if (health.contains("operational_state_eligible")) {
      m.eligible = health.value("operational_state_eligible", false);
      if (health.value("operational_running", json()).is_boolean())
        m.running = health["operational_running"].get<bool>();
    }
    const json record =
        g.record.value("machines", json::object()).value(rm.node, json());
    if (record.is_object()) {
      if (record.value("d2", json()).is_number())
        m.set_value = record["d2"].get<std::int64_t>();
      if (record.value("d5", json()).is_number())
        m.lifetime = record["d5"].get<std::int64_t>();
      // The panel's own last reading, not the gateway's last report.
      if (record.value("ts", json()).is_number() && record["ts"] > 0)
        m.seen_ms = record["ts"].get<std::int64_t>();
    }
    m.dspc = g.record.value("slaves", json::object())
                 .value(rm.node, json::object())
                 .value("is_dspc", false);
    return m;
  }

private:
  struct Gateway {
    json feed, record;
  };
  // The reference stays valid while more gateways are added, since inserting into a std::map does
  // not move its elements.
  const Gateway &gateway(const std::string &id) {
    auto it = gateways_.find(id);
    if (it != gateways_.end())
      return it->second;
    Gateway g;
    g.feed = s_.live.get("live/" + id);
    if (const auto doc = s_.store.get_document("device_telemetry/" + id))
      g.record = docstore::plain_from_fields(doc->fields());
    // value() throws on JSON that is not an object, so a missing feed or record becomes an empty
    // object that read can query with defaults.
    if (!g.feed.is_object())
      g.feed = json::object();
    if (!g.record.is_object())
      g.record = json::object();
    return gateways_.emplace(id, std::move(g)).first->second;
  }

  const ReportSources &s_;
  std::map<std::string, Gateway> gateways_;
};

} // namespace

// Machines without a reading still get a row but are left out of the status counts. If none has a
// reading, the report is refused with NoReportData.
ReportDocument build_live(const ReportScope &scope,
                          const ReportSources &sources) {
  ReportDocument doc = document_header(scope);
  const WorkerNames names(scope, sources);
  LiveRecords records(sources);
  Table table = make_table("Machines now",
                           {"Machine", "Gateway", "Status", "Speed (RPM)",
                            "Counter", "Set value", "Roll %", "Lifetime count",
                            "Rolls this shift", "Worker"},
                           "No machine has a live reading.", false, "Machines");
  std::array<std::int64_t, kStatuses.size()> counts{};
  bool any = false;
  for (const ReportMachine &rm : scope.machines) {
    const auto m = records.read(rm);
    if (!m) {
      table.rows.push_back({Cell::of_text(machine_label(rm)),
                            Cell::of_text(rm.gateway),
                            Cell::of_text("No live reading"), Cell::missing(),
                            Cell::missing(), Cell::missing(), Cell::missing(),
                            Cell::missing(), Cell::missing(), Cell::missing()});
      continue;
    }
    any = true;
    const std::size_t status = status_of(*m, scope.now_ms);
    ++counts[status];
    const bool connected = status < 5;
    // Stays empty without a positive set value, which also avoids dividing by zero. A counter of
    // 600 at a set value of 1200 gives 50; 1500 is held at 100.
    std::optional<double> pct;
    if (m->set_value && *m->set_value > 0)
      pct = std::clamp(100.0 * static_cast<double>(m->counter) /
                           static_cast<double>(*m->set_value),
                       0.0, 100.0);
    // Speed is left out when the status is unavailable, offline or disconnected, while the counter
    // and the rolls keep their last known values.
    table.rows.push_back(
        {Cell::of_text(machine_label(rm)), Cell::of_text(rm.gateway),
         Cell::of_text(status_text(*m, status)),
         connected && status != 4 ? Cell::number(m->rpm, 1) : Cell::missing(),
         Cell::count(m->counter),
         m->set_value ? Cell::count(*m->set_value) : Cell::missing(),
         percent_or_missing(pct, 0),
         m->lifetime ? Cell::count(*m->lifetime) : Cell::missing(),
         Cell::count(m->rolls),
         Cell::of_text(m->worker > 0 ? names(m->worker) : "No worker")});
  }
  if (!any)
    throw NoReportData("No machine has a live reading.");
  Section summary = make_section("Machines by status");
  // Statuses with a count of zero are listed too.
  for (std::size_t i = 0; i < kStatuses.size(); ++i)
    summary.facts.push_back({kStatuses[i].label, Cell::count(counts[i])});
  doc.sections.push_back(std::move(summary));
  doc.sections.push_back(make_section("Machines", std::move(table)));
  return doc;
}

} // namespace lc::reports
