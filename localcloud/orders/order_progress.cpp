/*
 * Turns an order and its segments' counted figures into the text of the progress document.
 * order_facts reads the order's JSON into plain fields; progress_document then sums the segments,
 * groups them by machine, asks a PaceWindow for the recent speed, derives the finishing estimates
 * and writes the keys. The PaceWindow keeps its merged minutes between calls and adds just the new
 * ones where it can. It relies on the counters that add_pace raises, so a segment's pace has to
 * grow through add_pace. encode_pace and decode_pace carry those minutes to text and back.
 */
#include "orders/order_progress.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "docstore/typed_text.hpp"
#include "docstore/values.hpp"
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

std::optional<std::int64_t> finish_at(std::int64_t as_of, double remaining_g,
                                      double grams_per_min) {
  if (!(remaining_g > 0) || !(grams_per_min > 0))
    return std::nullopt;
  // 600 g left at 100 g a minute is 6 minutes, 360,000 ms after as_of.
  return as_of + static_cast<std::int64_t>(
                     std::ceil(remaining_g / grams_per_min * kMinuteMs));
}

void optional_ms(docstore::TypedText &w, const std::optional<std::int64_t> &v) {
  if (v)
    w.integer(*v);
  else
    w.null();
}

void sample_fields(docstore::TypedText &w, std::int64_t sample_g,
                   std::int64_t sample_rev) {
  w.begin_map();
  w.key("sample_g").integer(sample_g);
  w.key("sample_rev").integer(sample_rev);
  w.end_map();
}

} // namespace

std::string encode_pace(const std::vector<PaceMinute> &minutes) {
  // "ts rev grams;" with the grams to three decimals, as "%lld %lld %.3f;"
  // writes it; a segment's stored form is written often.
  std::string out;
  out.reserve(minutes.size() * 32);
  // A 64-bit number takes at most 20 characters, so both fit their 24 bytes. The range for the
  // grams ends one byte early to keep room for the ';'.
  char part[96];
  for (const PaceMinute &m : minutes) {
    char *end = std::to_chars(part, part + 24, m.ts).ptr;
    *end++ = ' ';
    end = std::to_chars(end, end + 24, m.rev).ptr;
    *end++ = ' ';
    end = std::to_chars(end, part + sizeof part - 1, m.grams,
                        std::chars_format::fixed, 3)
              .ptr;
    *end++ = ';';
    out.append(part, end);
  }
  return out;
}

// The last piece may lack its ';'. A piece that does not yield three numbers is skipped, so
// damaged text costs minutes but raises no error.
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

// Minutes must arrive in time order, since merge relies on it. A second reading of the newest
// minute is added into it. Trimming the front leaves both counters alone, so PaceWindow can tell
// from their differences what changed since its last call.
void SegmentFigures::add_pace(std::int64_t ts, std::int64_t rev, double grams) {
  if (!pace.empty() && pace.back().ts == ts) {
    pace.back().rev += rev;
    pace.back().grams += grams;
    ++pace_recounted;
    return;
  }
  pace.push_back({ts, rev, grams});
  ++pace_added;
  if (pace.size() > kPaceMinutes)
    pace.erase(pace.begin(), pace.begin() + static_cast<std::ptrdiff_t>(
                                                pace.size() - kPaceMinutes));
}

Pace PaceWindow::update(const std::vector<const SegmentFigures *> &segments) {
  // Swapping keeps the sources of the last call, with their counters, to compare against. When
  // find_new cannot continue from them, the merged minutes are thrown away and each source is read
  // from its start.
  previous_.swap(sources_);
  sources_.clear();
  for (const SegmentFigures *s : segments)
    if (s->phase == "active" && !s->pace.empty())
      sources_.push_back({s, s->pace_added, s->pace_recounted});
  std::vector<std::size_t> from;
  if (!find_new(from)) {
    minutes_.clear();
    from.assign(sources_.size(), 0);
  }
  merge(std::move(from));
  // Too few merged minutes give no pace at all, so a short start is not shown as a rate. merge
  // trims to kPaceMinutes, so the divisions below use the exact count.
  if (minutes_.size() < kPaceMinutes)
    return {};
  Pace p;
  p.observed = true;
  // Summed newest first.
  for (auto m = minutes_.rbegin(); m != minutes_.rend(); ++m) {
    p.rev_per_min += static_cast<double>(m->rev);
    p.grams_per_min += m->grams;
  }
  p.rev_per_min /= kPaceMinutes;
  p.grams_per_min /= kPaceMinutes;
  return p;
}

