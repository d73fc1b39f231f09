#pragma once
// The stop breakdown of one machine window, built from its panel's event log
// and minute rows: stop ranges by reason, rolls, offline periods, the panel's
// own offline report, worker-absence episodes and the evidence block.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "history/sink.hpp"

namespace lc::functions {

struct BreakdownInput {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::int64_t now_ms = 0;
  bool recorder = false;
  std::string machine_id; // registry machine, else the node id
  // Events from a day before the window to its end, ascending by time.
  std::vector<history::EventRecord> faults, states, rolls;
  std::vector<history::MinuteRow> rows; // the window's minutes
};

nlohmann::json stop_breakdown(const BreakdownInput &in);

} // namespace lc::functions
