#include "orders/order_engine.hpp"

#include <limits>

#include "docstore/values.hpp"
#include "orders/order_events.hpp"
#include "orders/order_progress.hpp"
#include "orders/order_roll.hpp"
#include "orders/revolution_walk.hpp"
#include "sim/civil_time.hpp"
#include "store/store.hpp"

namespace lc::orders {
namespace {
using nlohmann::json;
using sim::EventRecord;
using sim::MinuteRow;

constexpr std::size_t kReadLimit = 1'000'000;

json calibration_json(const Calibration &c) {
  return {
      {"sample_g", c.sample_g}, {"sample_rev", c.sample_rev}, {"own", c.own}};
}
Calibration calibration_from(const json &j) {
  if (!j.is_object())
    return {};
  return {j.value("sample_g", 0LL), j.value("sample_rev", 0LL),
          j.value("own", false)};
}
bool same(const Calibration &a, const Calibration &b) {
  return a.sample_g == b.sample_g && a.sample_rev == b.sample_rev &&
         a.own == b.own;
}

std::optional<std::int64_t> optional_int(const json &j, const char *key) {
  if (!j.contains(key) || !j[key].is_number())
    return std::nullopt;
  return j[key].get<std::int64_t>();
}

// Writes of one pass, in one batch.
class PassBatch {
public:
  explicit PassBatch(store::DocumentBatch &b) : b_(b) {}
  json read(const std::string &path) {
    auto d = b_.get(path);
    return d ? docstore::plain_from_fields(d->fields) : json();
  }
  void write(const std::string &path, const json &plain) {
    b_.set(path, docstore::fields_from_plain(plain));
  }
  void event(const std::string &order_path, std::int64_t ts,
             const std::string &kind, const std::string &node) {
    write(order_path + "/events/" + event_id(b_.commit_time_us(), events_++),
          {{"ts_ms", ts},
           {"kind", kind},
           {"by", kEngineActor},
           {"slave_uid", node}});
  }

private:
  store::DocumentBatch &b_;
  int events_ = 0;
};

// One segment walked from where it stopped up to the pass's end.
class SegmentStep {
public:
  SegmentStep(PassBatch &pass, const json &order, std::string order_path,
              json segment, bool roll_counter)
      : pass_(pass), order_(order), order_path_(std::move(order_path)),
        seg_(std::move(segment)), node_(seg_.value("slave_uid", "")),
        calibration_(machine_calibration(order_, node_)) {
    const std::int64_t opened = seg_.value("opened_ms", 0LL);
    if (auto stored = seg_.find("engine"); stored != seg_.end())
      e_ = std::move(*stored);
    if (!e_.is_object()) {
      e_ = {{"phase", seg_.value("mode", "") == "now" ? "active" : "waiting"},
            {"pos_ms", opened},
            {"roll_ts", opened},
            {"roll_seq", std::numeric_limits<std::int64_t>::max()},
            {"roll_counter", roll_counter},
            {"rev", 0},
            {"produced_g", 0.0},
            {"rolls_complete", 0},
            {"rolls_incomplete", 0},
            {"roll_rev", 0},
            {"last_rev_ms", 0},
            {"pace", ""}};
      fresh_ = true;
    }
    pace_ = decode_pace(e_.value("pace", ""));
    walk_ =
        RevolutionWalk(e_.value("roll_counter", false) ? CounterSource::Roll
                                                       : CounterSource::Total,
                       optional_int(e_, "last"));
  }

  bool finished() const { return e_.value("phase", "") == "closed"; }

