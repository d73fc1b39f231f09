#pragma once
// The local cloud's store: one SQLite database (WAL) in the data folder, one
// connection behind one lock, and the one write path for documents. Every
// document write (simulator, function, client) goes through write_documents();
// after the commit, the changes are published on the document bus in commit
// order.
//
// Documents are addressed by their path relative to the database's document
// root, "collection/doc[/collection/doc...]" (for example "users/uid-1"), and
// hold their fields in Firestore's typed value encoding:
// {"name":{"stringValue":"x"}, ...}.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/bus.hpp"
#include "common/clock.hpp"
#include "store/sqlite.hpp"

namespace lc::store {

// A document's fields are held either parsed or as their stored text, parsed
// on first read: a document rewritten often and seldom read (an order's
// progress, every minute) then costs only its text, and a read that needs no
// fields parses none.
class Document {
public:
  Document() = default;
  Document(std::string path, nlohmann::json fields, std::int64_t create_time_us,
           std::int64_t update_time_us);
  // `text`: the typed field map as JSON text (an object).
  static Document from_text(std::string path, std::string text,
                            std::int64_t create_time_us,
                            std::int64_t update_time_us);

  // The typed field map (an object). Safe to call from several threads.
  const nlohmann::json &fields() const;
  // The stored text, when the document holds its fields as text.
  const std::string *stored_text() const {
    return body_ && body_->from_text ? &body_->text : nullptr;
  }

  std::string path; // "factories/demo-factory/machines/M1"
  std::int64_t create_time_us = 0;
  std::int64_t update_time_us = 0;

private:
  struct Body {
    bool from_text = false;
    std::string text;
    mutable std::once_flag parsed;
    mutable nlohmann::json fields;
  };
  std::shared_ptr<const Body> body_; // shared by copies: never changed
};

// Committed versions are shared, never copied: the store keeps the newest
// version of a hot document, and the same version is what the change hands to
// the subscribers.
using DocumentVersion = std::shared_ptr<const Document>;

struct DocumentChange {
  std::string path;
  DocumentVersion before; // none: the document was created
  DocumentVersion after;  // none: the document was deleted
};

// One committed batch: every change of one write_documents() call, with its
// commit time.
struct DocumentCommit {
  std::int64_t commit_time_us = 0;
  std::vector<DocumentChange> changes;
};

// The newest committed version of recently written documents, so that rewriting
// a hot document (a gateway's live board, every few seconds) needs no read and
// parse of the version it replaces. Bounded by the size of the documents'
// stored text; used under the store lock only.
class RecentDocuments {
public:
  explicit RecentDocuments(std::size_t budget_bytes) : budget_(budget_bytes) {}
  DocumentVersion find(const std::string &path);
  void put(DocumentVersion doc, std::size_t text_bytes);
  void erase(const std::string &path);

private:
  struct Entry {
    DocumentVersion doc;
    std::size_t bytes;
    std::list<std::string>::iterator use;
  };
  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> uses_; // most recently used first
};

// When a written version reaches the database file. Deferred is for a
// document that is worked out again from what is saved (an order's progress,
// rewritten every minute): it is published, read and listed at once, and saved
// with the document's next version written Now, once the versions not saved
// add up to a budget, or when the store closes. A crash loses it.
enum class Saving { Now, Deferred };

// Committed versions written Deferred and not saved yet, by path. Used under
// the store lock only.
struct UnsavedDocuments {
  DocumentVersion find(const std::string &path) const;
  std::unordered_map<std::string, DocumentVersion> versions;
  std::size_t bytes = 0; // of their stored text
};

// A batch being written inside one transaction. get() sees the batch's own
// staged writes.
class DocumentBatch {
public:
  std::optional<Document> get(const std::string &path);
  // The update time get() would answer (none: missing), without copying or
  // parsing the fields: a version check on a large document stays cheap.
  std::optional<std::int64_t> update_time_us(const std::string &path);
  // Replaces the whole field map (creates the document when missing).
  void set(const std::string &path, nlohmann::json fields);
  // The same with the field map as its stored text (a JSON object, typed), for
  // a writer that writes the text itself.
  void set_text(const std::string &path, std::string text,
                Saving saving = Saving::Now);
  void remove(const std::string &path);
  // The commit time every write of this batch gets (also what server timestamps
  // resolve to).
  std::int64_t commit_time_us() const { return commit_time_us_; }

private:
  friend class Store;
  DocumentBatch(Database &db, RecentDocuments &recent,
                const UnsavedDocuments &unsaved, std::int64_t t)
      : db_(db), recent_(recent), unsaved_(unsaved), commit_time_us_(t) {}
  // The create time a write of the document keeps (checks the path).
  std::int64_t created_time(const std::string &path);
  // The committed version of a document this batch has not touched yet.
  DocumentVersion committed(const std::string &path);
  Database &db_;
  RecentDocuments &recent_;
  const UnsavedDocuments &unsaved_;
  std::int64_t commit_time_us_;
  std::map<std::string, std::optional<Document>>
      staged_;                                    // none: deleted in this batch
  std::map<std::string, DocumentVersion> before_; // state before the batch
  std::set<std::string, std::less<>> deferred_; // staged with Saving::Deferred
};

// "a/b/c/d" -> "a/b/c" ; "users/u1" -> "users"
std::string parent_collection(std::string_view document_path);
// "a/b/c/d" -> "c"
std::string collection_id(std::string_view document_path);
// A document path: an even number of non-empty segments without "." / ".." /
// "__x__" names.
bool valid_document_path(std::string_view path);

class Store {
public:
  Store(const std::filesystem::path &database_file, const Clock &clock);
  // Saves what was written Deferred.
  ~Store();
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;

