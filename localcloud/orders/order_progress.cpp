#include "orders/order_progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "docstore/values.hpp"
#include "orders/order_figures.hpp"

namespace lc::orders {
namespace {
using docstore::double_value;
using docstore::integer_value;
using docstore::map_value;
using docstore::null_value;
using docstore::string_value;
using docstore::to_typed;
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

Pace pace_of(const std::vector<const SegmentFigures *> &segments) {
  // Each segment's minutes are in time order: the newest of them all are
  // taken together, newest first, a minute's figures summed in segment order.
  std::vector<std::pair<const SegmentFigures *, std::size_t>> left;
  for (const SegmentFigures *s : segments)
    if (s->phase == "active" && !s->pace.empty())
      left.emplace_back(s, s->pace.size());
  Pace p;
  std::size_t taken = 0;
  for (; taken < kPaceMinutes; ++taken) {
    std::optional<std::int64_t> ts;
    for (const auto &[s, n] : left)
      if (n > 0)
        ts = std::max(ts.value_or(s->pace[n - 1].ts), s->pace[n - 1].ts);
    if (!ts)
      break;
    PaceMinute slot;
    for (auto &[s, n] : left)
      if (n > 0 && s->pace[n - 1].ts == *ts) {
        slot.rev += s->pace[n - 1].rev;
        slot.grams += s->pace[n - 1].grams;
        --n;
      }
    p.rev_per_min += static_cast<double>(slot.rev);
    p.grams_per_min += slot.grams;
  }
  if (taken < kPaceMinutes)
    return {};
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
  return v ? integer_value(*v) : null_value();
}

void add(json &fields, const char *key, json value) {
  fields.get_ref<json::object_t &>().emplace(key, std::move(value));
}

json sample_fields(std::int64_t sample_g, std::int64_t sample_rev) {
  json f(json::value_t::object);
  add(f, "sample_g", integer_value(sample_g));
  add(f, "sample_rev", integer_value(sample_rev));
  return map_value(std::move(f));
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
    const json &order, const std::vector<const SegmentFigures *> &segments,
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
  for (const SegmentFigures *s : segments) {
    produced += s->produced_g;
    complete += s->rolls_complete;
    incomplete += s->rolls_incomplete;
    last_rev = std::max(last_rev, s->last_rev_ms);
    Machine &m = machines[s->slave_uid];
    m.produced_g += s->produced_g;
    m.rolls_complete += s->rolls_complete;
    if (!m.newest || s->phase != "closed" ||
        (m.newest->phase == "closed" && s->opened_ms > m.newest->opened_ms))
      m.newest = s;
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

  json per_machine(json::value_t::object);
  for (const auto &[node, m] : machines) {
    json entry(json::value_t::object);
    add(entry, "phase", string_value(m.newest->phase));
    add(entry, "counter_source",
        string_value(m.newest->roll_counter ? "roll" : "total"));
    add(entry, "produced_g", double_value(std::round(m.produced_g)));
    add(entry, "share_pct",
        double_value(produced > 0 ? one_decimal(m.produced_g / produced * 100)
                                  : 0.0));
    add(entry, "rolls_complete", integer_value(m.rolls_complete));
    const Calibration c = machine_calibration(order, node);
    if (c.own)
      add(entry, "calibration", sample_fields(c.sample_g, c.sample_rev));
    per_machine.get_ref<json::object_t &>().emplace_hint(
        per_machine.get_ref<json::object_t &>().end(), node,
        map_value(std::move(entry)));
  }

  json pace_fields(json::value_t::object);
  add(pace_fields, "basis",
      pace.observed ? string_value("observed") : null_value());
  add(pace_fields, "rev_per_min",
      pace.observed ? double_value(one_decimal(pace.rev_per_min))
                    : null_value());
  json eta(json::value_t::object);
  add(eta, "at_pace_ms", optional_ms(at_pace));
  add(eta, "at_planned_ms", optional_ms(at_planned));
  const auto pct = order_percent(static_cast<double>(target), produced);

  json f(json::value_t::object);
  add(f, "as_of_ms", integer_value(as_of_ms));
  add(f, "produced_g", double_value(produced));
  add(f, "target_g", integer_value(target));
  add(f, "pct", pct ? double_value(*pct) : null_value());
  add(f, "remaining_g", double_value(remaining));
  add(f, "extra_g",
      double_value(
          std::max<double>(produced - static_cast<double>(target), 0)));
  add(f, "rolls_complete", integer_value(complete));
  add(f, "rolls_incomplete", integer_value(incomplete));
  add(f, "rolls_needed", integer_value(needed));
  add(f, "rolls_remaining",
      integer_value(std::max<std::int64_t>(needed - complete, 0)));
  add(f, "target_reached_ms", to_typed(reached));
  add(f, "last_rev_ms", last_rev > 0 ? integer_value(last_rev) : null_value());
  add(f, "pace", map_value(std::move(pace_fields)));
  add(f, "eta", map_value(std::move(eta)));
  add(f, "due",
      to_typed(due_figures(order.value("due_date", json()), day_of(as_of_ms),
                           at_pace ? std::optional(day_of(*at_pace))
                                   : std::nullopt)));
  add(f, "calibration",
      sample_fields(sample_g, order.value("sample_rev", 0LL)));
  add(f, "machines", map_value(std::move(per_machine)));
  add(f, "order_updated_ms", to_typed(order.value("updated_ms", json())));
  return f;
}

} // namespace lc::orders