  void run(const sim::HistoryDb &history, std::int64_t now) {
    const std::string gw = seg_.value("gateway_uid", "");
    const auto closed = optional_int(seg_, "closed_ms");
    const std::int64_t end = closed ? std::min(*closed, now) : now;
    const std::int64_t pos = e_.value("pos_ms", 0LL);
    if (fresh_) {
      // "now" counts from the reading at the moment it was put on.
      const auto before = history.minutes(gw, node_, pos - 10 * sim::kMinuteMs,
                                          pos, kReadLimit);
      if (!before.empty())
        walk_.add(reading(before.back()));
      if (e_["phase"] == "active")
        start_roll();
    }
    const auto minutes = history.minutes(gw, node_, pos + 1, end, kReadLimit);
    const auto rolls =
        history.events(gw, node_, EventRecord::Kind::Roll,
                       e_.value("roll_ts", 0LL), end, kReadLimit,
                       sim::HistoryDb::Position{e_.value("roll_ts", 0LL),
                                                e_.value("roll_seq", 0LL)});
    std::size_t r = 0;
    for (const MinuteRow &m : minutes) {
      for (; r < rolls.size() && rolls[r].ts <= m.ts; ++r)
        doff(rolls[r]);
      minute(m);
    }
    for (; r < rolls.size(); ++r)
      doff(rolls[r]);
    if (end > e_.value("pos_ms", 0LL))
      e_["pos_ms"] = end;
    if (closed && now >= *closed)
      e_["phase"] = "closed";
    if (walk_.last())
      e_["last"] = *walk_.last();
    e_["pace"] = encode_pace(pace_);
    seg_["engine"] = e_;
  }

  const json &segment() const { return seg_; }

  SegmentFigures figures() const {
    SegmentFigures f;
    f.slave_uid = node_;
    f.phase = seg_.contains("closed_ms") && seg_["closed_ms"].is_number()
                  ? "closed"
                  : e_.value("phase", "waiting");
    f.roll_counter = e_.value("roll_counter", false);
    f.produced_g = e_.value("produced_g", 0.0);
    f.rolls_complete = e_.value("rolls_complete", 0LL);
    f.rolls_incomplete = e_.value("rolls_incomplete", 0LL);
    f.last_rev_ms = e_.value("last_rev_ms", 0LL);
    f.opened_ms = seg_.value("opened_ms", 0LL);
    f.pace = pace_;
    return f;
  }

private:
  std::int64_t reading(const MinuteRow &m) const {
    return e_.value("roll_counter", false) ? m.result1 : m.total;
  }
  Calibration current() const { return calibration_; }

  void start_roll() {
    e_["roll_rev"] = 0;
    e_["roll_cal"] = calibration_json(current());
    e_.erase("split_rev");
    e_.erase("split_cal");
  }

  void minute(const MinuteRow &m) {
    const WalkStep step = walk_.add(reading(m));
    e_["pos_ms"] = m.ts;
    if (e_["phase"] != "active")
      return;
    if (step.replaced)
      pass_.event(order_path_, m.ts, "counter_replaced", node_);
    count(m.ts, step.revolutions);
  }

  void count(std::int64_t ts, std::int64_t revolutions) {
    if (revolutions <= 0)
      return;
    const Calibration cal = current();
    if (!e_.contains("split_rev") &&
        !same(cal, calibration_from(e_.value("roll_cal", json())))) {
      e_["split_rev"] = e_.value("roll_rev", 0LL);
      e_["split_cal"] = calibration_json(cal);
    }
    const double grams = cal.grams(revolutions);
    e_["rev"] = e_.value("rev", 0LL) + revolutions;
    e_["roll_rev"] = e_.value("roll_rev", 0LL) + revolutions;
    e_["produced_g"] = e_.value("produced_g", 0.0) + grams;
    e_["last_rev_ms"] = ts;
    if (!pace_.empty() && pace_.back().ts == ts) {
      pace_.back().rev += revolutions;
      pace_.back().grams += grams;
    } else {
      pace_.push_back({ts, revolutions, grams});
    }
    while (pace_.size() > kPaceMinutes)
      pace_.erase(pace_.begin());
  }

