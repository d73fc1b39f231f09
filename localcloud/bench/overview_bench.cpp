// Reports what the month-against-month summary costs for 20 gateways x 40
// machines: the first build of two months from the daily totals in the history
// file, and a kept summary handed out again. It only reports.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/civil_time.hpp"
#include "functions/month_summary.hpp"
#include "history/history_db.hpp"

using namespace lc;

namespace {

constexpr int kGateways = 20;
constexpr int kMachines = 40;
constexpr std::int64_t kNow = 1797292800000; // 2026-12-15T00:00:00Z

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
      .count();
}

} // namespace

int main() {
  const auto file =
      std::filesystem::temp_directory_path() / "lc_overview_bench.sqlite";
  // A file left by an interrupted run would otherwise add its rows to this one's.
  std::filesystem::remove(file);
  const auto zone = *TimeZone::load("Asia/Kolkata");
  const auto prior = functions::month_before(zone, kNow, 2);
  const auto last = functions::month_before(zone, kNow, 1);
  std::vector<functions::SummaryMachine> machines;
  {
    history::HistoryDb db(file.string());
    // One transaction holds all the rows, which spares SQLite a commit for each of the tens of
    // thousands of inserts.
    db.begin();
    for (int g = 0; g < kGateways; ++g)
      for (int m = 0; m < kMachines; ++m) {
        functions::SummaryMachine sm{"G" + std::to_string(g),
                                     "N" + std::to_string(m), ""};
        // Runs through both months in one go. Fixed steps of a day stay on local midnight because
        // this zone has no daylight saving time.
        for (std::int64_t day = prior.start_ms; day < last.end_ms;
             day += kDayMs)
          db.add_machine_day(
              {sm.gateway,
               sm.node,
               day,
               1300 + m,
               1000 + (g * 7 + m * 3) % 200,
               2 + m % 3,
               {{1 + m % 30, 480, 380}, {31 + m % 30, 480, 390}}});
        // Moved only after the day loop, which still reads the gateway and node names.
        machines.push_back(std::move(sm));
      }
    db.commit();
  }
  // The filling connection is closed by now, and opening this one comes before the clock starts,
  // so the first figure covers reading and summing only.
  history::HistoryDb db(file.string());
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<nlohmann::json> months;
  // The order matters: months[0] is handed out below as the last month and months[1] as the prior
  // one.
  for (const auto &month : {last, prior}) {
    // Filled in the order of machines, so that days[i] belongs to machines[i].
    std::vector<std::vector<history::MachineDay>> days;
    for (const auto &m : machines)
      days.push_back(
          db.machine_days(m.gateway, m.node, month.start_ms, month.end_ms));
    months.push_back(
        functions::month_summary(month, false, machines, days, {}));
  }
  const double first = seconds_since(t0);
  constexpr int kRepeats = 100;
  const auto t1 = std::chrono::steady_clock::now();
  // Summing the lengths uses each result, and dividing by kRepeats at the end gives the bytes of
  // one answer.
  std::size_t size = 0;
  for (int i = 0; i < kRepeats; ++i) {
    // Copies both summaries into a new object, so the later figure is the copy plus the
    // serialising.
    const nlohmann::json answer = {{"lastMonth", months[0]},
                                   {"priorMonth", months[1]}};
    size += answer.dump().size();
  }
  const double later = seconds_since(t1) / kRepeats;
  std::printf("performance overview, %d x %d machines: first build %.0f ms, "
              "a kept one %.2f ms (%zu bytes)\n",
              kGateways, kMachines, first * 1000, later * 1000,
              size / kRepeats);
  std::filesystem::remove(file);
  // SQLite may leave these side files in write-ahead mode; remove() just returns false when one
  // does not exist.
  std::filesystem::remove(file.string() + "-wal");
  std::filesystem::remove(file.string() + "-shm");
}
