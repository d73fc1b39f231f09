#pragma once
// The simulated factory: every machine of every gateway, the ingest cycle that
// publishes the realtime feed, the live board and the gateway record for one
// revision, the minute history, the panel events and the hourly rollups.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/time_zone.hpp"
#include "factory/factory_spec.hpp"
#include "factory/shift_calendar.hpp"
#include "history/sink.hpp"
#include "sim/machine.hpp"
#include "sim/scenario.hpp"
#include "sim/sensor_incident_watch.hpp"
#include "sim/sign_in_plan.hpp"

namespace lc::sim {

struct SimOptions {
  std::uint64_t seed = 20261215;
  std::int64_t ingest_period_ms = 5000;
  bool random_outages = true; // gateways now and then fall silent on their own
};

struct ScenarioRequest {
  std::string gateway;
  std::string node; // empty for gateway and factory scenarios
  Scenario scenario = Scenario::Auto;
  std::int64_t duration_ms = 0; // 0 holds the state until "auto"
  int fault_bit = 5;
  std::string via;   // relay: the carrying gateway (default: the next one)
  int worker_id = 0; // sign_in: who signs in
};

class Simulator {
public:
  Simulator(factory::FactorySpec spec, history::SimSink &sink,
            SimOptions options = {});
  ~Simulator();

  // Places every machine at `origin_ms`; writes dated at or before
  // `quiet_through_ms` are left out (they were written by an earlier run over
  // the same course).
  void start(std::int64_t origin_ms, std::int64_t quiet_through_ms = 0);
  // Fast run up to `to_ms` in minute steps: history, events and rollups, no
  // live documents.
  void backfill(std::int64_t to_ms);
  // Live run up to `to_ms` in second steps, with an ingest cycle per gateway
  // every 5 s.
  void advance_to(std::int64_t to_ms);
  std::int64_t now() const { return now_; }

  // Answers the empty text when applied, else a sentence saying why not.
  std::string apply_scenario(const ScenarioRequest &request);
  void set_shift_timetable(const factory::ShiftTimetable &t);

  const factory::FactorySpec &spec() const { return spec_; }
  const MachineModel *machine(const std::string &gateway,
                              const std::string &node) const;
  std::int64_t revision(const std::string &gateway) const;
  bool gateway_silent(const std::string &gateway) const;

private:
  struct Gateway;
  struct Panel;

  void step_machines(Gateway &g, std::int64_t to_ms);
  void handle_event(Gateway &g, std::size_t index, const MachineEvent &e);
  // Keeps a recorder panel's open faults and its sign-in's figures.
  void note_fault_edge(Panel &p, const history::EventRecord &rec);
  void emit_event(Gateway &g, history::EventRecord rec, bool hold);
  void read_rolls(Gateway &g, Panel &p, std::int64_t minute_ms, bool hold);
  void sample_minute(Gateway &g, std::int64_t minute_ms);
  void close_hour(Gateway &g);
  // Adds a minute to its machine's day, storing the day before when the minute
  // begins a new one.
  void count_minute(Panel &p, const history::MinuteRow &row);
  void store_day(Panel &p);
  void ingest(Gateway &g, std::int64_t t);
  bool is_silent(const Gateway &g, std::int64_t t) const;
  void update_outage(Gateway &g, std::int64_t t);
  void flush_pending(Gateway &g, std::int64_t t);
  // Puts a panel in the registry's queue of panels waiting to be set up; it
  // reports live on its gateway like any other panel.
  void add_waiting_panel(Gateway &g, std::string node);
  void add_machine(Gateway &g, const factory::MachineIdentity &id,
                   std::int64_t at_ms);
  // While live, a gateway without a waiting panel finds one now and then.
  void discover_now_and_then(Gateway &g, std::int64_t t);
  std::int64_t local_hour_end(std::int64_t t) const;
  std::optional<PlannedShift> shift_at(std::int64_t t) const;
  // Writes the machine's sign-in documents so they follow its operator.
  void sync_sign_in(Gateway &g, std::size_t index, std::int64_t t,
                    const std::optional<PlannedShift> &shift);
  void write_sign_in(const factory::MachineIdentity &id, const SignIn &in,
                     const std::string &status,
                     std::optional<std::int64_t> end_ms,
                     const nlohmann::json &service_metrics = nullptr);
  Gateway *find_gateway(const std::string &id);
  const Gateway *find_gateway(const std::string &id) const;

  factory::FactorySpec spec_;
  history::SimSink &sink_;
  SimOptions options_;
  TimeZone zone_;
  factory::ShiftTimetable shifts_;
  ShiftRoster roster_;
  std::vector<std::unique_ptr<Gateway>> gateways_;
  std::map<int, std::string> worker_names_;
  std::int64_t now_ = 0;
  std::int64_t origin_ms_ = 0;
  std::int64_t quiet_through_ = 0;
  std::int64_t factory_silent_until_ = 0;
  bool live_ = false;
  SensorIncidentWatch incidents_{spec_.id};
  int new_panels_ = 0;
};

} // namespace lc::sim
