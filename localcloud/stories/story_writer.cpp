/*
 * Keeps a stored story for recent production days that have ended. The simulated time comes in
 * through after_advance and wakes the thread in run, which rebuilds the days marked stale and then
 * lets write_due fill in days that have no story yet. Both ways end in build, which gathers the
 * timetable, the history's origin and the earlier stories and writes the result. mutex_ guards
 * what the threads hand each other, build_mutex_ the rewriting of a story, and the two are not
 * held together.
 */
#include "stories/story_writer.hpp"

#include "common/log.hpp"
#include "docstore/values.hpp"
#include "factory/production_day.hpp"
#include "history/history_db.hpp"
#include "store/store.hpp"
#include "stories/day_story.hpp"

namespace lc::stories {
namespace {

using nlohmann::json;

constexpr std::size_t kEarlierDays = 30;

std::string shift_config_path(const std::string &factory_id) {
  return "factory_configs/" + factory_id + "/shift_config/current";
}

} // namespace

StoryWriter::StoryWriter(reports::ReportSources sources, std::string factory_id,
                         std::vector<reports::ReportMachine> machines,
                         WriterOptions options)
    : sources_(sources), factory_id_(std::move(factory_id)),
      machines_(std::move(machines)), options_(options) {}

StoryWriter::~StoryWriter() { stop(); }

void StoryWriter::start_thread() {
  thread_ = std::thread([this] { run(); });
}

// The flag is set under mutex_ so that run cannot miss it between testing its condition and going
// to sleep. A round in progress finishes before the join returns, and joinable() lets stop run
// twice or without start_thread.
void StoryWriter::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

void StoryWriter::after_advance(std::int64_t now_ms) {
  {
    std::lock_guard lock(mutex_);
    now_ms_ = now_ms;
  }
  wake_.notify_all();
}

void StoryWriter::run() {
  std::int64_t done_at = 0;
  for (;;) {
    std::int64_t now = 0;
    std::set<std::int64_t> stale;
    {
      std::unique_lock lock(mutex_);
      // done_at starts at 0 like now_ms_, so no time counts as new until one arrives. Several
      // advances during a long build lead to one further round at the latest time.
      wake_.wait(lock, [&] {
        return stopping_ || now_ms_ != done_at || !stale_days_.empty();
      });
      if (stopping_)
        return;
      now = done_at = now_ms_;
      stale.swap(stale_days_);
    }
    try {
      for (const std::int64_t day : stale)
        build(civil_from_days(day), now);
      write_due(now);
    } catch (const std::exception &e) {
      log::warn("stories", "A day story could not be written.",
                {{"error", e.what()}});
    }
  }
}

std::optional<json> StoryWriter::stored(CivilDate date) const {
  const auto doc =
      sources_.store.get_document(day_story_path(factory_id_, date));
  if (!doc)
    return std::nullopt;
  return docstore::plain_from_fields(doc->fields());
}

std::optional<std::int64_t> StoryWriter::origin_ms() const {
  const auto text = sources_.history.meta("origin_ms");
  if (!text)
    return std::nullopt;
  // An origin that is not a number counts as none, and refusal then turns every day down.
  try {
    return std::stoll(*text);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

namespace {

factory::ShiftTimetable timetable_of(store::Store &store,
                                     const std::string &factory_id) {
  const auto doc = store.get_document(shift_config_path(factory_id));
  return factory::parse_shift_timetable(
      doc ? docstore::plain_from_fields(doc->fields()) : json::object());
}

TimeZone zone_of(const factory::ShiftTimetable &t) {
  if (auto z = TimeZone::load(t.timezone))
    return *z;
  return *TimeZone::load(kDemoZone);
}

} // namespace

void StoryWriter::write_due(std::int64_t now_ms) {
  const auto timetable = timetable_of(sources_.store, factory_id_);
  const TimeZone zone = zone_of(timetable);
  const auto open =
      factory::production_day_at(timetable, zone, now_ms - options_.delay_ms);
  const std::int64_t newest = days_from_civil(open.date) - 1;
  // Oldest first, because build reads the stories already stored for the days before. At 07:30 on
  // the 15th, with days from 06:00, the delayed time is 06:45, so the newest day is the 14th and
  // the loop starts at 14 - 8 + 1, the 7th. At 06:30 the newest would still be the 13th.
  for (std::int64_t day = newest - options_.first_days + 1; day <= newest;
       ++day) {
    const CivilDate date = civil_from_days(day);
    if (refusal(date, now_ms).empty() && !stored(date))
      build(date, now_ms);
  }
}

std::string StoryWriter::refusal(CivilDate date, std::int64_t now_ms) const {
  const auto timetable = timetable_of(sources_.store, factory_id_);
  const auto day = factory::production_day(timetable, zone_of(timetable), date);
  if (day.end_ms > now_ms)
    return "The production day " + day_key(date) + " has not ended yet.";
  const auto origin = origin_ms();
  if (!origin || day.end_ms <= *origin)
    return "The production day " + day_key(date) +
           " is before the factory's history starts.";
  return {};
}

json StoryWriter::build(CivilDate date, std::int64_t now_ms) {
  std::lock_guard lock(build_mutex_);
  StorySources s{sources_,        factory_id_,
                 machines_,       timetable_of(sources_.store, factory_id_),
                 TimeZone::utc(), origin_ms()};
  s.zone = zone_of(s.timetable);
  std::vector<json> earlier;
  // Days without a story are skipped, so the list can have gaps; counting back from the day before
  // gives the newest-first order build_day_story takes.
  for (std::size_t i = 1; i <= kEarlierDays; ++i)
    if (auto doc = stored(civil_from_days(days_from_civil(date) -
                                          static_cast<std::int64_t>(i))))
      earlier.push_back(std::move(*doc));
  json doc = build_day_story(s, date, now_ms, earlier);
  // A rebuild carries over the first build time and raises the revision; the stored stale mark is
  // not copied.
  if (const auto before = stored(date)) {
    doc["first_built_at_ms"] =
        before->value("first_built_at_ms", doc["built_at_ms"]);
    doc["revision"] = before->value("revision", 0) + 1;
  }
  const std::string path = day_story_path(factory_id_, date);
  sources_.store.write_documents([&](store::DocumentBatch &batch) {
    batch.set(path, docstore::fields_from_plain(doc));
  });
  return doc;
}

json StoryWriter::mark_stale(CivilDate date, std::int64_t now_ms) {
  json doc;
  {
    std::lock_guard lock(build_mutex_);
    const auto before = stored(date);
    if (before) {
      doc = *before;
      doc["stale"] = true;
      const std::string path = day_story_path(factory_id_, date);
      sources_.store.write_documents([&](store::DocumentBatch &batch) {
        batch.set(path, docstore::fields_from_plain(doc));
      });
    }
  }
  // build locks build_mutex_ itself, and a std::mutex must not be locked twice by one thread, so
  // the block above has to end first.
  if (doc.is_null())
    return build(date, now_ms);
  {
    std::lock_guard lock(mutex_);
    stale_days_.insert(days_from_civil(date));
  }
  wake_.notify_all();
  return doc;
}

} // namespace lc::stories
