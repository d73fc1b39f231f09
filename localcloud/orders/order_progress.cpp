#include "orders/order_progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "orders/order_figures.hpp"

namespace lc::orders {
namespace {
using nlohmann::json;

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kEtaHorizonMs = 30LL * 24 * 60 * kMinuteMs;

double one_decimal(double v) { return std::round(v * 10) / 10; }

Calibration calibration_of(const json &holder, bool own) {
  if (!holder.is_object())
    return {};
  const json g = holder.value("sample_g", json());
  const json r = holder.value("sample_rev", json());
  if (!g.is_number() || !r.is_number())
    return {};
  return {g.get<std::int64_t>(), r.get<std::int64_t>(), own};
}

// Grams a minute over the order's last counted minutes: the minutes of all
// its counting machines, merged; none until there is an hour of them.
struct Pace {
  bool observed = false;
  double rev_per_min = 0;
  double grams_per_min = 0;
};

Pace pace_of(const std::vector<SegmentFigures> &segments) {
  std::map<std::int64_t, PaceMinute> minutes;
  for (const auto &s : segments) {
    if (s.phase != "active")
      continue;
    for (const auto &m : s.pace) {
      auto &slot = minutes[m.ts];
      slot.rev += m.rev;
      slot.grams += m.grams;
    }
  }
  Pace p;
  if (minutes.size() < kPaceMinutes)
    return p;
  auto it = minutes.end();
  for (std::size_t i = 0; i < kPaceMinutes; ++i) {
    --it;
    p.rev_per_min += static_cast<double>(it->second.rev);
    p.grams_per_min += it->second.grams;
  }
  p.observed = true;
  p.rev_per_min /= kPaceMinutes;
  p.grams_per_min /= kPaceMinutes;
  return p;
}

std::optional<std::int64_t> finish_at(std::int64_t as_of, double remaining_g,
                                      double grams_per_min) {
  if (!(remaining_g > 0) || !(grams_per_min > 0))
    return std::nullopt;
  return as_of + static_cast<std::int64_t>(
                     std::ceil(remaining_g / grams_per_min * kMinuteMs));
}

json optional_ms(const std::optional<std::int64_t> &v) {
  return v ? json(*v) : json();
}

// The order's entry for a machine (null when it has none), found without
// copying the order's machines.
const json *machine_entry(const json &order, const std::string &node) {
  const auto machines = order.find("machines");
  if (machines == order.end() || !machines->is_object())
    return nullptr;
  const auto m = machines->find(node);
  return m == machines->end() ? nullptr : &*m;
}

} // namespace

std::string encode_pace(const std::vector<PaceMinute> &minutes) {
  std::string out;
  char part[80];
  for (const PaceMinute &m : minutes) {
    std::snprintf(part, sizeof part, "%lld %lld %.3f;",
                  static_cast<long long>(m.ts), static_cast<long long>(m.rev),
                  m.grams);
    out += part;
  }
  return out;
}

std::vector<PaceMinute> decode_pace(const std::string &text) {
  std::vector<PaceMinute> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(';', at), text.size());
    long long ts = 0, rev = 0;
    double grams = 0;
    if (std::sscanf(text.substr(at, end - at).c_str(), "%lld %lld %lf", &ts,
                    &rev, &grams) == 3)
      out.push_back({ts, rev, grams});
    at = end + 1;
  }
  return out;
}

Calibration machine_calibration(const json &order, const std::string &node) {
  if (const json *m = machine_entry(order, node); m && m->is_object())
    if (const auto c = m->find("calibration"); c != m->end()) {
      const Calibration own = calibration_of(*c, true);
      if (own.valid())
        return own;
    }
  return calibration_of(order, false);
}

