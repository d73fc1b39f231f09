/*
 * Follows one machine's segment of an order, turning counter readings into revolutions, grams,
 * rolls and pace. walk() reads minute rows and doffs from the history since the last position and
 * takes them in time order: minute() passes readings through the RevolutionWalk to count(), while
 * doff() finishes a roll and starts the next. Both may append order documents to `out`, and the
 * figures gather in counted_, which figures() hands out. A waiting segment turns active at its
 * first doff, and one with a closing time is closed once walked up to it. write_stored() saves the
 * state the constructor resumes from.
 */
#include "orders/order_segment.hpp"

#include <algorithm>

#include "common/civil_time.hpp"
#include "docstore/typed_text.hpp"
#include "orders/order_events.hpp"

namespace lc::orders {
namespace {
using history::EventRecord;
using history::MinuteRow;
using nlohmann::json;

constexpr std::size_t kReadLimit = 1'000'000;

Calibration calibration_from(const json &j) {
  if (!j.is_object())
    return {};
  return {j.value("sample_g", 0LL), j.value("sample_rev", 0LL),
          j.value("own", false)};
}

std::optional<std::int64_t> optional_int(const json &j, const char *key) {
  const auto v = j.find(key);
  if (v == j.end() || !v->is_number())
    return std::nullopt;
  return v->get<std::int64_t>();
}

} // namespace

OrderSegment::OrderSegment(std::string id, const json &doc, bool roll_counter,
                           Calibration calibration)
    : id_(std::move(id)) {
  counted_.slave_uid = doc.value("slave_uid", "");
  counted_.roll_counter = roll_counter;
  refresh(doc, calibration);
  // Without a stored `engine` field the segment begins at its opening, and fresh_ stays true so
  // the first walk() looks for a baseline reading.
  pos_ms_ = roll_ts_ = counted_.opened_ms;
  phase_ = doc.value("mode", "") == "now" ? Phase::Active : Phase::Waiting;
  const auto stored = doc.find("engine");
  if (stored == doc.end() || !stored->is_object())
    return;
  const json &e = *stored;
  fresh_ = false;
  const std::string phase = e.value("phase", "");
  phase_ = phase == "closed"   ? Phase::Closed
           : phase == "active" ? Phase::Active
                               : Phase::Waiting;
  // The stored choice of counter wins over the argument: `last` is a reading of that counter and
  // can't be compared with the other one.
  counted_.roll_counter = e.value("roll_counter", false);
  pos_ms_ = e.value("pos_ms", counted_.opened_ms);
  roll_ts_ = e.value("roll_ts", counted_.opened_ms);
  roll_seq_ = e.value("roll_seq", roll_seq_);
  rev_ = e.value("rev", 0LL);
  counted_.produced_g = e.value("produced_g", 0.0);
  counted_.rolls_complete = e.value("rolls_complete", 0LL);
  counted_.rolls_incomplete = e.value("rolls_incomplete", 0LL);
  counted_.last_rev_ms = e.value("last_rev_ms", 0LL);
  roll_rev_ = e.value("roll_rev", 0LL);
  if (const auto c = e.find("roll_cal"); c != e.end())
    roll_cal_ = calibration_from(*c);
  split_rev_ = optional_int(e, "split_rev");
  if (split_rev_)
    split_cal_ = calibration_from(e.value("split_cal", json()));
  walk_ = RevolutionWalk(counted_.roll_counter ? CounterSource::Roll
                                               : CounterSource::Total,
                         optional_int(e, "last"));
  counted_.pace = decode_pace(e.value("pace", ""));
}

void OrderSegment::refresh(const json &doc, Calibration calibration) {
  if (std::string gateway = doc.value("gateway_uid", ""); gateway != gateway_) {
    // The panel handle was found under the old gateway, so it is dropped and the next walk() looks
    // it up again.
    gateway_ = std::move(gateway);
    panel_ = {};
  }
  counted_.opened_ms = doc.value("opened_ms", 0LL);
  closed_ms_ = optional_int(doc, "closed_ms");
  calibration_ = calibration;
}

void OrderSegment::walk(const history::HistoryDb &history, std::int64_t now,
                        OrderWrites &out) {
  // Nothing after the closing time is counted, even when the walk runs later.
  const std::int64_t end = closed_ms_ ? std::min(*closed_ms_, now) : now;
  unsaved_ = true;
  if (!panel_)
    panel_ = history.find(gateway_, counted_.slave_uid);
  // The baseline is the last reading in the ten minutes up to the opening. Without one, the first
  // minute row walked becomes the baseline and counts nothing.
  if (fresh_) {
    // "now" counts from the reading at the moment it was put on.
    const auto before =
        history.minutes(panel_, pos_ms_ - 10 * kMinuteMs, pos_ms_, kReadLimit);
    if (!before.empty())
      walk_.add(reading(before.back()));
    if (phase_ == Phase::Active)
      start_roll();
    fresh_ = false;
  }
  // Minute rows stand on whole minutes: asking from the next one keeps the
  // read inside the hour being filled once the last hour's final row is in.
  const auto minutes = history.minutes(
      panel_, floor_to(pos_ms_, kMinuteMs) + kMinuteMs, end, kReadLimit);
  // Every doff up to the last walk's end was taken then (the engine walks
  // after the simulator's minute is in): reading on from there, not from the
  // last doff, keeps the read in the day being filled after midnight.
  const auto rolls = history.events(
      panel_, EventRecord::Kind::Roll, std::max(roll_ts_, pos_ms_), end,
      kReadLimit, history::HistoryDb::Position{roll_ts_, roll_seq_});
  // Doffs and minutes are merged by time, and a doff at the same instant as a minute goes first.
  // On a roll counter that minute is then counted from nought, for the new roll.
  std::size_t r = 0;
  for (const MinuteRow &m : minutes) {
    for (; r < rolls.size() && rolls[r].ts <= m.ts; ++r)
      doff(rolls[r], out);
    minute(m, out);
  }
  for (; r < rolls.size(); ++r)
    doff(rolls[r], out);
  // The position moves to the end of the walk even when no row was found, and does not go back if
  // `end` lies before it.
  pos_ms_ = std::max(pos_ms_, end);
  // Closed only after the rows up to the closing time were taken, since minute() and doff() count
  // nothing in a closed segment.
  if (closed_ms_ && now >= *closed_ms_)
    phase_ = Phase::Closed;
}

namespace {
void write_calibration(docstore::TypedText &w, const Calibration &c) {
  w.begin_map();
  w.key("own").boolean(c.own);
  w.key("sample_g").integer(c.sample_g);
  w.key("sample_rev").integer(c.sample_rev);
  w.end_map();
}
} // namespace

// The constructor reads these same keys, so both change together. Optional values are left out
// when there are none and are read back as none. Writing does not clear unsaved_; mark_saved()
// does.
void OrderSegment::write_stored(docstore::TypedText &w) const {
  // Indexed by the value of Phase, so the order here has to match the enum.
  static const char *const kPhases[] = {"waiting", "active", "closed"};
  // Keys in ascending order, as the store writes a field map.
  w.begin_map();
  if (walk_.last())
    w.key("last").integer(*walk_.last());
  w.key("last_rev_ms").integer(counted_.last_rev_ms);
  w.key("pace").text(encode_pace(counted_.pace));
  w.key("phase").text(kPhases[static_cast<int>(phase_)]);
  w.key("pos_ms").integer(pos_ms_);
  w.key("produced_g").number(counted_.produced_g);
  w.key("rev").integer(rev_);
  if (roll_cal_) {
    w.key("roll_cal");
    write_calibration(w, *roll_cal_);
  }
  w.key("roll_counter").boolean(counted_.roll_counter);
  w.key("roll_rev").integer(roll_rev_);
  w.key("roll_seq").integer(roll_seq_);
  w.key("roll_ts").integer(roll_ts_);
  w.key("rolls_complete").integer(counted_.rolls_complete);
  w.key("rolls_incomplete").integer(counted_.rolls_incomplete);
  if (split_rev_) {
    w.key("split_cal");
    write_calibration(w, split_cal_);
    w.key("split_rev").integer(*split_rev_);
  }
  w.end_map();
}

// A known closing time shows as "closed" at once, even before the walk has reached it. The
// reference is to the live figures, which later walks change.
const SegmentFigures &OrderSegment::figures() {
  counted_.phase = closed_ms_                 ? "closed"
                   : phase_ == Phase::Active  ? "active"
                   : phase_ == Phase::Waiting ? "waiting"
                                              : "closed";
  return counted_;
}

void OrderSegment::start_roll() {
  roll_rev_ = 0;
  roll_cal_ = calibration_;
  split_rev_.reset();
}

void OrderSegment::minute(const MinuteRow &m, OrderWrites &out) {
  // The reading is taken in while waiting too, so the first counted minute measures from the
  // minute before it and not from the opening.
  const WalkStep step = walk_.add(reading(m));
  pos_ms_ = m.ts;
  if (phase_ != Phase::Active)
    return;
  // A replaced counter comes with 0 revolutions, so the count() below then adds nothing.
  if (step.replaced)
    event(m.ts, "counter_replaced", out);
  count(m.ts, step.revolutions);
}

// Runs before count() adds its revolutions, so the split excludes them: with 500 on the roll when
// the machine's own appears, split_rev_ is 500 and the new ones fall after it. Later corrections
// change only the second part.
void OrderSegment::follow_calibration() {
  if (split_rev_)
    split_cal_ = calibration_;
  else if (roll_cal_ && !roll_cal_->own && calibration_.own) {
    split_rev_ = roll_rev_;
    split_cal_ = calibration_;
  } else
    roll_cal_ = calibration_;
}

void OrderSegment::count(std::int64_t ts, std::int64_t revolutions) {
  // A standing machine leaves last_rev_ms and the pace as they were.
  if (revolutions <= 0)
    return;
  follow_calibration();
  // Grams are added at the figure valid now and are not weighed again after a correction, while
  // the roll's document uses the figure as last corrected.
  const double grams = calibration_.grams(revolutions);
  rev_ += revolutions;
  roll_rev_ += revolutions;
  counted_.produced_g += grams;
  counted_.last_rev_ms = ts;
  counted_.add_pace(ts, revolutions, grams);
}

void OrderSegment::doff(const EventRecord &r, OrderWrites &out) {
  // Noted before the phase is looked at, so a doff that counts nothing is still passed over by the
  // next read.
  roll_ts_ = r.ts;
  roll_seq_ = r.seq;
  if (phase_ == Phase::Waiting) {
    // A "next_roll" machine starts with the roll after this doff.
    phase_ = Phase::Active;
    if (counted_.roll_counter)
      walk_ = RevolutionWalk(CounterSource::Roll, 0);
    start_roll();
    event(r.ts, "segment_started", out);
    return;
  }
  if (phase_ != Phase::Active)
    return;
  // With a last reading of 1,150 and counter_before at 1,200, the missing 50 go to the finished
  // roll before its document is built. A lower counter_before adds nothing.
  if (counted_.roll_counter) {
    // The roll counter starts again after the doff: the end of the roll is
    // counted now, the new roll from nought.
    if (walk_.last())
      count(r.ts, std::max<std::int64_t>(r.counter_before - *walk_.last(), 0));
    walk_ = RevolutionWalk(CounterSource::Roll, 0);
  }
  DoffedRoll roll;
  roll.ts_ms = r.ts;
  roll.slave_uid = counted_.slave_uid;
  roll.pct = r.pct;
  roll.rev = roll_rev_;
  roll.before = roll_cal_.value_or(Calibration{});
  if (split_rev_) {
    roll.split_rev = *split_rev_;
    roll.after = split_cal_;
  }
  json doc = roll_document(roll);
  // The tally follows the type in the document, which keeps the 95 % limit in roll_document()
  // alone. It has to be read before the document is moved into `out`.
  ++(doc.value("type", "") == "completed" ? counted_.rolls_complete
                                          : counted_.rolls_incomplete);
  out.emplace_back("rolls/" + r.id(), std::move(doc));
  start_roll();
}

void OrderSegment::event(std::int64_t ts, const char *kind,
                         OrderWrites &out) const {
  out.emplace_back("events/" + engine_event_id(ts, kind, id_),
                   json{{"ts_ms", ts},
                        {"kind", kind},
                        {"by", kEngineActor},
                        {"slave_uid", counted_.slave_uid}});
}

} // namespace lc::orders