  void doff(const EventRecord &r) {
    e_["roll_ts"] = r.ts;
    e_["roll_seq"] = r.seq;
    const bool roll_counter = e_.value("roll_counter", false);
    if (e_["phase"] == "waiting") {
      // A "next_roll" machine starts with the roll after this doff.
      e_["phase"] = "active";
      if (roll_counter)
        walk_ = RevolutionWalk(CounterSource::Roll, 0);
      start_roll();
      pass_.event(order_path_, r.ts, "segment_started", node_);
      return;
    }
    if (e_["phase"] != "active")
      return;
    if (roll_counter) {
      // The roll counter starts again after the doff: the end of the roll is
      // counted now, the new roll from nought.
      if (walk_.last())
        count(r.ts,
              std::max<std::int64_t>(r.counter_before - *walk_.last(), 0));
      walk_ = RevolutionWalk(CounterSource::Roll, 0);
    }
    DoffedRoll roll;
    roll.ts_ms = r.ts;
    roll.slave_uid = node_;
    roll.pct = r.pct;
    roll.rev = e_.value("roll_rev", 0LL);
    roll.before = calibration_from(e_.value("roll_cal", json()));
    if (e_.contains("split_rev")) {
      roll.split_rev = e_["split_rev"].get<std::int64_t>();
      roll.after = calibration_from(e_["split_cal"]);
    }
    const json doc = roll_document(roll);
    pass_.write(order_path_ + "/rolls/" + r.id(), doc);
    const char *tally = doc.value("type", "") == "completed"
                            ? "rolls_complete"
                            : "rolls_incomplete";
    e_[tally] = e_.value(tally, 0LL) + 1;
    start_roll();
  }

  PassBatch &pass_;
  const json &order_;
  std::string order_path_;
  json seg_;
  std::string node_;
  Calibration calibration_; // the order stands still during a pass
  json e_;
  bool fresh_ = false;
  RevolutionWalk walk_{CounterSource::Total};
  std::vector<PaceMinute> pace_;
};

bool is_open(const json &order) {
  const std::string s = order.value("status", "");
  return s == "active" || s == "paused";
}

} // namespace

OrderEngine::OrderEngine(store::Store &store, const sim::HistoryDb &history,
                         const sim::FactorySpec &factory)
    : store_(store), history_(history), factory_id_(factory.id),
      zone_(sim::TimeZone::load(factory.timezone)
                .value_or(sim::TimeZone::utc())) {
  for (const auto &g : factory.gateways)
    for (const auto &m : g.machines)
      roll_counted_[g.id + "/" + m.node] = m.dspc;
}

void OrderEngine::advance(std::int64_t now_ms) {
  const std::int64_t minute = sim::floor_to(now_ms, sim::kMinuteMs);
  if (minute <= last_minute_)
    return;
  last_minute_ = minute;
  const std::string orders = "factory_configs/" + factory_id_ + "/orders";
  // The orders and their segments to look at; the batch reads each again.
  struct Work {
    std::string path;
    std::vector<std::string> segments;
  };
  std::vector<Work> work;
  for (const auto &d : store_.list_collection(orders)) {
    const json order = docstore::plain_from_fields(d.fields);
    if (!is_open(order)) {
      // A finished order gets one more pass, for what its machines made
      // before they stopped.
      const auto progress = store_.get_document(d.path + "/progress/current");
      const json seen = progress ? docstore::plain_from_fields(progress->fields)
                                       .value("order_updated_ms", json())
                                 : json();
      if (seen == order.value("updated_ms", json()))
        continue;
    }
    Work w{d.path, {}};
    for (const auto &s : store_.list_collection(d.path + "/segments"))
      w.segments.push_back(s.path);
    work.push_back(std::move(w));
  }
  if (work.empty())
    return;
  const auto day_of = [this](std::int64_t ms) {
    return sim::floor_to(zone_.local_ms(ms), sim::kDayMs) / sim::kDayMs;
  };
  store_.write_documents([&](store::DocumentBatch &b) {
    PassBatch pass(b);
    for (const Work &w : work) {
      const json order = pass.read(w.path);
      if (!order.is_object())
        continue;
      std::vector<SegmentFigures> figures;
      for (const std::string &path : w.segments) {
        json seg = pass.read(path);
        if (!seg.is_object())
          continue;
        const std::string key =
            seg.value("gateway_uid", "") + "/" + seg.value("slave_uid", "");
        SegmentStep step(pass, order, w.path, std::move(seg),
                         roll_counted_[key]);
        if (!step.finished()) {
          step.run(history_, minute);
          pass.write(path, step.segment());
        }
        figures.push_back(step.figures());
      }
      const std::string progress_path = w.path + "/progress/current";
      pass.write(progress_path,
                 progress_document(order, figures, pass.read(progress_path),
                                   minute, day_of));
    }
  });
}

} // namespace lc::orders
