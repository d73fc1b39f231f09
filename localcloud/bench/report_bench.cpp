// Reports what the big reports cost on the generated 20 x 40 factory with five
// weeks back-filled: "overall" and "stop_time_analysis" over 30 days for every
// machine, and one shift of each, from the figures to the PDF and the XLSX.
// It only reports; nothing here fails a build. The back-filled history is kept
// in the temporary folder and reused by the next run ("--fresh" rebuilds it);
// report types named on the command line run alone; "--pdf-out DIR" keeps each
// PDF there, named by type and span, for the front end's preview benchmark.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/civil_time.hpp"
#include "common/clock.hpp"
#include "history/history_db.hpp"
#include "history/history_only_sink.hpp"
#include "livedb/tree.hpp"
#include "reports/report_figures.hpp"
#include "reports/report_writers.hpp"
#include "sim/simulator.hpp"
#include "store/store.hpp"

using namespace lc;
using namespace lc::factory;
using namespace lc::history;
using namespace lc::sim;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kNow = 1797292800000; // 2026-12-15T00:00:00Z
constexpr std::int64_t kWeeks5 = 35 * kDayMs;
constexpr const char *kFilledMeta = "report_bench_filled_to";

// Peak resident memory since the last reset, in MiB.
double peak_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
      .count();
}

void run(const std::string &type, const char *span, std::int64_t start,
         std::int64_t end, const FactorySpec &spec,
         const lc::reports::ReportSources &sources, const fs::path &pdf_out) {
  lc::reports::ReportScope scope;
  scope.report_type = type;
  scope.factory_id = spec.id;
  scope.factory_name = spec.name;
  scope.zone = *TimeZone::load(spec.timezone);
  scope.now_ms = kNow;
  scope.windows = {{start, end, "", -1, ""}};
  scope.scope_line = span;
  for (const GatewaySpec &g : spec.gateways)
    for (const MachineIdentity &m : g.machines)
      scope.machines.push_back({g.id, m.node, "", m.name, {}, {}});
  reset_peak();
  const auto t0 = std::chrono::steady_clock::now();
  const lc::reports::ReportDocument doc =
      lc::reports::build_report(scope, sources);
  const double figures = seconds_since(t0);
  const double figures_peak = peak_mib();
  std::size_t rows = 0;
  for (const auto &s : doc.sections)
    for (const auto &t : s.tables)
      rows += t.rows.size();
  const auto t1 = std::chrono::steady_clock::now();
  const std::string pdf = lc::reports::write_pdf(doc, true);
  const double pdf_s = seconds_since(t1);
  if (!pdf_out.empty()) {
    std::string name = type + "-" + span + ".pdf";
    for (char &c : name)
      if (c == ' ')
        c = '-';
    std::ofstream(pdf_out / name, std::ios::binary) << pdf;
  }
  const auto t2 = std::chrono::steady_clock::now();
  const std::string xlsx = lc::reports::write_xlsx(doc);
  const double xlsx_s = seconds_since(t2);
  std::printf("%s, %s, %zu machines: figures %.2f s (%zu rows), PDF %.2f s "
              "(%.1f MiB), XLSX %.2f s (%.1f MiB), total %.2f s, peak RSS "
              "%.0f MiB (%.0f MiB after the figures)\n",
              type.c_str(), span, scope.machines.size(), figures, rows, pdf_s,
              static_cast<double>(pdf.size()) / (1024 * 1024), xlsx_s,
              static_cast<double>(xlsx.size()) / (1024 * 1024),
              figures + pdf_s + xlsx_s, peak_mib(), figures_peak);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
  bool fresh = false;
  fs::path pdf_out;
  std::vector<std::string> types;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--fresh")
      fresh = true;
    else if (std::string(argv[i]) == "--pdf-out" && i + 1 < argc)
      pdf_out = argv[++i];
    else
      types.push_back(argv[i]);
  }
  if (types.empty())
    types = {"overall", "stop_time_analysis"};
  const FactorySpec spec = generated_factory(20, 40);
  const fs::path dir = fs::temp_directory_path() / "lc_report_bench";
  if (fresh)
    fs::remove_all(dir);
  fs::create_directories(dir);
  HistoryDb history((dir / "history.sqlite").string());
  if (history.meta(kFilledMeta) != std::to_string(kNow)) {
    const auto t0 = std::chrono::steady_clock::now();
    HistoryOnlySink sink(history);
    Simulator sim(spec, sink);
    sim.start(kNow - kWeeks5);
    sim.backfill(kNow);
    history.set_meta(kFilledMeta, std::to_string(kNow));
    std::printf("back-fill, 5 weeks of 800 machines: %.1f s\n",
                seconds_since(t0));
  }
  lc::Clock clock;
  lc::store::Store store(dir / "documents.sqlite", clock);
  lc::livedb::Tree live(store, clock);
  const nlohmann::json factory = generated_factory_file(20, 40);
  const lc::reports::ReportSources sources{history, store, live, factory};
  for (const std::string &type : types) {
    run(type, "one shift", kNow - 8 * kHourMs, kNow, spec, sources, pdf_out);
    run(type, "30 days", kNow - 30 * kDayMs, kNow, spec, sources, pdf_out);
  }
  return 0;
}
