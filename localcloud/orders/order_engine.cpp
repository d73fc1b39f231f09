/*
 * Follows a factory's orders and works out their progress from machine history, at most once a
 * minute. A document subscription collects the paths of changed orders; advance takes them, reads
 * those orders again and counts each one that is due inside a single batch of writes. Segments
 * keep their counts in memory between passes and are saved less often than the progress is
 * published. If the batch fails, the memory is dropped and rebuilt from the documents.
 */
#include "orders/order_engine.hpp"

#include <algorithm>
#include <functional>

#include "common/civil_time.hpp"
#include "docstore/typed_text.hpp"
#include "docstore/values.hpp"
#include "orders/order_progress.hpp"
#include "store/store.hpp"

namespace lc::orders {
namespace {
using nlohmann::json;

// An order's segment documents are written, and its progress saved to the
// file, every so many passes, each order in its own pass of them so the writes
// spread out; a restart walks on from there. The passes in between publish the
// progress without saving it: it is worked out again from the segments.
constexpr std::size_t kSaveEvery = 30;

// A paused order counts as open, so it keeps getting passes.
bool is_open(const json &order) {
  const std::string s = order.value("status", "");
  return s == "active" || s == "paused";
}

json plain(const store::Document &d) {
  return docstore::plain_from_fields(d.fields());
}

// Without a slash, rfind gives npos, and adding 1 wraps it to 0, so the whole string comes back.
std::string last_part(const std::string &path) {
  return path.substr(path.rfind('/') + 1);
}

// A segment document's stored text: the fields it was read with, and the
// segment's stored form as `engine`, in the store's key order.
std::string segment_text(const json &fields, const OrderSegment &segment) {
  std::string text;
  docstore::TypedText w(text);
  bool engine_written = false;
  const auto engine = [&] {
    w.key("engine");
    segment.write_stored(w);
    engine_written = true;
  };
  // The fields come in key order, and "engine" goes in before the first key that sorts after it,
  // or at the end if none does. They must not hold "engine" themselves, or it would be written
  // twice; read_order erases it.
  for (const auto &[key, value] : fields.items()) {
    if (!engine_written && key > "engine")
      engine();
    w.key(key).typed(value);
  }
  if (!engine_written)
    engine();
  w.finish();
  return text;
}

} // namespace

OrderEngine::OrderEngine(store::Store &store, const history::HistoryDb &history,
                         const factory::FactorySpec &factory)
    : store_(store), history_(history), factory_id_(factory.id),
      orders_path_("factory_configs/" + factory.id + "/orders"),
      zone_(TimeZone::load(factory.timezone).value_or(TimeZone::utc())) {
  // Keyed by gateway and machine, as "G1/A01", the form read_order builds from a segment's own
  // fields.
  for (const auto &g : factory.gateways)
    for (const auto &m : g.machines)
      roll_counted_[g.id + "/" + m.node] = m.dspc;
  // ordersCRUD writes an order with every change of it or its segments.
  watch_ = store_.subscribe_documents([this](const store::DocumentCommit &c) {
    // Accepts direct children of the orders collection and nothing deeper, so the engine's own
    // writes to progress and segments do not mark an order as changed.
    for (const auto &ch : c.changes)
      if (ch.path.size() > orders_path_.size() + 1 &&
          ch.path.compare(0, orders_path_.size(), orders_path_) == 0 &&
          ch.path[orders_path_.size()] == '/' &&
          ch.path.find('/', orders_path_.size() + 1) == std::string::npos) {
        std::lock_guard lock(changed_mutex_);
        changed_.insert(ch.path);
      }
  });
}

// Brings one order in line with its documents: it is forgotten if the document is gone, merged
// with what is in memory if known, and otherwise picked up from its stored progress.
void OrderEngine::read_order(const std::string &path) {
  const auto d = store_.get_document(path);
  const auto known = orders_.find(path);
  if (!d) {
    if (known != orders_.end())
      orders_.erase(known);
    return;
  }
  Order o;
  o.doc = plain(*d);
  o.facts = order_facts(o.doc);
  // count_order compares this time with the document's to notice a change made after this read.
  o.doc_time_us = d->update_time_us;
  for (const auto &s : store_.list_collection(path + "/segments")) {
    const json seg = plain(s);
    const std::string id = last_part(s.path);
    json &fields = o.segment_fields[id] = s.fields();
    fields.erase("engine");
    const std::string node = seg.value("slave_uid", "");
    const Calibration calibration = o.facts.machine(node).calibration;
    // A segment already followed keeps what it counted since it was stored.
    if (known != orders_.end()) {
      auto &was = known->second.segments;
      const auto it = std::find_if(was.begin(), was.end(),
                                   [&](auto &x) { return x.id() == id; });
      if (it != was.end()) {
        // Takes the new settings into the followed segment, which then moves to the new order; the
        // old one is replaced below.
        it->refresh(seg, calibration);
        o.segments.push_back(std::move(*it));
        continue;
      }
    }
    o.segments.emplace_back(
        id, seg, roll_counted_[seg.value("gateway_uid", "") + "/" + node],
        calibration);
  }
  // These three exist in memory ahead of the stored progress, so a known order carries them over
  // instead of reading them back.
  if (known != orders_.end()) {
    o.target_reached_ms = known->second.target_reached_ms;
    o.counted_version = known->second.counted_version;
    o.save_slot = known->second.save_slot;
    known->second = std::move(o);
    return;
  }
  if (const auto p = store_.get_document(path + "/progress/current")) {
    const json progress = plain(*p);
    o.target_reached_ms = progress.value("target_reached_ms", json());
    o.counted_version = progress.value("order_updated_ms", json());
  }
  // Gives a slot from 0 to 29. An order with slot 7 saves in the minutes whose number leaves 7
  // when divided by 30.
  o.save_slot = std::hash<std::string>{}(path) % kSaveEvery;
  orders_.emplace(path, std::move(o));
}

bool OrderEngine::due_for_a_pass(const Order &o) const {
  // A finished order gets one more pass, for what its machines made before
  // they stopped.
  return is_open(o.doc) ||
         o.doc.value("updated_ms", json()) != o.counted_version;
}

// Returns false, with nothing written, when the document has changed since it was read; advance
// then queues the order for another read.
bool OrderEngine::count_order(store::DocumentBatch &b, const std::string &path,
                              Order &o, std::int64_t minute) {
  if (b.update_time_us(path) != o.doc_time_us)
    return false;
  OrderWrites writes;
  // Points into o.segments, which must not grow or shrink until the progress is built.
  std::vector<const SegmentFigures *> figures;
  figures.reserve(o.segments.size());
  bool closed = false;
  for (OrderSegment &s : o.segments) {
    // A finished segment is not walked again, but its figures still count towards the progress.
    if (!s.finished()) {
      s.walk(history_, minute, writes);
      closed = closed || s.finished();
    }
    figures.push_back(&s.figures());
  }
  for (const auto &[where, doc] : writes)
    b.set(path + "/" + where, docstore::fields_from_plain(doc));
  // Numbers days by local time: with a zone two hours ahead, 23:00 UTC on day 10 belongs to day
  // 11.
  const auto day_of = [this](std::int64_t ms) {
    return floor_to(zone_.local_ms(ms), kDayMs) / kDayMs;
  };
  ProgressDocument progress = progress_document(
      o.facts, figures, json{{"target_reached_ms", o.target_reached_ms}},
      minute, day_of, o.pace);
  o.target_reached_ms = std::move(progress.target_reached_ms);
  o.counted_version = std::move(progress.order_updated_ms);
  const auto pass_no = static_cast<std::size_t>(minute / kMinuteMs);
  // Besides its own slot, an order saves at once when it was just read again, when a segment
  // finished in this pass, or when it is no longer open.
  const bool save = o.read_again || closed || !is_open(o.doc) ||
                    pass_no % kSaveEvery == o.save_slot;
  b.set_text(path + "/progress/current", std::move(progress.text),
             save ? store::Saving::Now : store::Saving::Deferred);
  // The order still counts as done; its segments stay unsaved and are written in a later saving
  // pass.
  if (!save)
    return true;
  for (OrderSegment &s : o.segments) {
    if (!s.unsaved())
      continue;
    const auto fields = o.segment_fields.find(s.id());
    if (fields == o.segment_fields.end())
      continue;
    b.set_text(path + "/segments/" + s.id(), segment_text(fields->second, s));
    // Marked before the batch has been committed, which holds because advance drops all orders in
    // memory if the batch throws.
    s.mark_saved();
  }
  o.read_again = false;
  return true;
}

void OrderEngine::advance(std::int64_t now_ms) {
  const std::int64_t minute = floor_to(now_ms, kMinuteMs);
  // Further calls within the same minute, or with an earlier time, do nothing.
  if (minute <= last_minute_)
    return;
  last_minute_ = minute;
  std::set<std::string> changed;
  {
    std::lock_guard lock(changed_mutex_);
    // Swapped out under the mutex so that the reads below run without holding it.
    changed.swap(changed_);
  }
  if (!started_) {
    started_ = true;
    // The first pass reads the whole collection, which covers the changed paths just taken.
    for (const auto &d : store_.list_collection(orders_path_))
      read_order(d.path);
  } else {
    for (const std::string &path : changed)
      read_order(path);
  }
  if (std::none_of(orders_.begin(), orders_.end(),
                   [this](const auto &o) { return due_for_a_pass(o.second); }))
    return;
  std::vector<std::string> again;
  try {
    store_.write_documents([&](store::DocumentBatch &b) {
      for (auto &[path, o] : orders_)
        if (due_for_a_pass(o) && !count_order(b, path, o, minute))
          again.push_back(path);
    });
  } catch (...) {
    // What was counted in memory was not written: start again from the
    // documents.
    orders_.clear();
    // The reload happens in the next minute's call, since last_minute_ has already moved on.
    started_ = false;
    throw;
  }
  // Orders that changed during the pass join those reported meanwhile and are read again in the
  // next one.
  std::lock_guard lock(changed_mutex_);
  changed_.insert(again.begin(), again.end());
}

} // namespace lc::orders
