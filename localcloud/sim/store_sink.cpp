/*
 * Stages document writes and passes them to the store in batches, while minutes and events go
 * straight to the history tables. Outside a bulk run a document is flushed at once; inside one it
 * waits until 4000 distinct paths are staged, a realtime value is set or the outermost bulk ends.
 */
#include "sim/store_sink.hpp"

#include <mutex>

#include "livedb/tree.hpp"
#include "store/store.hpp"
#include "docstore/values.hpp"

namespace lc::sim {

namespace {
// A long back-fill is committed in slices so one batch never holds everything.
constexpr std::size_t kSliceDocuments = 4000;
} // namespace

void StoreSink::writeDocument(const std::string &path,
                              const nlohmann::json &data) {
  auto [it, fresh] = staged_.try_emplace(path);
  // A path rewritten while staged keeps its first place but takes the newest fields. order_ thus
  // names it once, which the move in flushDocuments relies on.
  if (fresh)
    order_.push_back(path);
  it->second = docstore::fieldsFromPlain(data);
  if (bulkDepth_ == 0 || staged_.size() >= kSliceDocuments)
    flushDocuments();
}

std::optional<nlohmann::json> StoreSink::readDocument(const std::string &path) {
  if (auto it = staged_.find(path); it != staged_.end())
    return docstore::plainFromFields(it->second);
  auto doc = store_.get_document(path);
  if (!doc)
    return std::nullopt;
  return docstore::plainFromFields(doc->fields);
}

void StoreSink::setRealtime(const std::string &path,
                            const nlohmann::json &value) {
  // Documents staged before this value go out first, so listeners see the cycle
  // in order.
  flushDocuments();
  live_.set(path, value);
}

void StoreSink::appendHistoryRow(const MinuteRow &row) {
  history_.addMinute(row);
}

void StoreSink::appendEvent(const EventRecord &event) {
  history_.addEvent(event);
  if (event.ts >= mirrorFromMs_)
    writeDocument(event.path(), event.data());
}

void StoreSink::beginBulk() {
  if (bulkDepth_++ == 0)
    history_.begin();
}

void StoreSink::endBulk() {
  // An unmatched end is ignored, so the depth cannot fall below zero.
  if (bulkDepth_ == 0)
    return;
  if (--bulkDepth_ == 0) {
    flushDocuments();
    history_.commit();
  }
}

void StoreSink::flushDocuments() {
  if (staged_.empty())
    return;
  store_.write_documents([&](store::DocumentBatch &b) {
    for (const std::string &path : order_)
      b.set(path, std::move(staged_[path]));
  });
  staged_.clear();
  order_.clear();
}

std::shared_ptr<HistoryDb> sharedHistory(const std::string &dataDir) {
  static std::mutex mutex;
  // Weak pointers let a database close with its last user; a later call for that folder opens it
  // anew.
  static std::map<std::string, std::weak_ptr<HistoryDb>> open;
  std::lock_guard lock(mutex);
  if (auto existing = open[dataDir].lock())
    return existing;
  auto db = std::make_shared<HistoryDb>(dataDir + "/history.sqlite");
  open[dataDir] = db;
  return db;
}

} // namespace lc::sim
