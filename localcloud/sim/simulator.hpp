#pragma once
// The simulated factory: every machine of every gateway, the ingest cycle that
// publishes the realtime feed, the live board and the gateway record for one
// revision, the minute history, the panel events and the hourly rollups.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/factory_spec.hpp"
#include "sim/machine.hpp"
#include "sim/scenario.hpp"
#include "sim/shift_calendar.hpp"
#include "sim/sink.hpp"
#include "sim/time_zone.hpp"

namespace lc::sim {

struct SimOptions {
  std::uint64_t seed = 20261215;
  std::int64_t ingestPeriodMs = 5000;
  bool randomOutages = true; // gateways now and then fall silent on their own
};

struct ScenarioRequest {
  std::string gateway;
  std::string node; // empty for gateway and factory scenarios
  Scenario scenario = Scenario::Auto;
  std::int64_t durationMs = 0; // 0 holds the state until "auto"
  int faultBit = 5;
  std::string via; // relay: the carrying gateway (default: the next one)
};

class Simulator {
public:
  Simulator(FactorySpec spec, SimSink &sink, SimOptions options = {});
  ~Simulator();

  // Places every machine at `originMs`; writes dated at or before
  // `quietThroughMs` are left out (they were written by an earlier run over the
  // same course).
  void start(std::int64_t originMs, std::int64_t quietThroughMs = 0);
  // Fast run up to `toMs` in minute steps: history, events and rollups, no live
  // documents.
  void backfill(std::int64_t toMs);
  // Live run up to `toMs` in second steps, with an ingest cycle per gateway
  // every 5 s.
  void advanceTo(std::int64_t toMs);
  std::int64_t now() const { return now_; }

  // Answers the empty text when applied, else a sentence saying why not.
  std::string applyScenario(const ScenarioRequest &request);
  void setShiftTimetable(const ShiftTimetable &t) { shifts_ = t; }

  const FactorySpec &spec() const { return spec_; }
  const MachineModel *machine(const std::string &gateway,
                              const std::string &node) const;
  std::int64_t revision(const std::string &gateway) const;
  bool gatewaySilent(const std::string &gateway) const;

private:
  struct Gateway;
  struct Panel;

  void stepMachines(Gateway &g, std::int64_t toMs);
  void handleEvent(Gateway &g, std::size_t index, const MachineEvent &e);
  void emitEvent(Gateway &g, EventRecord rec, bool hold);
  void readRolls(Gateway &g, Panel &p, std::int64_t minuteMs, bool hold);
  void sampleMinute(Gateway &g, std::int64_t minuteMs);
  void closeHour(Gateway &g);
  void ingest(Gateway &g, std::int64_t t);
  bool isSilent(const Gateway &g, std::int64_t t) const;
  void updateOutage(Gateway &g, std::int64_t t);
  void flushPending(Gateway &g, std::int64_t t);
  std::int64_t localHourEnd(std::int64_t t) const;
  Gateway *findGateway(const std::string &id);
  const Gateway *findGateway(const std::string &id) const;

  FactorySpec spec_;
  SimSink &sink_;
  SimOptions options_;
  TimeZone zone_;
  ShiftTimetable shifts_;
  std::vector<std::unique_ptr<Gateway>> gateways_;
  std::int64_t now_ = 0;
  std::int64_t originMs_ = 0;
  std::int64_t quietThrough_ = 0;
  std::int64_t factorySilentUntil_ = 0;
  bool live_ = false;
};

} // namespace lc::sim
