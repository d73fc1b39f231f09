#include "sim/simulator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/civil_time.hpp"
#include "sim/fault_bits.hpp"

namespace lc::sim {

using nlohmann::json;

namespace {

std::string hex(std::uint64_t v, int digits) {
  static const char *kHex = "0123456789abcdef";
  std::string s(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4)
    s[static_cast<std::size_t>(i)] = kHex[v & 15];
  return s;
}

// "2026-12-15T0830Z": the UTC start of a local hour.
std::string hourKey(std::int64_t startMs) {
  const std::string iso = lc::format_rfc3339(startMs);
  return iso.substr(0, 11) + iso.substr(11, 2) + iso.substr(14, 2) + "Z";
}

bool isOrdinaryFault(const std::string &key) {
  return key != "counter" && key != "roll_complete" && key != "device_restart";
}

double oneDecimal(double v) { return std::round(v * 10) / 10; }

json qualityJson(const MachineSnapshot &m, std::int64_t rev) {
  const bool measured = m.quality == RpmQuality::Measured;
  return {{"accepted_ingest_revision", rev},
          {"measurement_schema_version", 1},
          {"operational_rule_version", 2},
          {"rpm_quality", rpmQualityText(m.quality)},
          {"rpm_valid", measured},
          {"rpm_value", measured ? json(m.rpm) : json(nullptr)},
          {"operational_state_eligible", m.eligible},
          {"sensor_observation_eligible", m.eligible},
          {"roll_end_stop", m.rollEndStop},
          {"accepted_revision", rev}};
}

json compactEntry(const MachineSnapshot &m, std::int64_t rev) {
  return {{"d0", m.rpm},
          {"d1", m.count1},
          {"d2", m.target1},
          {"d4", 0},
          {"d5", m.totalCount},
          {"d8", m.state},
          {"fault_flags_now", m.faults},
          {"fault_flags", m.faults},
          {"completed_rolls", m.completedRolls},
          {"ts", m.dataTs},
          {"online", m.online},
          {"misses", m.misses},
          {"quality", qualityJson(m, rev)}};
}

json panelEntry(const MachineSnapshot &m, const MachineIdentity &id) {
  return {{"pc0ae_online", m.online},
          {"recorder", id.recorder},
          {"data_ts", m.dataTs},
          {"misses", m.misses},
          {"rssi", m.rssi},
          {"fw_version", id.fwVersion},
          {"uptime", m.uptimeS},
          {"boot_reason", m.bootReason},
          {"boot_count", m.bootCount},
          {"is_dspc", id.dspc},
          {"product_key", id.productKey},
          {"wid_cloud_capable", true},
          {"active_worker_id", m.operatorId},
          {"active_worker_id_known", true},
          {"worker_since_ms", m.workerSinceMs},
          {"last_real_worker_ms", m.lastRealWorkerMs},
          {"pc0ae_serial", id.serial},
          {"machine",
           {{"speed1", m.rpm},
            {"result1", m.count1},
            {"preset1", m.target1},
            {"total_count", m.totalCount},
            {"machine_state", m.state},
            {"fault_flags_now", m.faults},
            {"fault_flags", m.faults},
            {"starting", m.starting},
            {"pulse_seen", m.pulseSeen},
            {"completed_rolls", m.completedRolls}}}};
}

json feedEntry(const MachineSnapshot &m, std::int64_t shiftStartS) {
  return json::array({static_cast<std::int64_t>(std::lround(m.rpm * 10)),
                      m.count1, m.state, m.faults, m.online ? 1 : 0, m.misses,
                      m.completedRolls, m.operatorId, shiftStartS,
                      m.starting ? 1 : 0, m.pulseSeen ? 1 : 0});
}

json feedHealth(const MachineSnapshot &m, std::int64_t rev) {
  return {{"schema_version", 1},
          {"accepted_ingest_revision", rev},
          {"accepted_revision", rev},
          {"rpm_quality", rpmQualityText(m.quality)},
          {"operational_state_eligible", m.eligible},
          {"operational_running", m.operationalRunning}};
}

} // namespace

struct Simulator::Panel {
  std::int64_t seq = 0;
  std::string binding;
  std::string ringGen;
  int faultMarks = 0;
  int stateMarks = 0;
  std::optional<std::int64_t> lastTotal;
  bool activeThisHour = false;
  // Doffs the minute history has not shown yet, and the minute that showed the
  // last one.
  std::vector<EventRecord> unreadRolls;
  std::int64_t lastRollReadMs = 0;
};

struct Simulator::Gateway {
  const GatewaySpec *spec = nullptr;
  std::vector<MachineModel> machines;
  std::vector<Panel> panels;
  Rng rng{1};
  std::int64_t offsetMs = 0;
  std::int64_t revision = 0;
  std::int64_t recordRevision = 0;
  std::int64_t nextRecordMs = 0;
  std::int64_t lastUpdate = 0;
  std::int64_t lateDataAtMs = 0;
  std::int64_t outageFrom = 0, outageUntil = 0;
  std::int64_t forcedSilentUntil = 0;
  std::string relayVia;
  std::vector<MinuteRow> pendingRows;
  std::vector<EventRecord> pendingEvents;
  // The local hour being summed.
  std::int64_t hourStart = 0, hourEnd = 0;
  std::int64_t production = 0;
  int faultOnsets = 0;
  int runMinutes = 0, poweredMinutes = 0;
};

Simulator::Simulator(FactorySpec spec, SimSink &sink, SimOptions options)
    : spec_(std::move(spec)), sink_(sink), options_(options),
      zone_(TimeZone::load(spec_.timezone).value_or(TimeZone::utc())),
      shifts_(parseShiftTimetable(json::object())) {}

Simulator::~Simulator() = default;

void Simulator::start(std::int64_t originMs, std::int64_t quietThroughMs) {
  originMs_ = originMs;
  now_ = originMs;
  quietThrough_ = quietThroughMs;
  gateways_.clear();
  for (std::size_t gi = 0; gi < spec_.gateways.size(); ++gi) {
    auto g = std::make_unique<Gateway>();
    g->spec = &spec_.gateways[gi];
    g->rng = Rng(hashText(g->spec->id, options_.seed));
    g->offsetMs = static_cast<std::int64_t>(gi % 5) * kSecondMs;
    g->hourEnd = localHourEnd(originMs);
    g->hourStart = g->hourEnd - kHourMs;
    for (const MachineIdentity &id : g->spec->machines) {
      g->machines.emplace_back(id, options_.seed, originMs);
      Panel p;
      const std::uint64_t h =
          hashText(id.gateway + "/" + id.node, options_.seed ^ 0x5eed);
      p.seq = static_cast<std::int64_t>(h % 5000) + 1;
      p.binding = hex(h, 16) + hex(splitmix64(h), 16);
      p.ringGen = hex(splitmix64(h + 1), 8);
      g->panels.push_back(p);
    }
    gateways_.push_back(std::move(g));
  }
}

std::int64_t Simulator::localHourEnd(std::int64_t t) const {
  const std::int64_t local = zone_.localMs(t);
  return zone_.utcFromLocal(floorTo(local, kHourMs) + kHourMs);
}

void Simulator::backfill(std::int64_t toMs) {
  live_ = false;
  sink_.beginBulk();
  for (auto &gp : gateways_) {
    Gateway &g = *gp;
    std::int64_t t = now_;
    while (t < toMs) {
      const std::int64_t next =
          std::min(floorTo(t, kMinuteMs) + kMinuteMs, toMs);
      stepMachines(g, next);
      if (next % kMinuteMs == 0)
        sampleMinute(g, next);
      t = next;
    }
  }
  now_ = std::max(now_, toMs);
  sink_.endBulk();
}

void Simulator::advanceTo(std::int64_t toMs) {
  live_ = true;
  while (now_ < toMs) {
    const std::int64_t next =
        std::min(floorTo(now_, kSecondMs) + kSecondMs, toMs);
    for (auto &gp : gateways_) {
      Gateway &g = *gp;
      stepMachines(g, next);
      if (next % kMinuteMs == 0)
        sampleMinute(g, next);
      if ((next - g.offsetMs) % options_.ingestPeriodMs == 0)
        ingest(g, next);
    }
    now_ = next;
  }
}

void Simulator::stepMachines(Gateway &g, std::int64_t toMs) {
  std::vector<MachineEvent> events;
  for (std::size_t i = 0; i < g.machines.size(); ++i) {
    events.clear();
    g.machines[i].advance(toMs, events);
    for (const MachineEvent &e : events)
      handleEvent(g, i, e);
  }
}

bool Simulator::isSilent(const Gateway &g, std::int64_t t) const {
  return t < factorySilentUntil_ || t < g.forcedSilentUntil ||
         (t >= g.outageFrom && t < g.outageUntil);
}

void Simulator::updateOutage(Gateway &g, std::int64_t t) {
  // Checked once per local hour: now and then a gateway loses its uplink for a
  // while.
  if (!options_.randomOutages || t < g.outageUntil)
    return;
  if (g.rng.chance(0.01)) {
    g.outageFrom = t + g.rng.between(0, 50) * kMinuteMs;
    g.outageUntil = g.outageFrom + g.rng.between(6, 30) * kMinuteMs;
  }
}

void Simulator::handleEvent(Gateway &g, std::size_t index,
                            const MachineEvent &e) {
  while (e.ts >= g.hourEnd)
    closeHour(g);
  const MachineIdentity &id = g.machines[index].identity();
  Panel &p = g.panels[index];
  EventRecord rec;
  rec.gateway = id.gateway;
  rec.node = id.node;
  rec.ts = e.ts;
  rec.key = e.key;
  rec.onset = e.onset;
  rec.blip = e.blip;
  rec.session = e.bootCount;
  rec.workerId = e.operatorId;
  rec.recorder = id.recorder;
  rec.binding = p.binding;
  rec.ringGen = p.ringGen;
  switch (e.kind) {
  case MachineEvent::Kind::FaultEdge:
    rec.kind = EventRecord::Kind::Fault;
    ++p.faultMarks;
    if (e.onset && isOrdinaryFault(e.key) && !e.blip)
      ++g.faultOnsets;
    break;
  case MachineEvent::Kind::StateEdge:
    rec.kind = EventRecord::Kind::State;
    ++p.stateMarks;
    break;
  case MachineEvent::Kind::Roll:
    rec.kind = EventRecord::Kind::Roll;
    rec.startMs = e.roll.startMs;
    rec.endMs = e.ts;
    rec.counterBefore = e.roll.counterBefore;
    rec.setValue = e.roll.setValue;
    rec.pct = e.roll.pct;
    p.unreadRolls.push_back(std::move(rec));
    return;
  }
  rec.seq = ++p.seq;
  emitEvent(g, std::move(rec),
            live_ && isSilent(g, now_) && g.relayVia.empty());
}

void Simulator::emitEvent(Gateway &g, EventRecord rec, bool hold) {
  if (rec.ts <= quietThrough_)
    return;
  if (hold) {
    g.pendingEvents.push_back(std::move(rec));
    return;
  }
  sink_.appendEvent(rec);
}

// A doff is the cloud's reading of the counter drop: it is dated by the minute
// row that first shows the drop, so the counter series and the recorded roll
// name the same moment, and the roll runs from the minute that showed the
// previous one. The doff itself stays in endMs for the stop breakdown.
void Simulator::readRolls(Gateway &g, Panel &p, std::int64_t minuteMs,
                          bool hold) {
  for (EventRecord &rec : p.unreadRolls) {
    rec.ts = minuteMs;
    if (p.lastRollReadMs > 0)
      rec.startMs = p.lastRollReadMs;
    p.lastRollReadMs = minuteMs;
    rec.seq = ++p.seq;
    emitEvent(g, std::move(rec), hold);
  }
  p.unreadRolls.clear();
}

void Simulator::sampleMinute(Gateway &g, std::int64_t minuteMs) {
  while (minuteMs >= g.hourEnd)
    closeHour(g);
  const bool hold = live_ && isSilent(g, minuteMs) && g.relayVia.empty();
  for (std::size_t i = 0; i < g.machines.size(); ++i) {
    const MachineModel &mm = g.machines[i];
    if (mm.silent())
      continue;
    const MachineSnapshot s = mm.snapshot();
    MinuteRow row;
    row.gateway = g.spec->id;
    row.node = mm.identity().node;
    row.ts = minuteMs;
    if (s.quality == RpmQuality::Measured)
      row.rpm10 = static_cast<int>(std::lround(s.rpm * 10));
    row.quality = rpmQualityText(s.quality);
    row.eligible = s.eligible;
    row.running = s.operationalRunning;
    row.result1 = s.count1;
    row.total = s.totalCount;
    row.state = s.state;
    row.faults = s.faults;
    row.preset1 = s.target1;
    row.operatorId = s.operatorId;
    Panel &p = g.panels[i];
    readRolls(g, p, minuteMs, hold);
    if (p.lastTotal)
      g.production +=
          row.total >= *p.lastTotal ? row.total - *p.lastTotal : row.total;
    p.lastTotal = row.total;
    p.activeThisHour = true;
    ++g.poweredMinutes;
    // Speed-unknown minutes count as running when the machine state says it
    // turns.
    if (s.eligible ? s.operationalRunning : s.state != 0)
      ++g.runMinutes;
    if (row.ts <= quietThrough_)
      continue;
    if (hold)
      g.pendingRows.push_back(std::move(row));
    else
      sink_.appendHistoryRow(row);
  }
}

void Simulator::closeHour(Gateway &g) {
  int active = 0;
  for (Panel &p : g.panels)
    active += p.activeThisHour ? 1 : 0, p.activeThisHour = false;
  if (g.hourEnd > quietThrough_ && g.hourStart >= originMs_) {
    const std::int64_t local = zone_.localMs(g.hourStart);
    const double eff = g.poweredMinutes > 0
                           ? oneDecimal(100.0 * g.runMinutes / g.poweredMinutes)
                           : 0.0;
    sink_.writeDocument(
        "device_telemetry/" + g.spec->id + "/history_hourly/" +
            hourKey(g.hourStart),
        {{"fleet_production", g.production},
         {"total_faults", g.faultOnsets},
         {"fleet_efficiency", eff},
         {"active_slaves", active},
         {"hour", static_cast<int>((local - floorTo(local, kDayMs)) / kHourMs)},
         {"hour_start_ms", g.hourStart},
         {"updated_at", g.hourEnd}});
  }
  g.production = 0;
  g.faultOnsets = 0;
  g.runMinutes = g.poweredMinutes = 0;
  g.hourStart = g.hourEnd;
  g.hourEnd = localHourEnd(g.hourEnd);
  updateOutage(g, g.hourStart);
}

void Simulator::flushPending(Gateway &g, std::int64_t t) {
  if (g.pendingRows.empty() && g.pendingEvents.empty())
    return;
  for (const MinuteRow &r : g.pendingRows)
    sink_.appendHistoryRow(r);
  for (const EventRecord &e : g.pendingEvents)
    sink_.appendEvent(e);
  g.pendingRows.clear();
  g.pendingEvents.clear();
  g.lateDataAtMs = t;
}

void Simulator::ingest(Gateway &g, std::int64_t t) {
  if (isSilent(g, t))
    return;
  flushPending(g, t);
  const std::int64_t rev = ++g.revision;
  const std::int64_t gts = t;
  const bool writeRecord = !g.spec->burst || t >= g.nextRecordMs;
  if (writeRecord) {
    g.recordRevision = rev;
    if (g.spec->burst)
      g.nextRecordMs = t + g.rng.between(6, 12) * options_.ingestPeriodMs;
  }
  const auto shift = currentShift(shifts_, zone_, t);
  const std::int64_t shiftStartS = shift ? shift->startMs / kSecondMs : 0;
  const std::int64_t lag =
      1000 + static_cast<std::int64_t>(
                 splitmix64(static_cast<std::uint64_t>(t) ^ g.offsetMs) % 4001);

  json m = json::object(), health = json::object(), machines = json::object(),
       slaves = json::object();
  json marks = json::object(), locks = json::object();
  for (std::size_t i = 0; i < g.machines.size(); ++i) {
    const MachineIdentity &id = g.machines[i].identity();
    const MachineSnapshot s = g.machines[i].snapshot();
    m[id.node] = feedEntry(s, shiftStartS);
    health[id.node] = feedHealth(s, rev);
    machines[id.node] = compactEntry(s, rev);
    slaves[id.node] = panelEntry(s, id);
    const Panel &p = g.panels[i];
    json mark = json::object();
    if (p.faultMarks > 0)
      mark["f"] = {{"n", p.faultMarks}, {"from", originMs_}};
    if (p.stateMarks > 0)
      mark["s"] = {{"n", p.stateMarks}, {"from", originMs_}};
    if (!mark.empty())
      marks[id.node] = mark;
    if (s.held)
      locks[id.node] = true;
  }
  json guests = json::array();
  for (const auto &other : gateways_) {
    if (other.get() == &g || other->relayVia != g.spec->id ||
        !isSilent(*other, t))
      continue;
    for (const MachineModel &mm : other->machines) {
      if (mm.silent())
        continue;
      const MachineSnapshot s = mm.snapshot();
      guests.push_back({{"uid", mm.identity().node},
                        {"home", other->spec->id},
                        {"pc0ae_online", true},
                        {"data_ts", s.dataTs},
                        {"carry", true},
                        {"active_worker_id", s.operatorId},
                        {"machine",
                         {{"rpm", s.rpm},
                          {"machine_state", s.state},
                          {"fault_flags_now", s.faults},
                          {"result1", s.count1},
                          {"preset1", s.target1}}}});
    }
  }

  sink_.setRealtime("live/" + g.spec->id,
                    {{"t", gts},
                     {"accepted_ingest_revision", rev},
                     {"lag_ms", lag},
                     {"m", m},
                     {"health", health},
                     {"record_ingest_revision", g.recordRevision}});
  const std::string &net = g.spec->networkType;
  json record = {{"accepted_ingest_revision", rev},
                 {"gateway_ts", gts},
                 {"last_ingest_processed_at", lc::format_rfc3339(gts + lag)},
                 {"last_update", gts},
                 {"live_board_revision", rev},
                 {"gateway_info",
                  {{"network_type", net},
                   {"wifi_connected", net == "WIFI"},
                   {"gsm_connected", net == "GSM"},
                   {"eth_present", net == "ETH"},
                   {"eth_connected", net == "ETH"}}},
                 {"note_marks", marks},
                 {"slave_wipe_locks", locks},
                 {"guests", guests},
                 {"machines", machines},
                 {"slaves", slaves}};
  if (g.lateDataAtMs > 0)
    record["late_data_at_ms"] = g.lateDataAtMs;
  json board = record;
  board["board_complete"] = true;
  board["board_schema"] = 3;
  const std::string doc = "device_telemetry/" + g.spec->id;
  sink_.writeDocument(doc + "/live_board/current", board);
  if (writeRecord)
    sink_.writeDocument(doc, record);
  g.lastUpdate = gts;
}

Simulator::Gateway *Simulator::findGateway(const std::string &id) {
  for (auto &g : gateways_)
    if (g->spec->id == id)
      return g.get();
  return nullptr;
}

const Simulator::Gateway *Simulator::findGateway(const std::string &id) const {
  for (const auto &g : gateways_)
    if (g->spec->id == id)
      return g.get();
  return nullptr;
}

const MachineModel *Simulator::machine(const std::string &gateway,
                                       const std::string &node) const {
  if (const Gateway *g = findGateway(gateway))
    for (const MachineModel &m : g->machines)
      if (m.identity().node == node)
        return &m;
  return nullptr;
}

std::int64_t Simulator::revision(const std::string &gateway) const {
  const Gateway *g = findGateway(gateway);
  return g ? g->revision : 0;
}

bool Simulator::gatewaySilent(const std::string &gateway) const {
  const Gateway *g = findGateway(gateway);
  return g && isSilent(*g, now_);
}

std::string Simulator::applyScenario(const ScenarioRequest &r) {
  const std::int64_t until =
      r.durationMs > 0 ? now_ + r.durationMs : MachineModel::kForever;
  if (r.scenario == Scenario::FactorySilent) {
    factorySilentUntil_ = until;
    return {};
  }
  Gateway *g = findGateway(r.gateway);
  if (!g)
    return "There is no gateway " + r.gateway + " in the simulated factory.";
  if (r.node.empty()) {
    switch (r.scenario) {
    case Scenario::GatewaySilent:
      g->forcedSilentUntil = until;
      return {};
    case Scenario::Relay: {
      std::string via = r.via;
      if (via.empty())
        for (std::size_t i = 0; i < gateways_.size(); ++i)
          if (gateways_[i].get() == g)
            via = gateways_[(i + 1) % gateways_.size()]->spec->id;
      if (via == g->spec->id || !findGateway(via))
        return "A relay needs another gateway of the factory to carry the "
               "readings.";
      g->relayVia = via;
      g->forcedSilentUntil = until;
      return {};
    }
    case Scenario::Auto:
      g->forcedSilentUntil = 0;
      g->outageUntil = 0;
      g->relayVia.clear();
      if (factorySilentUntil_ > now_)
        factorySilentUntil_ = 0;
      return {};
    default:
      return "This scenario needs a machine (node id).";
    }
  }
  if (isGatewayScenario(r.scenario))
    return "This scenario applies to a whole gateway; leave out the node id.";
  for (std::size_t i = 0; i < g->machines.size(); ++i) {
    if (g->machines[i].identity().node != r.node)
      continue;
    if (r.scenario == Scenario::RecorderGap) {
      EventRecord rec;
      rec.gateway = g->spec->id;
      rec.node = r.node;
      rec.kind = EventRecord::Kind::RecorderGap;
      const std::int64_t span =
          r.durationMs > 0 ? r.durationMs : 30 * kMinuteMs;
      rec.ts = rec.startMs = now_ - span;
      rec.endMs = now_;
      rec.key = "gap";
      rec.seq = ++g->panels[i].seq;
      sink_.appendEvent(rec);
      return {};
    }
    std::vector<MachineEvent> events;
    if (!g->machines[i].force(r.scenario, until, r.faultBit, events))
      return r.scenario == Scenario::DspcWiring
                 ? "The wiring pattern shows only on DSP-C displays."
                 : "This scenario cannot be applied to that machine.";
    for (const MachineEvent &e : events)
      handleEvent(*g, i, e);
    return {};
  }
  return "There is no machine " + r.node + " on gateway " + r.gateway + ".";
}

} // namespace lc::sim
