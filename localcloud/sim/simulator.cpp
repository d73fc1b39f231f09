/*
 * Steps a factory's machines through time and writes what its cloud would hold: minute rows,
 * events, day and hour totals, sign-ins and the live documents. After start, backfill runs whole
 * minutes up to now without live documents, then advance_to goes second by second and also
 * ingests. In both, step_machines applies the shift plan, advances the machine models and passes
 * their events to handle_event, and sample_minute turns snapshots into rows and sums. Gateway and
 * Panel hold the running state, and both keep counting through the quiet range, where rows, events
 * and sign-ins are not written. apply_scenario changes the same state between steps.
 */
#include "sim/simulator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/civil_time.hpp"
#include "history/fault_bits.hpp"
#include "history/sign_in_figures.hpp"

namespace lc::sim {

using nlohmann::json;

namespace {

// Fills from the right, four bits a digit, so leading zeros stay and bits beyond `digits` are
// dropped: 0x2f with 4 digits gives "002f".
std::string hex(std::uint64_t v, int digits) {
  static const char *kHex = "0123456789abcdef";
  std::string s(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4)
    s[static_cast<std::size_t>(i)] = kHex[v & 15];
  return s;
}

// "2026-12-15T0830Z": the UTC start of a local hour.
std::string hour_key(std::int64_t start_ms) {
  // Takes the date with its "T", then hour and minute without the colon. The minutes matter,
  // because in a zone with a half-hour offset local hours start at :30 UTC.
  const std::string iso = lc::format_rfc3339(start_ms);
  return iso.substr(0, 11) + iso.substr(11, 2) + iso.substr(14, 2) + "Z";
}

// The keys left out here still become fault events, but do not add to the hour's total_faults.
bool is_ordinary_fault(const std::string &key) {
  return key != "counter" && key != "roll_complete" && key != "device_restart";
}

// 87.46 becomes 874.6, rounds to 875 and gives 87.5.
double one_decimal(double v) { return std::round(v * 10) / 10; }

// The speed is null unless it was measured, so an unknown speed cannot be read as a standstill.
json quality_json(const MachineSnapshot &m, std::int64_t rev) {
  const bool measured = m.quality == RpmQuality::Measured;
  return {{"accepted_ingest_revision", rev},
          {"measurement_schema_version", 1},
          {"operational_rule_version", 2},
          {"rpm_quality", rpm_quality_text(m.quality)},
          {"rpm_valid", measured},
          {"rpm_value", measured ? json(m.rpm) : json(nullptr)},
          {"operational_state_eligible", m.eligible},
          {"sensor_observation_eligible", m.eligible},
          {"roll_end_stop", m.roll_end_stop},
          {"accepted_revision", rev}};
}

// d0 carries the snapshot's speed whatever its quality, so it has to be read together with the
// quality object.
json compact_entry(const MachineSnapshot &m, std::int64_t rev) {
  return {{"d0", m.rpm},
          {"d1", m.count1},
          {"d2", m.target1},
          {"d4", 0},
          {"d5", m.total_count},
          {"d8", m.state},
          {"fault_flags_now", m.faults},
          {"fault_flags", m.faults},
          {"completed_rolls", m.completed_rolls},
          {"ts", m.data_ts},
          {"online", m.online},
          {"misses", m.misses},
          {"quality", quality_json(m, rev)}};
}

json panel_entry(const MachineSnapshot &m, const factory::MachineIdentity &id) {
  return {{"pc0ae_online", m.online},
          {"recorder", id.recorder},
          {"data_ts", m.data_ts},
          {"misses", m.misses},
          {"rssi", m.rssi},
          {"fw_version", id.fw_version},
          {"uptime", m.uptime_s},
          {"boot_reason", m.boot_reason},
          {"boot_count", m.boot_count},
          {"is_dspc", id.dspc},
          {"product_key", id.product_key},
          {"wid_cloud_capable", true},
          {"active_worker_id", m.operator_id},
          {"active_worker_id_known", true},
          {"worker_since_ms", m.worker_since_ms},
          {"last_real_worker_ms", m.last_real_worker_ms},
          {"pc0ae_serial", id.serial},
          {"machine",
           {{"speed1", m.rpm},
            {"result1", m.count1},
            {"preset1", m.target1},
            {"total_count", m.total_count},
            {"machine_state", m.state},
            {"fault_flags_now", m.faults},
            {"fault_flags", m.faults},
            {"starting", m.starting},
            {"pulse_seen", m.pulse_seen},
            {"completed_rolls", m.completed_rolls},
            {"shift_a", m.shift_counts[0]},
            {"shift_b", m.shift_counts[1]},
            {"shift_c", m.shift_counts[2]}}}};
}

// The values have no names, so their position is their meaning: inserting or reordering one
// changes what a reader gets. The speed is in tenths, 12.5 becoming 125.
json feed_entry(const MachineSnapshot &m, std::int64_t shift_start_s) {
  return json::array({static_cast<std::int64_t>(std::lround(m.rpm * 10)),
                      m.count1, m.state, m.faults, m.online ? 1 : 0, m.misses,
                      m.completed_rolls, m.operator_id, shift_start_s,
                      m.starting ? 1 : 0, m.pulse_seen ? 1 : 0});
}

json feed_health(const MachineSnapshot &m, std::int64_t rev) {
  return {{"schema_version", 1},
          {"accepted_ingest_revision", rev},
          {"accepted_revision", rev},
          {"rpm_quality", rpm_quality_text(m.quality)},
          {"operational_state_eligible", m.eligible},
          {"operational_running", m.operational_running}};
}

} // namespace

// The bookkeeping for one machine, kept at the same index as its model in Gateway::machines.
struct Simulator::Panel {
  // Number of the last event. It starts at a hashed value and rises by one per event; a roll gets
  // its number only when a minute row shows it.
  std::int64_t seq = 0;
  std::string binding;
  std::string ring_gen;
  // Edges since the course's origin, quiet range included. They are never reset, as ingest
  // publishes them with origin_ms_ as their start.
  int fault_marks = 0;
  int state_marks = 0;
  // Empty until the first sampled minute, so that the counter's initial value is not taken for
  // production.
  std::optional<std::int64_t> last_total;
  bool active_this_hour = false;
  // Doffs the minute history has not shown yet, and the minute that showed the
  // last one.
  std::vector<history::EventRecord> unread_rolls;
  // 0 until a roll has been read; that first roll keeps the start the machine gave it.
  std::int64_t last_roll_read_ms = 0;
  // -1 matches no worker, so the first step applies the plan even when it says 0 (nobody).
  int planned = -1; // the shift plan's worker, as last applied
  SignIn sign_in;   // the open sign-in; worker 0 when none
  // A recorder panel's faults open now (key to onset), and the figures of its
  // open sign-in, stored with it when it closes.
  std::map<std::string, std::int64_t> open_faults;
  std::optional<history::SignInFigures> figures;
  // The factory day being added up, and where it ends.
  history::MachineDay day;
  // 0 makes the first counted minute open a day.
  std::int64_t day_end_ms = 0;
};

// One gateway with its machines, the data held back while it is silent, and the sums of its
// current hour. `machines` and `panels` must grow together.
struct Simulator::Gateway {
  const factory::GatewaySpec *spec = nullptr;
  std::vector<MachineModel> machines;
  std::vector<Panel> panels;
  factory::Rng rng{1};
  // Shifts the gateway's ingests by 0 to 4 seconds, so they do not all fall on the same second.
  std::int64_t offset_ms = 0;
  std::int64_t revision = 0;
  // The revision at the last write of the main record; on a burst gateway it lags behind
  // `revision`.
  std::int64_t record_revision = 0;
  std::int64_t next_record_ms = 0;
  // 0 means that no time has been drawn yet.
  std::int64_t next_discovery_ms = 0;
  std::int64_t last_update = 0;
  // When held data was last delivered; 0 leaves the field out of the record.
  std::int64_t late_data_at_ms = 0;
  // The random outage, with its start included and its end excluded.
  std::int64_t outage_from = 0, outage_until = 0;
  std::int64_t forced_silent_until = 0;
  // While set, silence holds nothing back: rows and events go straight to the sink, and the
  // carrying gateway lists this one's machines as guests.
  std::string relay_via;
  std::vector<history::MinuteRow> pending_rows;
  std::vector<history::EventRecord> pending_events;
  // The local hour being summed.
  std::int64_t hour_start = 0, hour_end = 0;
  // Sum of the counter increases of all machines in the hour.
  std::int64_t production = 0;
  int fault_onsets = 0;
  // Machine minutes, not clock minutes: ten reporting machines give 600 powered minutes in a full
  // hour.
  int run_minutes = 0, powered_minutes = 0;
};

// An unknown time zone falls back to UTC. roster_ is built from spec_ and shifts_, so both must be
// declared before it in the class.
Simulator::Simulator(factory::FactorySpec spec, history::SimSink &sink,
                     SimOptions options)
    : spec_(std::move(spec)), sink_(sink), options_(options),
      zone_(TimeZone::load(spec_.timezone).value_or(TimeZone::utc())),
      shifts_(factory::parse_shift_timetable(json::object())),
      roster_(spec_, shifts_, options_.seed) {}

// Has to be defined where Gateway is complete, because the gateways are owned through unique_ptr.
Simulator::~Simulator() = default;

// The roster's crews go by shift index, so it is rebuilt with the timetable, from the same seed.
// Machines notice at their next step, when the planned worker differs from the one last applied.
void Simulator::set_shift_timetable(const factory::ShiftTimetable &t) {
  shifts_ = t;
  roster_ = ShiftRoster(spec_, shifts_, options_.seed);
}

// Has to run before backfill or advance_to, which continue from now_ over the gateways built here.
// A quiet_through_ms of 0 writes the whole course.
void Simulator::start(std::int64_t origin_ms, std::int64_t quiet_through_ms) {
  origin_ms_ = origin_ms;
  now_ = origin_ms;
  quiet_through_ = quiet_through_ms;
  gateways_.clear();
  // An earlier run's open incidents are still open: the readings close them.
  incidents_.resume(sink_, std::max(origin_ms, quiet_through_ms));
  // The spec's workers come after the demo worker, so a spec entry with the same id replaces this
  // name.
  worker_names_ = {{kDemoWorkerId, "Demo Worker"}};
  for (const factory::WorkerSpec &w : spec_.workers)
    worker_names_[w.id] = w.name;
  for (std::size_t gi = 0; gi < spec_.gateways.size(); ++gi) {
    auto g = std::make_unique<Gateway>();
    g->spec = &spec_.gateways[gi];
    // Seeded from the gateway's id, so its draws do not depend on its place in the list or on the
    // other gateways.
    g->rng = factory::Rng(factory::hash_text(g->spec->id, options_.seed));
    g->offset_ms = static_cast<std::int64_t>(gi % 5) * kSecondMs;
    // The first hour usually starts before the origin. close_hour recognises that by hour_start
    // and writes no document for the part hour.
    g->hour_end = local_hour_end(origin_ms);
    g->hour_start = g->hour_end - kHourMs;
    for (const factory::MachineIdentity &id : g->spec->machines)
      add_machine(*g, id, origin_ms);
    gateways_.push_back(std::move(g));
  }
}

void Simulator::add_machine(Gateway &g, const factory::MachineIdentity &id,
                            std::int64_t at_ms) {
  g.machines.emplace_back(id, options_.seed, at_ms);
  Panel p;
  // Everything below comes from the gateway, the node and the seed, so a replay gives the panel
  // the same starting number and ids.
  const std::uint64_t h =
      factory::hash_text(id.gateway + "/" + id.node, options_.seed ^ 0x5eed);
  // The remainder is 0 to 4999, so numbering starts between 1 and 5000.
  p.seq = static_cast<std::int64_t>(h % 5000) + 1;
  p.binding = hex(h, 16) + hex(factory::splitmix64(h), 16);
  p.ring_gen = hex(factory::splitmix64(h + 1), 8);
  g.panels.push_back(p);
}

// Rounds in local time, not in UTC: at an offset of 5:30, 08:40 UTC is 14:10 local, and the hour
// ends at 15:00 local, which is 09:30 UTC.
std::int64_t Simulator::local_hour_end(std::int64_t t) const {
  const std::int64_t local = zone_.local_ms(t);
  return zone_.utc_from_local(floor_to(local, kHourMs) + kHourMs);
}

// Nothing is ingested here. With live_ false nothing is held back either, so an outage drawn
// during the back-fill leaves no gap in the history.
void Simulator::backfill(std::int64_t to_ms) {
  live_ = false;
  sink_.begin_bulk();
  // Each gateway runs to the end before the next begins, so now_ stays at the old time until all
  // are done.
  for (auto &gp : gateways_) {
    Gateway &g = *gp;
    std::int64_t t = now_;
    while (t < to_ms) {
      // Steps end on whole minutes: from 10:00:20 the first goes to 10:01:00. The last may stop
      // short at to_ms, and then no row is sampled for it.
      const std::int64_t next =
          std::min(floor_to(t, kMinuteMs) + kMinuteMs, to_ms);
      step_machines(g, next);
      if (next % kMinuteMs == 0)
        sample_minute(g, next);
      t = next;
    }
  }
  now_ = std::max(now_, to_ms);
  // The day still going is stored as far as it went; live steps store each
  // day as it ends.
  for (auto &g : gateways_)
    for (Panel &p : g->panels)
      store_day(p);
  sink_.end_bulk();
}

void Simulator::advance_to(std::int64_t to_ms) {
  live_ = true;
  while (now_ < to_ms) {
    // Steps end on whole seconds, which the minute and ingest tests below rely on. A target within
    // a second makes a short step that the next call completes.
    const std::int64_t next =
        std::min(floor_to(now_, kSecondMs) + kSecondMs, to_ms);
    for (auto &gp : gateways_) {
      Gateway &g = *gp;
      step_machines(g, next);
      // The machines have moved already, so the row shows their state at the end of the minute.
      if (next % kMinuteMs == 0) {
        sample_minute(g, next);
        discover_now_and_then(g, next);
      }
      // With a period of 5000 ms and an offset of 2000 ms, this ingests at seconds 2, 7, 12 and so
      // on.
      if ((next - g.offset_ms) % options_.ingest_period_ms == 0)
        ingest(g, next);
    }
    // Moves only after all gateways have stepped, so within a step now_ is still its start;
    // handle_event judges silence by that time.
    now_ = next;
  }
}

// Gives nothing when the timetable has no shift at `t`.
std::optional<PlannedShift> Simulator::shift_at(std::int64_t t) const {
  const auto occurrence = factory::current_shift(shifts_, zone_, t);
  if (!occurrence)
    return std::nullopt;
  // The day is the date the shift started on, so a night shift begun on Monday still counts as
  // Monday's after midnight.
  const CivilDate first = factory::zoned_date(zone_, occurrence->start_ms);
  return PlannedShift{
      occurrence->index,
      occurrence->start_ms,
      occurrence->end_ms,
      runs_past_midnight(
          shifts_.shifts[static_cast<std::size_t>(occurrence->index)]),
      occurrence->label,
      days_from_civil(first)};
}

// The path depends only on the sign-in's id, so the completed status goes to the same document as
// the active one. Null metrics add no field.
void Simulator::write_sign_in(const factory::MachineIdentity &id,
                              const SignIn &in, const std::string &status,
                              std::optional<std::int64_t> end_ms,
                              const json &service_metrics) {
  json doc = sign_in_document(id, in, status, end_ms);
  if (!service_metrics.is_null())
    doc["service_metrics"] = service_metrics;
  sink_.write_document(
      "factory_configs/" + spec_.id + "/operator_shifts/" + in.id, doc);
}

// Brings the open sign-in in line with the machine's current operator: closes the old one, then
// opens a new one. Call it after whatever may have changed the operator; without a change it does
// nothing.
void Simulator::sync_sign_in(Gateway &g, std::size_t index, std::int64_t t,
                             const std::optional<PlannedShift> &shift) {
  Panel &p = g.panels[index];
  const factory::MachineIdentity &id = g.machines[index].identity();
  const int worker = g.machines[index].operator_id();
  if (worker == p.sign_in.worker_id)
    return;
  // In the quiet range sign-ins are followed but not written. One opened there and closed later is
  // written just once, as completed.
  const bool write = t > quiet_through_;
  if (p.sign_in.worker_id > 0 && write) {
    json figures;
    // Only recorder panels have figures. They are closed at the sign-out time before the answer is
    // taken for that same time.
    if (p.figures) {
      p.figures->close(t);
      figures = p.figures->answer(t);
    }
    write_sign_in(id, p.sign_in, "completed", t, figures);
  }
  // Cleared before the worker is checked, so signing out leaves no sign-in open.
  p.sign_in = {};
  p.figures.reset();
  if (worker <= 0)
    return;
  const auto name = worker_names_.find(worker);
  p.sign_in = {sign_in_id(id, t), worker,
               name == worker_names_.end() ? "" : name->second,
               shift ? shift->label : "", t};
  if (id.recorder) {
    p.figures.emplace(history::SignInFacts{p.sign_in.id, worker, id.gateway,
                                           id.node, t, std::nullopt, true});
    // Faults that were open before the sign-in are passed on with their original onset, otherwise
    // the figures would miss them.
    for (const auto &[key, onset_ms] : p.open_faults) {
      history::EventRecord onset;
      onset.key = key;
      onset.ts = onset_ms;
      p.figures->add_fault_edge(onset);
    }
  }
  if (!write)
    return;
  write_sign_in(id, p.sign_in, "active", std::nullopt);
  if (!shift)
    return;
  // Now and then the supervisor books this worker for the next shift, or
  // books and calls it off.
  const double u =
      factory::unit_from_hash(factory::hash_text(p.sign_in.id, options_.seed));
  // Of the hashed draws, those below 0.012 book the next shift and those from 0.012 to 0.02 call
  // it off. Because the draw depends on the sign-in's id, a replay makes the same choice.
  if (u < 0.02) {
    SignIn next = p.sign_in;
    next.start_ms = shift->end_ms;
    next.id =
        sign_in_id(id, next.start_ms, u < 0.012 ? "-scheduled" : "-cancelled");
    // The copied label belongs to the current shift, not to the one being booked.
    next.shift_name.clear();
    write_sign_in(id, next, u < 0.012 ? "scheduled" : "cancelled",
                  std::nullopt);
  }
}

void Simulator::step_machines(Gateway &g, std::int64_t to_ms) {
  std::vector<MachineEvent> events;
  // A gateway's machines advance together, so the first one's clock stands for all.
  const std::int64_t from_ms =
      g.machines.empty() ? to_ms : g.machines.front().now();
  // The shift is looked up once, at the start of the step, so a change within the step takes
  // effect in the next one.
  const auto shift = shift_at(from_ms);
  for (std::size_t i = 0; i < g.machines.size(); ++i) {
    MachineModel &machine = g.machines[i];
    Panel &p = g.panels[i];
    machine.follow_shift(shift ? shift->index : -1,
                         shift ? shift->start_ms : 0);
    const int plan =
        roster_.planned_operator(machine.identity(), shift, machine.now());
    // Compares with the plan last applied, not with the actual operator. A sign-in made by a
    // scenario therefore stays until the plan itself changes.
    if (plan != p.planned) {
      p.planned = plan;
      machine.set_operator(plan);
      // Done before the machine advances, so the sign-in starts at the beginning of the step and
      // precedes the step's events.
      sync_sign_in(g, i, machine.now(), shift);
    }
    events.clear();
    g.machines[i].advance(to_ms, events);
    for (const MachineEvent &e : events)
      handle_event(g, i, e);
  }
}

// Three causes count: the whole factory, a scenario on this gateway, or a random outage. The end
// times are excluded, so a gateway reports again exactly at its end.
bool Simulator::is_silent(const Gateway &g, std::int64_t t) const {
  return t < factory_silent_until_ || t < g.forced_silent_until ||
         (t >= g.outage_from && t < g.outage_until);
}

void Simulator::update_outage(Gateway &g, std::int64_t t) {
  // Checked once per local hour: now and then a gateway loses its uplink for a
  // while.
  if (!options_.random_outages || t < g.outage_until)
    return;
  // A start 50 minutes into the hour with a length of 20 runs into the next hour; the check above
  // then skips that hour's draw.
  if (g.rng.chance(0.01)) {
    g.outage_from = t + g.rng.between(0, 50) * kMinuteMs;
    g.outage_until = g.outage_from + g.rng.between(6, 30) * kMinuteMs;
  }
}

void Simulator::handle_event(Gateway &g, std::size_t index,
                             const MachineEvent &e) {
  // Closes the hours that have passed first, so a fault counts in the hour it happened in.
  while (e.ts >= g.hour_end)
    close_hour(g);
  const factory::MachineIdentity &id = g.machines[index].identity();
  Panel &p = g.panels[index];
  history::EventRecord rec;
  rec.gateway = id.gateway;
  rec.node = id.node;
  rec.ts = e.ts;
  rec.key = e.key;
  rec.onset = e.onset;
  rec.blip = e.blip;
  rec.session = e.boot_count;
  rec.worker_id = e.operator_id;
  rec.recorder = id.recorder;
  rec.binding = p.binding;
  rec.ring_gen = p.ring_gen;
  switch (e.kind) {
  case MachineEvent::Kind::FaultEdge:
    rec.kind = history::EventRecord::Kind::Fault;
    // Counts onsets, ends and blips alike, while the hourly fault count below takes ordinary
    // onsets only.
    ++p.fault_marks;
    note_fault_edge(p, rec);
    if (e.onset && is_ordinary_fault(e.key) && !e.blip)
      ++g.fault_onsets;
    break;
  case MachineEvent::Kind::StateEdge:
    rec.kind = history::EventRecord::Kind::State;
    ++p.state_marks;
    break;
  case MachineEvent::Kind::Roll:
    rec.kind = history::EventRecord::Kind::Roll;
    rec.start_ms = e.roll.start_ms;
    rec.end_ms = e.ts;
    rec.counter_before = e.roll.counter_before;
    rec.set_value = e.roll.set_value;
    rec.pct = e.roll.pct;
    // A roll waits without a number until read_rolls finds the minute that shows it.
    p.unread_rolls.push_back(std::move(rec));
    return;
  }
  rec.seq = ++p.seq;
  emit_event(g, std::move(rec),
             live_ && is_silent(g, now_) && g.relay_via.empty());
}

// Open faults are kept even when nobody is signed in, so the next sign-in can take them over.
// Blips are left out because they do not stay open.
void Simulator::note_fault_edge(Panel &p, const history::EventRecord &rec) {
  if (!rec.recorder || rec.blip)
    return;
  // emplace keeps the first onset when a key is already open.
  if (rec.onset)
    p.open_faults.emplace(rec.key, rec.ts);
  else
    p.open_faults.erase(rec.key);
  if (p.figures)
    p.figures->add_fault_edge(rec);
}

void Simulator::emit_event(Gateway &g, history::EventRecord rec, bool hold) {
  // Callers number an event before this check, so events skipped on a replay do not shift later
  // numbers.
  if (rec.ts <= quiet_through_)
    return;
  if (hold) {
    g.pending_events.push_back(std::move(rec));
    return;
  }
  sink_.append_event(rec);
}

// A doff is the cloud's reading of the counter drop: it is dated by the minute
// row that first shows the drop, so the counter series and the recorded roll
// name the same moment, and the roll runs from the minute that showed the
// previous one. The doff itself stays in endMs for the stop breakdown.
void Simulator::read_rolls(Gateway &g, Panel &p, std::int64_t minute_ms,
                           bool hold) {
  for (history::EventRecord &rec : p.unread_rolls) {
    // Other roll keys are recorded as events, but do not count as completed.
    p.day.completed_rolls += rec.key == "completed" ? 1 : 0;
    rec.ts = minute_ms;
    if (p.last_roll_read_ms > 0)
      rec.start_ms = p.last_roll_read_ms;
    // Of two rolls shown by the same minute, the second therefore starts and is dated at that
    // minute.
    p.last_roll_read_ms = minute_ms;
    rec.seq = ++p.seq;
    emit_event(g, std::move(rec), hold);
  }
  p.unread_rolls.clear();
}

void Simulator::sample_minute(Gateway &g, std::int64_t minute_ms) {
  // A row stamped 09:00 belongs to the hour that begins then, so the hour before is closed first.
  while (minute_ms >= g.hour_end)
    close_hour(g);
  const bool hold = live_ && is_silent(g, minute_ms) && g.relay_via.empty();
  for (std::size_t i = 0; i < g.machines.size(); ++i) {
    const MachineModel &mm = g.machines[i];
    // A silent machine gets no row and adds nothing to the sums. Its unread rolls wait for its
    // next row.
    if (mm.silent())
      continue;
    const MachineSnapshot s = mm.snapshot();
    history::MinuteRow row;
    row.gateway = g.spec->id;
    row.node = mm.identity().node;
    row.ts = minute_ms;
    // Without a measured speed rpm10 keeps its default instead of a made-up value.
    if (s.quality == RpmQuality::Measured)
      row.rpm10 = static_cast<int>(std::lround(s.rpm * 10));
    row.quality = rpm_quality_text(s.quality);
    row.eligible = s.eligible;
    row.running = s.operational_running;
    row.result1 = s.count1;
    row.total = s.total_count;
    row.state = s.state;
    row.faults = s.faults;
    row.preset1 = s.target1;
    row.operator_id = s.operator_id;
    Panel &p = g.panels[i];
    if (p.figures)
      p.figures->add_row(row);
    // Must come before read_rolls: it may open a new day, and the rolls count for the day of the
    // minute that shows them.
    count_minute(p, row);
    read_rolls(g, p, minute_ms, hold);
    // A counter that went up adds the difference, 980 to 1000 giving 20. One that fell has
    // restarted, so its new value is added: 980 to 12 gives 12.
    if (p.last_total)
      g.production +=
          row.total >= *p.last_total ? row.total - *p.last_total : row.total;
    p.last_total = row.total;
    p.active_this_hour = true;
    ++g.powered_minutes;
    // Speed-unknown minutes count as running when the machine state says it
    // turns.
    if (s.eligible ? s.operational_running : s.state != 0)
      ++g.run_minutes;
    // Only storing is skipped in the quiet range; figures, days and counters above have to keep
    // running for what comes later.
    if (row.ts <= quiet_through_)
      continue;
    if (hold)
      g.pending_rows.push_back(std::move(row));
    else
      sink_.append_history_row(row);
  }
}

void Simulator::count_minute(Panel &p, const history::MinuteRow &row) {
  // The row at midnight already opens the new day. On the first row there is no day yet, and
  // store_day skips the empty one.
  if (row.ts >= p.day_end_ms) {
    store_day(p);
    const std::int64_t local = floor_to(zone_.local_ms(row.ts), kDayMs);
    p.day = {};
    p.day.gateway = row.gateway;
    p.day.node = row.node;
    p.day.day_ms = zone_.utc_from_local(local);
    // Both ends are converted from local midnight separately, so a day with a clock change gets
    // its real length.
    p.day_end_ms = zone_.utc_from_local(local + kDayMs);
  }
  // Minutes that are not eligible count neither as powered nor as running, so they do not lower
  // the day's share of running time.
  if (!row.eligible)
    return;
  const int run = row.running ? 1 : 0;
  ++p.day.power_on_minutes;
  p.day.run_minutes += run;
  // Without an operator the minute counts for the machine, but for no worker.
  if (row.operator_id == 0)
    return;
  auto &workers = p.day.workers;
  auto w = std::find_if(workers.begin(), workers.end(),
                        [&](const auto &x) { return x.id == row.operator_id; });
  if (w == workers.end())
    w = workers.insert(workers.end(), {row.operator_id, 0, 0});
  ++w->power_on_minutes;
  w->run_minutes += run;
}

// Skips days with nothing in them. There is no quiet check, so the early weeks keep their totals.
// The totals are not cleared here: a day stored at the end of the back-fill goes on adding up and
// is stored again when it ends.
void Simulator::store_day(Panel &p) {
  if (p.day.power_on_minutes > 0 || p.day.completed_rolls > 0)
    sink_.append_machine_day(p.day);
}

void Simulator::close_hour(Gateway &g) {
  int active = 0;
  for (Panel &p : g.panels)
    active += p.active_this_hour ? 1 : 0, p.active_this_hour = false;
  // Writes only hours that end after the quiet range and lie wholly after the origin.
  if (g.hour_end > quiet_through_ && g.hour_start >= origin_ms_) {
    const std::int64_t local = zone_.local_ms(g.hour_start);
    // Running as a share of powered machine minutes, 450 of 600 giving 75.0; 0 when no machine
    // reported.
    const double eff =
        g.powered_minutes > 0
            ? one_decimal(100.0 * g.run_minutes / g.powered_minutes)
            : 0.0;
    sink_.write_document(
        "device_telemetry/" + g.spec->id + "/history_hourly/" +
            hour_key(g.hour_start),
        {{"fleet_production", g.production},
         {"total_faults", g.fault_onsets},
         {"fleet_efficiency", eff},
         {"active_slaves", active},
         {"hour",
          static_cast<int>((local - floor_to(local, kDayMs)) / kHourMs)},
         {"hour_start_ms", g.hour_start},
         {"updated_at", g.hour_end}});
  }
  // The sums are cleared even when no document was written, or they would run into the next hour.
  g.production = 0;
  g.fault_onsets = 0;
  g.run_minutes = g.powered_minutes = 0;
  g.hour_start = g.hour_end;
  g.hour_end = local_hour_end(g.hour_end);
  // hour_start is the new hour by now, so the outage is drawn for the hour just beginning.
  update_outage(g, g.hour_start);
}

// Delivers what was held during a silence, in the order it was collected. The late-data time
// changes only if there was something to deliver.
void Simulator::flush_pending(Gateway &g, std::int64_t t) {
  if (g.pending_rows.empty() && g.pending_events.empty())
    return;
  for (const history::MinuteRow &r : g.pending_rows)
    sink_.append_history_row(r);
  for (const history::EventRecord &e : g.pending_events)
    sink_.append_event(e);
  g.pending_rows.clear();
  g.pending_events.clear();
  g.late_data_at_ms = t;
}

void Simulator::ingest(Gateway &g, std::int64_t t) {
  // A silent gateway gets no new revision and leaves its live documents as they were.
  if (is_silent(g, t))
    return;
  // Held history goes out before the new live state.
  flush_pending(g, t);
  const std::int64_t rev = ++g.revision;
  const std::int64_t gts = t;
  // A burst gateway renews its main record only now and then, while the feed and the live board
  // follow at each ingest.
  const bool write_record = !g.spec->burst || t >= g.next_record_ms;
  if (write_record) {
    g.record_revision = rev;
    // With a period of 5000 ms, 6 to 12 periods put the next record 30 to 60 seconds later.
    if (g.spec->burst)
      g.next_record_ms = t + g.rng.between(6, 12) * options_.ingest_period_ms;
  }
  const auto shift = factory::current_shift(shifts_, zone_, t);
  const std::int64_t shift_start_s = shift ? shift->start_ms / kSecondMs : 0;
  // The remainder is 0 to 4000, so the delay is 1000 to 5000 ms. It is hashed from the time and
  // the offset, so it takes no draw from the gateway's rng.
  const std::int64_t lag =
      1000 +
      static_cast<std::int64_t>(
          factory::splitmix64(static_cast<std::uint64_t>(t) ^ g.offset_ms) %
          4001);

  json m = json::object(), health = json::object(), machines = json::object(),
       slaves = json::object();
  json marks = json::object(), locks = json::object();
  for (std::size_t i = 0; i < g.machines.size(); ++i) {
    const factory::MachineIdentity &id = g.machines[i].identity();
    const MachineSnapshot s = g.machines[i].snapshot();
    m[id.node] = feed_entry(s, shift_start_s);
    health[id.node] = feed_health(s, rev);
    machines[id.node] = compact_entry(s, rev);
    slaves[id.node] = panel_entry(s, id);
    incidents_.look(sink_, id, s, t);
    const Panel &p = g.panels[i];
    json mark = json::object();
    if (p.fault_marks > 0)
      mark["f"] = {{"n", p.fault_marks}, {"from", origin_ms_}};
    if (p.state_marks > 0)
      mark["s"] = {{"n", p.state_marks}, {"from", origin_ms_}};
    if (!mark.empty())
      marks[id.node] = mark;
    if (s.held)
      locks[id.node] = true;
  }
  json guests = json::array();
  // Adds the machines of gateways that are silent now and name this one as their carrier. Once
  // such a gateway reports again it drops out, even if relay_via is still set.
  for (const auto &other : gateways_) {
    if (other.get() == &g || other->relay_via != g.spec->id ||
        !is_silent(*other, t))
      continue;
    for (const MachineModel &mm : other->machines) {
      if (mm.silent())
        continue;
      const MachineSnapshot s = mm.snapshot();
      guests.push_back({{"uid", mm.identity().node},
                        {"home", other->spec->id},
                        {"pc0ae_online", true},
                        {"data_ts", s.data_ts},
                        {"carry", true},
                        {"active_worker_id", s.operator_id},
                        {"machine",
                         {{"rpm", s.rpm},
                          {"machine_state", s.state},
                          {"fault_flags_now", s.faults},
                          {"result1", s.count1},
                          {"preset1", s.target1}}}});
    }
  }

  sink_.set_realtime("live/" + g.spec->id,
                     {{"t", gts},
                      {"accepted_ingest_revision", rev},
                      {"lag_ms", lag},
                      {"m", m},
                      {"health", health},
                      {"record_ingest_revision", g.record_revision}});
  const std::string &net = g.spec->network_type;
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
  if (g.late_data_at_ms > 0)
    record["late_data_at_ms"] = g.late_data_at_ms;
  // Copied after late_data_at_ms is set, so the board has it too; the two fields below stay out of
  // the main record.
  json board = record;
  board["board_complete"] = true;
  board["board_schema"] = 3;
  const std::string doc = "device_telemetry/" + g.spec->id;
  sink_.write_document(doc + "/live_board/current", board);
  if (write_record)
    sink_.write_document(doc, record);
  g.last_update = gts;
}

Simulator::Gateway *Simulator::find_gateway(const std::string &id) {
  for (auto &g : gateways_)
    if (g->spec->id == id)
      return g.get();
  return nullptr;
}

const Simulator::Gateway *Simulator::find_gateway(const std::string &id) const {
  for (const auto &g : gateways_)
    if (g->spec->id == id)
      return g.get();
  return nullptr;
}

// The pointer goes into the gateway's vector. A new panel may move that vector, so do not keep the
// pointer across steps or scenarios.
const MachineModel *Simulator::machine(const std::string &gateway,
                                       const std::string &node) const {
  if (const Gateway *g = find_gateway(gateway))
    for (const MachineModel &m : g->machines)
      if (m.identity().node == node)
        return &m;
  return nullptr;
}

// 0 stands for an unknown gateway as well as for one that has not ingested yet.
std::int64_t Simulator::revision(const std::string &gateway) const {
  const Gateway *g = find_gateway(gateway);
  return g ? g->revision : 0;
}

bool Simulator::gateway_silent(const std::string &gateway) const {
  const Gateway *g = find_gateway(gateway);
  return g && is_silent(*g, now_);
}

// Lists a panel as waiting in the registry and, if no machine has that node yet, starts one for
// it.
void Simulator::add_waiting_panel(Gateway &g, std::string node) {
  const std::string &gateway = g.spec->id;
  const std::string path =
      "factory_configs/" + spec_.id + "/registry_meta/state";
  // A missing or malformed document is replaced by an empty object, so the lookups below have
  // something to work on.
  json state = sink_.read_document(path).value_or(json::object());
  if (!state.is_object())
    state = json::object();
  if (!state.contains("unassigned") || !state["unassigned"].is_object())
    state["unassigned"] = json::object();
  json &waiting = state["unassigned"];
  // Replaces an empty name, and also a given one that is already waiting. Gateway "GW-0012" with
  // the counter at 2 gives "NEW-0012-3"; the counter rises until a name is free.
  while (node.empty() || waiting.contains(node))
    node = "NEW-" +
           gateway.substr(gateway.size() > 4 ? gateway.size() - 4 : 0) + "-" +
           std::to_string(++new_panels_);
  waiting[node] = {{"gateway_uid", gateway}, {"since_ms", now_}};
  state["rev"] = state.value("rev", 0) + 1;
  sink_.write_document(path, state);
  // A node that already reports is only listed; a second model would put two machines under one
  // id.
  const bool reporting = std::any_of(
      g.machines.begin(), g.machines.end(),
      [&](const MachineModel &m) { return m.identity().node == node; });
  if (reporting)
    return;
  factory::MachineIdentity id;
  id.gateway = gateway;
  id.node = node;
  id.recorder = false;
  id.serial = 9000 + new_panels_;
  // A panel no machine is known for yet: nobody is planned on it.
  add_machine(g, id, now_);
}

void Simulator::discover_now_and_then(Gateway &g, std::int64_t t) {
  const auto hours = [&] {
    const std::uint64_t draw = factory::splitmix64(
        static_cast<std::uint64_t>(t) ^ g.offset_ms ^ 0x5eedULL);
    // 2 hours plus a remainder below 4 hours, so the next look comes 2 to 6 hours later.
    return 2 * kHourMs + static_cast<std::int64_t>(draw % (4 * kHourMs));
  };
  // The first call only sets the time, so a start does not bring a new panel at once.
  if (g.next_discovery_ms == 0) {
    g.next_discovery_ms = t + hours();
    return;
  }
  if (t < g.next_discovery_ms)
    return;
  // Drawn before the registry is read, so a gateway with a panel still waiting is not looked at
  // again each minute.
  g.next_discovery_ms = t + hours();
  // One waiting panel per gateway is enough; retired ones do not count.
  const auto state = sink_.read_document("factory_configs/" + spec_.id +
                                         "/registry_meta/state");
  if (state && state->contains("unassigned") &&
      (*state)["unassigned"].is_object())
    for (const auto &[uid, panel] : (*state)["unassigned"].items())
      if (panel.is_object() && panel.value("gateway_uid", "") == g.spec->id &&
          !panel.contains("retired_ms"))
        return;
  add_waiting_panel(g, {});
}

// Returns an empty string when the scenario was applied, otherwise a sentence saying why not.
std::string Simulator::apply_scenario(const ScenarioRequest &r) {
  // Without a positive duration the scenario stays until something else ends it.
  const std::int64_t until =
      r.duration_ms > 0 ? now_ + r.duration_ms : MachineModel::kForever;
  // Handled before the lookup because it needs no gateway.
  if (r.scenario == Scenario::FactorySilent) {
    factory_silent_until_ = until;
    return {};
  }
  Gateway *g = find_gateway(r.gateway);
  if (!g)
    return "There is no gateway " + r.gateway + " in the simulated factory.";
  if (r.node.empty()) {
    switch (r.scenario) {
    case Scenario::GatewaySilent:
      g->forced_silent_until = until;
      return {};
    case Scenario::Relay: {
      std::string via = r.via;
      // Takes the next gateway in the list, the last one wrapping to the first. With a single
      // gateway that is the gateway itself, which the check below refuses.
      if (via.empty())
        for (std::size_t i = 0; i < gateways_.size(); ++i)
          if (gateways_[i].get() == g)
            via = gateways_[(i + 1) % gateways_.size()]->spec->id;
      if (via == g->spec->id || !find_gateway(via))
        return "A relay needs another gateway of the factory to carry the "
               "readings.";
      g->relay_via = via;
      // A relayed gateway is silent itself; guests are listed only while it is.
      g->forced_silent_until = until;
      return {};
    }
    case Scenario::Auto:
      // Ends the forced silence, the outage and the relay together. Held rows and events go out
      // with the gateway's next ingest.
      g->forced_silent_until = 0;
      g->outage_until = 0;
      g->relay_via.clear();
      // This silence covers the whole factory, so ending it here brings the other gateways back
      // too.
      if (factory_silent_until_ > now_)
        factory_silent_until_ = 0;
      return {};
    case Scenario::NewPanel:
      add_waiting_panel(*g, {});
      return {};
    default:
      return "This scenario needs a machine (node id).";
    }
  }
  if (r.scenario == Scenario::NewPanel) {
    add_waiting_panel(*g, r.node);
    return {};
  }
  if (is_gateway_scenario(r.scenario))
    return "This scenario applies to a whole gateway; leave out the node id.";
  for (std::size_t i = 0; i < g->machines.size(); ++i) {
    if (g->machines[i].identity().node != r.node)
      continue;
    if (r.scenario == Scenario::SignIn || r.scenario == Scenario::SignOut) {
      if (r.scenario == Scenario::SignIn &&
          (r.worker_id < 1 || r.worker_id > kDemoWorkerId))
        return "A sign-in needs a worker id from 1 to 999.";
      // Panel::planned is left alone, so this operator stays until the plan next changes.
      g->machines[i].set_operator(r.scenario == Scenario::SignIn ? r.worker_id
                                                                 : 0);
      sync_sign_in(*g, i, now_, shift_at(now_));
      return {};
    }
    if (r.scenario == Scenario::RecorderGap) {
      history::EventRecord rec;
      rec.gateway = g->spec->id;
      rec.node = r.node;
      rec.kind = history::EventRecord::Kind::RecorderGap;
      // The gap ends now and reaches back by the duration, or 30 minutes without one. The machine
      // itself is not touched.
      const std::int64_t span =
          r.duration_ms > 0 ? r.duration_ms : 30 * kMinuteMs;
      rec.ts = rec.start_ms = now_ - span;
      rec.end_ms = now_;
      rec.key = "gap";
      rec.seq = ++g->panels[i].seq;
      // The open sign-in's figures have to know of the gap as well as the event history.
      if (g->panels[i].figures)
        g->panels[i].figures->mark_recorder_gap();
      sink_.append_event(rec);
      return {};
    }
    std::vector<MachineEvent> events;
    if (r.scenario == Scenario::ReplacePanel) {
      // The old panel falls silent for good and a new one waits in its place, so the request's
      // duration plays no part.
      g->machines[i].force(Scenario::PanelSilent, MachineModel::kForever,
                           r.fault_bit, events);
      // The events are handled before the new panel is added, since adding may move the vectors.
      for (const MachineEvent &e : events)
        handle_event(*g, i, e);
      add_waiting_panel(*g, {});
      return {};
    }
    if (!g->machines[i].force(r.scenario, until, r.fault_bit, events))
      return r.scenario == Scenario::DspcWiring
                 ? "The wiring pattern shows only on DSP-C displays."
                 : "This scenario cannot be applied to that machine.";
    for (const MachineEvent &e : events)
      handle_event(*g, i, e);
    // If the forced scenario changed the operator, the sign-in follows at once instead of at the
    // next change of plan.
    sync_sign_in(*g, i, now_, shift_at(now_));
    return {};
  }
  return "There is no machine " + r.node + " on gateway " + r.gateway + ".";
}

} // namespace lc::sim