// Fills `from` with the index of the first unmerged minute of each source; false means the merged
// minutes cannot be extended and must be rebuilt. Both lists keep the order of the segments, so a
// single index j into the previous list is enough.
bool PaceWindow::find_new(std::vector<std::size_t> &from) const {
  // A machine that starts counting brings only new minutes; one that stops
  // takes its minutes out of those merged.
  from.resize(sources_.size());
  std::size_t j = 0;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const Source &now = sources_[i];
    const auto &pace = now.segment->pace;
    from[i] = 0;
    // Segments are matched by address, so one that has moved in memory looks like a new one and an
    // old one gone, which leads to a rebuild.
    if (j < previous_.size() && previous_[j].segment == now.segment) {
      const Source &then = previous_[j++];
      const std::uint64_t added = now.added - then.added;
      // A recount changed a minute already summed into minutes_, where one machine's share cannot
      // be told apart any more. With added at or above the size, no minute seen last time is left
      // to continue from.
      if (now.recounted != then.recounted || added >= pace.size())
        return false;
      // With 30 minutes held and the counter gone from 100 to 102, reading starts at index 28, the
      // last two.
      from[i] = pace.size() - added;
    }
    // What is new must come after every minute merged so far.
    if (from[i] < pace.size() && !minutes_.empty() &&
        pace[from[i]].ts <= minutes_.back().ts)
      return false;
  }
  return j == previous_.size();
}

// Two machines with minutes 1, 2 and 2, 3 give three slots, the middle one holding both machines'
// sums. `at` is this call's own set of cursors, one for each source.
void PaceWindow::merge(std::vector<std::size_t> at) {
  // Each source's minutes are in time order: the oldest of them all are taken
  // together, a minute's figures summed in the order of the segments.
  for (;;) {
    std::optional<std::int64_t> ts;
    for (std::size_t i = 0; i < sources_.size(); ++i)
      if (const auto &pace = sources_[i].segment->pace; at[i] < pace.size())
        ts = std::min(ts.value_or(pace[at[i]].ts), pace[at[i]].ts);
    if (!ts)
      break;
    PaceMinute slot{*ts, 0, 0};
    for (std::size_t i = 0; i < sources_.size(); ++i)
      if (const auto &pace = sources_[i].segment->pace;
          at[i] < pace.size() && pace[at[i]].ts == *ts) {
        slot.rev += pace[at[i]].rev;
        slot.grams += pace[at[i]].grams;
        ++at[i];
      }
    minutes_.push_back(slot);
  }
  if (minutes_.size() > kPaceMinutes)
    minutes_.erase(minutes_.begin(),
                   minutes_.begin() + static_cast<std::ptrdiff_t>(
                                          minutes_.size() - kPaceMinutes));
}

// A node the order does not list gets `unnamed`, which carries the order's calibration. The
// reference points into this object, which must outlive its use.
const OrderFacts::Machine &OrderFacts::machine(const std::string &node) const {
  const auto m = machines.find(node);
  return m == machines.end() ? unnamed : m->second;
}

