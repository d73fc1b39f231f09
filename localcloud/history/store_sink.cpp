/*
 * Stages documents in memory and writes them to the store in batches, while rows and events go
 * straight to the history tables. Outside a bulk run each document is flushed at once; inside one
 * they wait for a full slice, a listing, a realtime value or the end of the outermost run.
 */
#include "history/store_sink.hpp"

#include <mutex>

#include "docstore/values.hpp"
#include "livedb/tree.hpp"
#include "store/store.hpp"

namespace lc::history {

namespace {
// A long back-fill is committed in slices so one batch never holds everything.
constexpr std::size_t kSliceDocuments = 4000;
} // namespace

void StoreSink::write_document(const std::string &path,
                               const nlohmann::json &data) {
  // A second write to a staged path replaces its fields but keeps its first place in the order.
  auto [it, fresh] = staged_.try_emplace(path);
  if (fresh)
    order_.push_back(path);
  it->second = docstore::fields_from_plain(data);
  if (bulk_depth_ == 0 || staged_.size() >= kSliceDocuments)
    flush_documents();
}

std::optional<nlohmann::json>
StoreSink::read_document(const std::string &path) {
  // Staged fields are newer than the stored ones, so a read during a bulk run must look here
  // first.
  if (auto it = staged_.find(path); it != staged_.end())
    return docstore::plain_from_fields(it->second);
  auto doc = store_.get_document(path);
  if (!doc)
    return std::nullopt;
  return docstore::plain_from_fields(doc->fields());
}

std::map<std::string, nlohmann::json>
StoreSink::list_documents(const std::string &collection) {
  flush_documents();
  std::map<std::string, nlohmann::json> out;
  for (const store::Document &doc : store_.list_collection(collection))
    out.emplace(doc.path, docstore::plain_from_fields(doc.fields()));
  return out;
}

void StoreSink::set_realtime(const std::string &path,
                             const nlohmann::json &value) {
  // Documents staged before this value go out first, so listeners see the cycle
  // in order.
  flush_documents();
  live_.set(path, value);
}

void StoreSink::append_history_row(const MinuteRow &row) {
  history_.add_minute(row);
}

void StoreSink::append_event(const EventRecord &event) {
  history_.add_event(event);
  if (event.ts >= mirror_from_ms_)
    write_document(event.path(), event.data());
}

void StoreSink::begin_bulk() {
  // Runs may nest; just the outermost one begins and commits the history batch.
  if (bulk_depth_++ == 0)
    history_.begin();
}

void StoreSink::end_bulk() {
  if (bulk_depth_ == 0)
    return;
  if (--bulk_depth_ == 0) {
    flush_documents();
    history_.commit();
  }
}

void StoreSink::flush_documents() {
  if (staged_.empty())
    return;
  store_.write_documents([&](store::DocumentBatch &b) {
    // Each path is in the order once, so its fields can be moved out.
    for (const std::string &path : order_)
      b.set(path, std::move(staged_[path]));
  });
  staged_.clear();
  order_.clear();
}

std::shared_ptr<HistoryDb> shared_history(const std::string &data_dir) {
  static std::mutex mutex;
  // Weak pointers let a database close with its last user; the next call then opens it again.
  static std::map<std::string, std::weak_ptr<HistoryDb>> open;
  std::lock_guard lock(mutex);
  if (auto existing = open[data_dir].lock())
    return existing;
  auto db = std::make_shared<HistoryDb>(data_dir + "/history.sqlite");
  open[data_dir] = db;
  return db;
}

} // namespace lc::history
