#pragma once
// The packed forms of the history tables: the minutes of one panel and UTC
// hour, and the events of one panel, kind and UTC day, each in one blob. A
// value is written only when it differs from the one before (counters as
// differences), so a running minute takes about three bytes and an idle one a
// single byte. Every field comes back exactly as it went in.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lc::history::blocks {

// One minute of one panel; rows are whole minutes (ts on the minute).
struct Minute {
  std::int64_t ts = 0;
  bool has_rpm = false;
  std::int64_t rpm10 = 0;
  int quality = 0; // index into the rpm_quality texts
  bool eligible = true;
  bool running = false;
  std::int64_t state = 0;
  std::int64_t faults = 0;
  std::int64_t preset1 = 0;
  std::int64_t operator_id = 0;
  std::int64_t result1 = 0;
  std::int64_t total = 0;
};

// One event of one panel and kind.
struct Event {
  std::int64_t ts = 0;
  std::int64_t seq = 0;
  std::string key;
  bool onset = true;
  bool blip = false;
  bool recorder = false;
  std::int64_t session = 0;
  std::int64_t worker_id = 0;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::int64_t counter_before = 0;
  std::int64_t set_value = 0;
  double pct = 0;
};

// Rows in time order, all within the hour that starts at `hour_ms`.
std::vector<unsigned char> pack_minutes(const std::vector<Minute> &rows,
                                        std::int64_t hour_ms);
// Appends the rows of a packed hour; throws std::runtime_error with a sentence
// when damaged.
void unpack_minutes(std::span<const unsigned char> bytes, std::int64_t hour_ms,
                    std::vector<Minute> &out);

// Events in (ts, seq) order, all within the day that starts at `day_ms`.
std::vector<unsigned char> pack_events(const std::vector<Event> &events,
                                       std::int64_t day_ms);
void unpack_events(std::span<const unsigned char> bytes, std::int64_t day_ms,
                   std::vector<Event> &out);

} // namespace lc::history::blocks
