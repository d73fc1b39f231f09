/*
 * Adapts the SQLite store to the document backend: reads go straight to the store, and writes run
 * as one batch through commit_to_store. Commit handlers are fed by the store subscription and not
 * by commit(), so writes made elsewhere reach them the same way. The latest commit time, raised
 * from both paths, keeps read_time() from falling behind a commit already noted.
 */
#include "docstore/store_backend.hpp"

#include <boost/asio/post.hpp>
#include <stdexcept>

#include "docstore/status.hpp"

namespace lc::docstore {

namespace {

// Lets apply_batch read and write through the open batch. It holds only a reference, so it must
// not outlive the write_documents callback.
class BatchView : public CommitView {
public:
  explicit BatchView(store::DocumentBatch &batch) : batch_(batch) {}
  std::optional<Document> get(const std::string &path) override {
    auto d = batch_.get(path);
    if (!d)
      return std::nullopt;
    return from_store(*d);
  }
  void put(const Document &doc) override { batch_.set(doc.path, doc.fields); }
  void erase(const std::string &path) override { batch_.remove(path); }

private:
  store::DocumentBatch &batch_;
};

} // namespace

Document from_store(const store::Document &d) {
  // Fields that are not a JSON object, null for instance, become an empty object, so callers can
  // rely on getting one.
  return Document{d.path, d.fields().is_object() ? d.fields() : json::object(),
                  d.create_time_us, d.update_time_us};
}

StoreBackend::StoreBackend(store::Store &store, boost::asio::io_context &io)
    : store_(store), strand_(boost::asio::make_strand(io)), clock_([this] {
        // The store clock counts milliseconds and commits carry microseconds: at 5 ms it gives
        // 5000, and with a last commit at 5003 the larger value, 5003, is used.
        return std::max<Micros>(store_.clock().now_ms() * 1000,
                                last_commit_.load());
      }) {
  // Posted tasks hold only this weak pointer and not the backend, so one still queued after the
  // backend is gone finds no handlers and returns.
  std::weak_ptr<std::vector<ChangeHandler>> weak = handlers_;
  subscription_ =
      store_.subscribe_documents([this, weak](const store::DocumentCommit &c) {
        // Noted before the wanted check, so read times advance even for commits whose changes are
        // dropped.
        note_commit(c.commit_time_us);
        if (wanted_ && !wanted_())
          return;
        // Posted: the bus holds the store's publish lock, and the handlers read
        // the store. The committed versions are shared, not copied, until the
        // handlers run: a long back-fill commits far more documents than anyone
        // listens to.
        std::vector<std::pair<std::string, store::DocumentVersion>> changed;
        changed.reserve(c.changes.size());
        for (const auto &ch : c.changes)
          changed.emplace_back(ch.path, ch.after);
        boost::asio::post(strand_, [weak, time = c.commit_time_us,
                                    changed = std::move(changed)] {
          auto handlers = weak.lock();
          if (!handlers || handlers->empty())
            return;
          CommitResult result;
          result.commit_time = time;
          result.changes.reserve(changed.size());
          for (const auto &[path, after] : changed) {
            // An empty `after` tells handlers that the document was deleted.
            Change change{path, std::nullopt};
            if (after)
              change.after = from_store(*after);
            result.changes.push_back(std::move(change));
          }
          for (auto &h : *handlers)
            h(result);
        });
      });
}

// The callback uses this object's members, so the subscription ends before they are destroyed.
StoreBackend::~StoreBackend() { subscription_.reset(); }

void StoreBackend::note_commit(Micros time) {
  Micros prev = last_commit_.load();
  // A failed exchange reloads prev, so the loop stops once the stored time is at least `time`. If
  // 60 and 70 race over 50, the result is 70 in either order.
  while (time > prev && !last_commit_.compare_exchange_weak(prev, time)) {
  }
}

std::optional<Document> StoreBackend::get(const std::string &path) {
  auto d = store_.get_document(path);
  if (!d)
    return std::nullopt;
  return from_store(*d);
}

std::vector<Document> StoreBackend::list(const std::string &collection) {
  std::vector<Document> out;
  for (const auto &d : store_.list_collection(collection))
    out.push_back(from_store(d));
  return out;
}

CommitResult commit_to_store(store::Store &store, const json &writes,
                             const std::string &database) {
  CommitResult result;
  try {
    store.write_documents([&](store::DocumentBatch &batch) {
      BatchView view(batch);
      result = apply_batch(writes, view, batch.commit_time_us(), database);
    });
  } catch (const std::invalid_argument &e) {
    // Only invalid_argument is translated; an RpcError from the batch derives from runtime_error
    // and passes through with its own code.
    throw RpcError(Code::InvalidArgument, e.what());
  }
  return result;
}

CommitResult StoreBackend::commit(const json &writes,
                                  const std::string &database) {
  CommitResult result = commit_to_store(store_, writes, database);
  // Makes a read_time() right after this call cover the commit without relying on the
  // subscription; noting the same time twice changes nothing.
  note_commit(result.commit_time);
  return result;
}

Micros StoreBackend::read_time() { return clock_.now(); }

void StoreBackend::on_commit(ChangeHandler handler) {
  // Posted tasks read this list when they run, calling handlers in the order they were added.
  handlers_->push_back(std::move(handler));
}

} // namespace lc::docstore