  // Runs fn inside one IMMEDIATE transaction under the store lock, for a
  // module's own tables (users, realtime leaves, history). An exception rolls
  // the transaction back.
  template <class F>
  auto transact(F &&fn) -> decltype(fn(std::declval<Database &>())) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    if constexpr (std::is_void_v<decltype(fn(db_))>) {
      fn(db_);
      tx.commit();
    } else {
      auto result = fn(db_);
      tx.commit();
      return result;
    }
  }
  // Read-only access under the store lock (no transaction). The documents
  // table is read only through the methods below, which know of the versions
  // not saved yet.
  template <class F>
  auto read(F &&fn) -> decltype(fn(std::declval<Database &>())) {
    std::lock_guard lock(mutex_);
    return fn(db_);
  }
  // Creates a module's tables ("CREATE TABLE IF NOT EXISTS ...") the first
  // time this store is given them; the functions that give them before each
  // use then cost a look-up, not a statement.
  void ensure_schema(std::string_view sql);

  std::optional<Document> get_document(const std::string &path);
  // Documents directly inside a collection ("factories/f1/machines"), ordered
  // by path.
  std::vector<Document> list_collection(const std::string &collection_path);
  // Every document whose collection id is the given one, anywhere
  // (collection-group reads).
  std::vector<Document> collection_group(const std::string &collection_id);
  // Collection ids directly under a document ("" for the root).
  std::vector<std::string>
  list_collection_ids(const std::string &document_path);

  // The one write path for documents. fn stages writes; throwing aborts the
  // whole batch. Answers the commit time. Subscribers see the batch after it is
  // committed.
  DocumentCommit
  write_documents(const std::function<void(DocumentBatch &)> &fn);

  Subscription
  subscribe_documents(std::function<void(const DocumentCommit &)> callback) {
    return document_bus_.subscribe(std::move(callback));
  }

  const Clock &clock() const { return clock_; }

private:
  std::int64_t next_commit_time_us();
  // Writes the Deferred versions to the file (store lock held).
  void save_unsaved();

  const Clock &clock_;
  std::mutex mutex_;
  Database db_;
  std::set<std::string, std::less<>> schemas_; // given to ensure_schema
  std::int64_t last_commit_us_ = 0;
  RecentDocuments recent_{8u << 20};
  UnsavedDocuments unsaved_;
  std::string
      text_; // the fields of the document being written, reused between writes
  Bus<DocumentCommit> document_bus_;
  std::recursive_mutex publish_mutex_;
};

} // namespace lc::store