OrderFacts order_facts(const json &order) {
  OrderFacts f;
  f.target_g = order.value("target_g", 0LL);
  f.sample_g = order.value("sample_g", 0LL);
  f.sample_rev = order.value("sample_rev", 0LL);
  f.due_date = order.value("due_date", json());
  f.updated_ms = order.value("updated_ms", json());
  f.unnamed.calibration = calibration_of(order, false);
  if (const auto machines = order.find("machines");
      machines != order.end() && machines->is_object())
    for (const auto &[node, entry] : machines->items()) {
      // A machine's own weighed roll, when it has one, else the order's.
      OrderFacts::Machine &m = f.machines[node];
      m.calibration = f.unnamed.calibration;
      if (!entry.is_object())
        continue;
      if (const auto c = entry.find("calibration"); c != entry.end())
        if (const Calibration own = calibration_of(*c, true); own.valid())
          m.calibration = own;
      if (const auto p = entry.find("planned_rpm");
          p != entry.end() && p->is_number())
        m.planned_rpm = p->get<double>();
    }
  return f;
}

ProgressDocument
progress_document(const OrderFacts &order,
                  const std::vector<const SegmentFigures *> &segments,
                  const json &previous, std::int64_t as_of_ms,
                  const std::function<std::int64_t(std::int64_t)> &day_of,
                  PaceWindow &pace_window) {
  const std::int64_t target = order.target_g;
  const std::int64_t sample_g = order.sample_g;
  double produced = 0;
  std::int64_t complete = 0, incomplete = 0, last_rev = 0;
  for (const SegmentFigures *s : segments) {
    produced += s->produced_g;
    complete += s->rolls_complete;
    incomplete += s->rolls_incomplete;
    last_rev = std::max(last_rev, s->last_rev_ms);
  }
  // The machines in node order, each with its segments in their own order.
  struct Machine {
    const std::string *node = nullptr;
    const OrderFacts::Machine *facts = nullptr;
    const SegmentFigures *newest = nullptr;
    double produced_g = 0;
    std::int64_t rolls_complete = 0;
  };
  std::vector<const SegmentFigures *> by_node = segments;
  // Sorting brings a machine's segments together for the grouping below and puts the node keys in
  // ascending order for the text.
  std::stable_sort(by_node.begin(), by_node.end(),
                   [](const SegmentFigures *a, const SegmentFigures *b) {
                     return a->slave_uid < b->slave_uid;
                   });
  std::vector<Machine> machines;
  for (const SegmentFigures *s : by_node) {
    if (machines.empty() || *machines.back().node != s->slave_uid)
      machines.push_back({&s->slave_uid, &order.machine(s->slave_uid)});
    Machine &m = machines.back();
    m.produced_g += s->produced_g;
    m.rolls_complete += s->rolls_complete;
    // A segment not yet closed beats a closed one; among closed ones the latest opened wins. With
    // closed segments opened at 100 and 200 and an open one from 50, the open one speaks for the
    // machine.
    if (!m.newest || s->phase != "closed" ||
        (m.newest->phase == "closed" && s->opened_ms > m.newest->opened_ms))
      m.newest = s;
  }
  // Rounded once before it is compared with the target, so 999.6 g of 1,000 g counts as reached
  // with 0 g remaining, and the figures agree with each other.
  produced = std::round(produced);
  const double remaining =
      std::max<double>(static_cast<double>(target) - produced, 0);
  const std::int64_t needed = rolls_needed(target, sample_g);

  // Once set, the moment is carried over unchanged, even if the produced weight is below the
  // target now. Otherwise the latest last_rev_ms dates it, or as_of_ms when there is none.
  json reached = previous.is_object()
                     ? previous.value("target_reached_ms", json())
                     : json();
  if (reached.is_null() && target > 0 &&
      produced >= static_cast<double>(target))
    reached = last_rev > 0 ? last_rev : as_of_ms;

  const Pace pace = pace_window.update(segments);
  auto at_pace = finish_at(as_of_ms, remaining, pace.grams_per_min);
  // An estimate over 30 days ahead is dropped, and then it cannot turn the due status to at_risk
  // either.
  if (at_pace && *at_pace - as_of_ms > kEtaHorizonMs)
    at_pace.reset();
  // The planned estimate needs a planned speed on every counting machine.
  double planned_gpm = 0;
  bool all_planned = false;
  for (const Machine &m : machines) {
    if (m.newest->phase != "active")
      continue;
    const double rpm = m.facts->planned_rpm;
    // One counting machine without a speed voids the whole estimate, as the sum would leave out
    // its share. With no counting machine all_planned stays false.
    if (!(rpm > 0)) {
      all_planned = false;
      planned_gpm = 0;
      break;
    }
    all_planned = true;
    // 20 RPM with a roll of 20,000 g in 1,000 revolutions adds 400 g a minute; an invalid
    // calibration adds 0.
    const Calibration &c = m.facts->calibration;
    planned_gpm += c.valid() ? rpm * static_cast<double>(c.sample_g) /
                                   static_cast<double>(c.sample_rev)
                             : 0;
  }
  const auto at_planned =
      all_planned ? finish_at(as_of_ms, remaining, planned_gpm) : std::nullopt;

  const auto pct = order_percent(static_cast<double>(target), produced);
  const json due =
      due_figures(order.due_date, day_of(as_of_ms),
                  at_pace ? std::optional(day_of(*at_pace)) : std::nullopt);

  // Keys in ascending order, as the store writes a field map.
  ProgressDocument out;
  out.text.reserve(1024 + 320 * machines.size());
  out.target_reached_ms = reached;
  out.order_updated_ms = order.updated_ms;
  docstore::TypedText w(out.text);
  w.key("as_of_ms").integer(as_of_ms);
  w.key("calibration");
  sample_fields(w, sample_g, order.sample_rev);
  w.key("due").plain(due);
  w.key("eta").begin_map();
  w.key("at_pace_ms");
  optional_ms(w, at_pace);
  w.key("at_planned_ms");
  optional_ms(w, at_planned);
  w.end_map();
  w.key("extra_g").number(
      std::max<double>(produced - static_cast<double>(target), 0));
  w.key("last_rev_ms");
  optional_ms(w, last_rev > 0 ? std::optional(last_rev) : std::nullopt);
  w.key("machines").begin_map();
  for (const Machine &m : machines) {
    w.key(*m.node).begin_map();
    if (const Calibration &c = m.facts->calibration; c.own) {
      w.key("calibration");
      sample_fields(w, c.sample_g, c.sample_rev);
    }
    w.key("counter_source").text(m.newest->roll_counter ? "roll" : "total");
    w.key("phase").text(m.newest->phase);
    w.key("produced_g").number(std::round(m.produced_g));
    w.key("rolls_complete").integer(m.rolls_complete);
    // Shares are rounded one by one, so they need not add up to exactly 100.
    w.key("share_pct")
        .number(produced > 0 ? one_decimal(m.produced_g / produced * 100)
                             : 0.0);
    w.end_map();
  }
  w.end_map();
  w.key("order_updated_ms").plain(out.order_updated_ms);
  w.key("pace").begin_map();
  w.key("basis");
  if (pace.observed)
    w.text("observed");
  else
    w.null();
  w.key("rev_per_min");
  if (pace.observed)
    w.number(one_decimal(pace.rev_per_min));
  else
    w.null();
  w.end_map();
  w.key("pct");
  if (pct)
    w.number(*pct);
  else
    w.null();
  w.key("produced_g").number(produced);
  w.key("remaining_g").number(remaining);
  w.key("rolls_complete").integer(complete);
  w.key("rolls_incomplete").integer(incomplete);
  w.key("rolls_needed").integer(needed);
  // The rolls still to make hold the weight still to make: rolls cut short and
  // the roll on the machine have made part of it.
  w.key("rolls_remaining")
      .integer(rolls_needed(static_cast<std::int64_t>(remaining), sample_g));
  w.key("target_g").integer(target);
  w.key("target_reached_ms").plain(reached);
  w.finish();
  return out;
}

} // namespace lc::orders
