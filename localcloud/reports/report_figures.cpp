/*
 * Turns a report type's name into a finished document. One table ties each type to its title and
 * builder, and is_report_type, report_title and build_report all look types up there. The helpers
 * further down give the builders their header, labels, cells and tables; they keep an absent
 * figure as a missing cell, not a zero. The tables are constant, so the only state is what each
 * WorkerNames object loads when it is made.
 */
#include "reports/report_figures.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/civil_time.hpp"
#include "docstore/values.hpp"
#include "reports/report_builders.hpp"
#include "store/store.hpp"

namespace lc::reports {
namespace {

using Builder = ReportDocument (*)(const ReportScope &, const ReportSources &);

struct ReportType {
  const char *type;
  const char *title;
  Builder build;
};

// The array's size must match its rows: a larger size would leave null type pointers at the end,
// and find_type would compare a string with null.
const std::array<ReportType, 11> kTypes = {{
    {"live", "Live Report", build_live},
    {"rolls_production", "Rolls Production", build_rolls_production},
    {"overall", "Overall Report", build_overall},
    {"shift_comparison", "Shift Comparison", build_shift_comparison},
    {"production_efficiency", "Production Efficiency",
     build_production_efficiency},
    {"stop_time_analysis", "Stop Time Analysis", build_stop_time_analysis},
    {"rpm_changes", "RPM Changes", build_rpm_changes},
    {"set_counter_changes", "Set Counter Changes", build_set_counter_changes},
    {"machine_analysis", "Machine Analysis", build_machine_analysis},
    {"worker_timings", "Worker Timings", build_worker_timings},
    {"order_summary", "Order Summary", build_order_summary},
}};

const ReportType *find_type(const std::string &type) {
  for (const ReportType &t : kTypes)
    if (type == t.type)
      return &t;
  return nullptr;
}

const std::array<std::pair<const char *, const char *>, 14> kReasonLabels = {{
    {"top_iro", "Top IRO"},
    {"middle_iro", "Middle IRO"},
    {"btm_iro", "Bottom IRO"},
    {"needle", "Needle Detector"},
    {"break", "Break"},
    {"inverter", "Inverter Fault"},
    {"gate", "Gate Open"},
    {"oil", "Oil Finish"},
    {"fuse", "Fuse Blown"},
    {"roll_complete", "Roll Completion"},
    {"no_reason", "No Reason"},
    {"no_worker", "No Worker"},
    {"offline", "Offline"},
    {"device_restart", "Panel Restart"},
}};

constexpr int kDemoWorker = 999;

} // namespace

bool is_report_type(const std::string &type) {
  return find_type(type) != nullptr;
}

std::string report_title(const std::string &type) {
  const ReportType *t = find_type(type);
  return t ? t->title : type;
}

// Adds up the windows and multiplies by the number of machines: two 8-hour windows over 10
// machines give 160. A window that ends before it starts counts as zero, so it cannot lower the
// sum.
double machine_hours(const ReportScope &scope) {
  std::int64_t ms = 0;
  for (const ReportWindow &w : scope.windows)
    ms += std::max<std::int64_t>(0, w.end_ms - w.start_ms);
  return static_cast<double>(ms) / kHourMs *
         static_cast<double>(scope.machines.size());
}

ReportDocument build_report(const ReportScope &scope,
                            const ReportSources &sources) {
  const ReportType *t = find_type(scope.report_type);
  // report_title can hand back an unknown type as its own title, but without a builder there is no
  // document to return, so this throws.
  if (!t)
    throw std::invalid_argument("There is no report called " +
                                scope.report_type + ".");
  return t->build(scope, sources);
}

ReportDocument document_header(const ReportScope &scope) {
  ReportDocument doc;
  doc.title = report_title(scope.report_type);
  doc.factory_name = scope.factory_name;
  doc.scope_line = scope.scope_line;
  doc.generated_local_ms = scope.zone.local_ms(scope.now_ms);
  doc.zone_label = scope.zone.name();
  return doc;
}

std::string machine_label(const ReportMachine &m) {
  return m.name.empty() ? m.node : m.name;
}

// Keys are matched exactly; a reason without a row in kReasonLabels is shown as it came.
std::string stop_reason_label(const std::string &reason) {
  for (const auto &[key, label] : kReasonLabels)
    if (reason == key)
      return label;
  return reason;
}

Cell local_time(const ReportScope &scope, std::int64_t utc_ms) {
  return Cell::time(scope.zone.local_ms(utc_ms));
}

Cell percent_or_missing(const std::optional<double> &pct, int decimals) {
  return pct ? Cell::percent(*pct, decimals) : Cell::missing();
}

Cell number_or_missing(const std::optional<double> &v, int decimals) {
  return v ? Cell::number(*v, decimals) : Cell::missing();
}

// The fraction is kept: 1500 ms becomes 1.5 seconds.
Cell duration_ms(std::int64_t ms) {
  return Cell::duration_s(static_cast<double>(ms) / 1000.0);
}

Table make_table(std::string title, std::vector<std::string> columns,
                 std::string empty_text, bool detail, std::string sheet_name) {
  Table t;
  t.title = std::move(title);
  t.sheet_name = std::move(sheet_name);
  t.columns = std::move(columns);
  t.empty_text = std::move(empty_text);
  t.detail = detail;
  return t;
}

Section make_section(std::string heading) {
  Section s;
  s.heading = std::move(heading);
  return s;
}

Section make_section(std::string heading, Table table) {
  Section s = make_section(std::move(heading));
  s.tables.push_back(std::move(table));
  return s;
}

WorkerNames::WorkerNames(const ReportScope &scope,
                         const ReportSources &sources) {
  // Later sources replace earlier ones: this name first, then the factory file, then the roster. A
  // worker named in both the file and the roster is shown under the roster's name.
  names_[kDemoWorker] = "Demo Worker";
  // An entry without an integer id is skipped. An entry without a name is stored as empty, which
  // operator() treats as no name.
  for (const auto &w :
       sources.factory.value("workers", nlohmann::json::array()))
    if (w.is_object() && w.value("id", nlohmann::json()).is_number_integer())
      names_[w["id"].get<int>()] = w.value("name", "");
  for (const store::Document &d : sources.store.list_collection(
           "factory_configs/" + scope.factory_id + "/operators")) {
    const nlohmann::json w = docstore::plain_from_fields(d.fields());
    const nlohmann::json id = w.value("worker_id", nlohmann::json());
    // An empty roster name is passed over below, so it does not wipe out a name from the factory
    // file.
    const std::string name = w.value("name", "");
    if (id.is_number() && !name.empty())
      names_[id.get<int>()] = name;
  }
}

// Falls back to the number when the id is unknown or its name is empty: 12 gives "Worker 12".
std::string WorkerNames::operator()(int worker_id) const {
  const auto it = names_.find(worker_id);
  if (it != names_.end() && !it->second.empty())
    return it->second;
  return "Worker " + std::to_string(worker_id);
}

} // namespace lc::reports