json progress_document(
    const json &order, const std::vector<SegmentFigures> &segments,
    const json &previous, std::int64_t as_of_ms,
    const std::function<std::int64_t(std::int64_t)> &day_of) {
  const std::int64_t target = order.value("target_g", 0LL);
  const std::int64_t sample_g = order.value("sample_g", 0LL);
  double produced = 0;
  std::int64_t complete = 0, incomplete = 0, last_rev = 0;
  struct Machine {
    const SegmentFigures *newest = nullptr;
    double produced_g = 0;
    std::int64_t rolls_complete = 0;
  };
  std::map<std::string, Machine> machines;
  for (const auto &s : segments) {
    produced += s.produced_g;
    complete += s.rolls_complete;
    incomplete += s.rolls_incomplete;
    last_rev = std::max(last_rev, s.last_rev_ms);
    Machine &m = machines[s.slave_uid];
    m.produced_g += s.produced_g;
    m.rolls_complete += s.rolls_complete;
    if (!m.newest || s.phase != "closed" ||
        (m.newest->phase == "closed" && s.opened_ms > m.newest->opened_ms))
      m.newest = &s;
  }
  produced = std::round(produced);
  const double remaining =
      std::max<double>(static_cast<double>(target) - produced, 0);
  const std::int64_t needed = rolls_needed(target, sample_g);

  json reached = previous.is_object()
                     ? previous.value("target_reached_ms", json())
                     : json();
  if (reached.is_null() && target > 0 &&
      produced >= static_cast<double>(target))
    reached = last_rev > 0 ? last_rev : as_of_ms;

  const Pace pace = pace_of(segments);
  auto at_pace = finish_at(as_of_ms, remaining, pace.grams_per_min);
  if (at_pace && *at_pace - as_of_ms > kEtaHorizonMs)
    at_pace.reset();
  // The planned estimate needs a planned speed on every counting machine.
  double planned_gpm = 0;
  bool all_planned = false;
  for (const auto &[node, m] : machines) {
    if (m.newest->phase != "active")
      continue;
    const json *entry = machine_entry(order, node);
    double rpm = 0;
    if (entry && entry->is_object())
      if (const auto p = entry->find("planned_rpm");
          p != entry->end() && p->is_number())
        rpm = p->get<double>();
    if (!(rpm > 0)) {
      all_planned = false;
      planned_gpm = 0;
      break;
    }
    all_planned = true;
    const Calibration c = machine_calibration(order, node);
    planned_gpm += c.valid() ? rpm * static_cast<double>(c.sample_g) /
                                   static_cast<double>(c.sample_rev)
                             : 0;
  }
  const auto at_planned =
      all_planned ? finish_at(as_of_ms, remaining, planned_gpm) : std::nullopt;

  json per_machine = json::object();
  for (const auto &[node, m] : machines) {
    json entry = {{"phase", m.newest->phase},
                  {"counter_source", m.newest->roll_counter ? "roll" : "total"},
                  {"produced_g", std::round(m.produced_g)},
                  {"share_pct", produced > 0
                                    ? one_decimal(m.produced_g / produced * 100)
                                    : 0.0},
                  {"rolls_complete", m.rolls_complete}};
    const Calibration c = machine_calibration(order, node);
    if (c.own)
      entry["calibration"] = {{"sample_g", c.sample_g},
                              {"sample_rev", c.sample_rev}};
    per_machine[node] = entry;
  }

  const auto pct = order_percent(static_cast<double>(target), produced);
  return {
      {"as_of_ms", as_of_ms},
      {"produced_g", produced},
      {"target_g", target},
      {"pct", pct ? json(*pct) : json()},
      {"remaining_g", remaining},
      {"extra_g", std::max<double>(produced - static_cast<double>(target), 0)},
      {"rolls_complete", complete},
      {"rolls_incomplete", incomplete},
      {"rolls_needed", needed},
      {"rolls_remaining", std::max<std::int64_t>(needed - complete, 0)},
      {"target_reached_ms", reached},
      {"last_rev_ms", last_rev > 0 ? json(last_rev) : json()},
      {"pace",
       {{"basis", pace.observed ? json("observed") : json()},
        {"rev_per_min",
         pace.observed ? json(one_decimal(pace.rev_per_min)) : json()}}},
      {"eta",
       {{"at_pace_ms", optional_ms(at_pace)},
        {"at_planned_ms", optional_ms(at_planned)}}},
      {"due",
       due_figures(order.value("due_date", json()), day_of(as_of_ms),
                   at_pace ? std::optional(day_of(*at_pace)) : std::nullopt)},
      {"calibration",
       {{"sample_g", sample_g},
        {"sample_rev", order.value("sample_rev", 0LL)}}},
      {"machines", per_machine},
      {"order_updated_ms", order.value("updated_ms", json())}};
}

} // namespace lc::orders
