#pragma once
// A report request once the functions have checked it: the machines resolved
// (each once), the window(s) and the factory it belongs to.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/time_zone.hpp"

namespace lc::history {
class HistoryDb;
}
namespace lc::store {
class Store;
}
namespace lc::livedb {
class Tree;
}

namespace lc::reports {

struct ReportMachine {
  std::string gateway;
  std::string node;
  std::string machine_id; // the registry machine; empty when none
  std::string name;       // the name people know it by
  std::optional<double> desired_rpm;
  std::optional<double> peak_rpm; // machine_peak_rpm
};

struct ReportWindow {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::string date;     // "YYYY-MM-DD", the factory day it belongs to
  int shift_index = -1; // -1 for a window that is not a shift
  std::string label;    // "Shift A", "Shift B" or empty
};

struct ReportScope {
  std::string report_type;
  std::string factory_id;
  std::string factory_name;
  TimeZone zone = TimeZone::utc();
  std::int64_t now_ms = 0;
  // One window; two (A then B) for "shift_comparison"; [now, now] for "live".
  std::vector<ReportWindow> windows;
  std::vector<ReportMachine> machines;
  std::string scope_line;
  nlohmann::json filters = nlohmann::json::object();
};

struct ReportSources {
  const history::HistoryDb &history;
  store::Store &store;
  livedb::Tree &live;
  const nlohmann::json &factory; // the factory the simulator runs
};

// Thrown when the window holds no minute for any of the machines (422
// "NO_DATA").
struct NoReportData : std::runtime_error {
  using std::runtime_error::runtime_error;
};

} // namespace lc::reports
