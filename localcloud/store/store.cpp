/*
 * Keeps documents in an SQLite table and answers reads from memory where a committed version is
 * held there. A write runs through write_documents: the callback stages versions in a
 * DocumentBatch, these are upserted, deleted or held back, and after the commit the in-memory
 * versions are updated and the changes published. Single reads look in unsaved_, then recent_,
 * then the file; listings merge unsaved_ into the rows of the file. One mutex guards the
 * connection and this in-memory state, and the helpers that do not lock expect it to be held.
 */
#include "store/store.hpp"

#include <algorithm>

#include "common/json_text.hpp"
#include "common/log.hpp"

namespace lc::store {
using nlohmann::json;

namespace {
// The documents table's form, kept in the file's user_version. A file from
// before the version was kept reads 0: with the documents table present it
// holds this form already and is taken as version 1.
constexpr int kSchemaVersion = 1;
// parent and collection_id are both derived from path and stored so that the two indexes can serve
// list_collection and collection_group.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE documents (
  path TEXT PRIMARY KEY,
  parent TEXT NOT NULL,
  collection_id TEXT NOT NULL,
  fields TEXT NOT NULL,
  create_time_us INTEGER NOT NULL,
  update_time_us INTEGER NOT NULL
);
CREATE INDEX documents_parent ON documents(parent);
CREATE INDEX documents_collection ON documents(collection_id);
)sql";

void create_schema(Database &db, const std::filesystem::path &file) {
  std::int64_t found = 0;
  if (auto version = db.prepare("PRAGMA user_version"); version.step())
    found = version.integer(0);
  if (found == kSchemaVersion)
    return;
  if (found > kSchemaVersion)
    throw SqliteError("The database " + file.string() +
                      " was written by a newer local cloud.");
  // The table and its version number are written in one transaction, so a failure between them
  // leaves neither behind.
  Transaction tx(db);
  if (!db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name "
                  "= 'documents'")
           .step())
    db.exec(kSchema);
  db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  tx.commit();
}

// The statement is shared through the connection's cache, so both ways out reset it; left on a
// row, it would keep a read snapshot open.
std::optional<Document> read_document(Database &db, const std::string &path) {
  // Every write of a document first looks for the version it replaces.
  auto &st = db.cached("SELECT fields, create_time_us, update_time_us FROM "
                       "documents WHERE path = ?");
  st.bind(1, path);
  if (!st.step()) {
    st.reset();
    return std::nullopt;
  }
  Document doc =
      Document::from_text(path, st.text(0), st.integer(1), st.integer(2));
  st.reset();
  return doc;
}

// Expects the columns path, fields, create time and update time, in that order. The fields stay
// text here, so listing many documents parses none of them.
std::vector<Document> read_many(Statement &st) {
  std::vector<Document> out;
  while (st.step())
    out.push_back(Document::from_text(st.text(0), st.text(1), st.integer(2),
                                      st.integer(3)));
  return out;
}

// Serialises into a buffer that keeps its capacity: a fresh string for each
// large document would be allocated and freed again on every write.
void dump_fields(const json &fields, std::string &out) {
  JsonText(out).value(fields);
}

// Deferred versions are saved at the latest once their text adds up to this.
constexpr std::size_t kUnsavedBudget = 8u << 20;

void upsert_document(Database &db, const Document &doc,
                     const std::string &text) {
  auto &upsert =
      db.cached("INSERT INTO documents(path, parent, collection_id, fields, "
                "create_time_us, update_time_us) "
                "VALUES(?,?,?,?,?,?) ON CONFLICT(path) DO UPDATE SET fields "
                "= excluded.fields, "
                "update_time_us = excluded.update_time_us");
  // The derived strings are temporaries that are gone before run(), so they go through bind. Only
  // text, which the caller keeps alive until this function returns, is bound unowned.
  upsert.bind(1, doc.path)
      .bind(2, parent_collection(doc.path))
      .bind(3, collection_id(doc.path));
  upsert.bind_unowned(4, text)
      .bind(5, doc.create_time_us)
      .bind(6, doc.update_time_us);
  upsert.run();
}

// Keeps empty segments so that the caller can refuse them: "a//b" gives "a", "", "b", and "a/"
// gives "a", "". The views point into path and live no longer than its characters.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    out.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos)
      break;
    start = slash + 1;
  }
  return out;
}
} // namespace

Document::Document(std::string p, json fields, std::int64_t created,
                   std::int64_t updated)
    : path(std::move(p)), create_time_us(created), update_time_us(updated) {
  auto body = std::make_shared<Body>();
  body->fields = std::move(fields);
  body_ = std::move(body);
}

// Does not look at the text: malformed JSON shows up as an exception from the first fields() call,
// not here.
Document Document::from_text(std::string path, std::string text,
                             std::int64_t created, std::int64_t updated) {
  Document d;
  d.path = std::move(path);
  d.create_time_us = created;
  d.update_time_us = updated;
  auto body = std::make_shared<Body>();
  body->from_text = true;
  body->text = std::move(text);
  d.body_ = std::move(body);
  return d;
}

// The reference points into the body shared by all copies of the document, so it stays valid while
// one of them lives. A default-constructed document has no body and answers an empty object.
const json &Document::fields() const {
  static const json kNone = json::object();
  if (!body_)
    return kNone;
  // call_once lets one thread parse while others wait for the result. If the parse throws, the
  // flag stays unset and the next call tries again.
  if (body_->from_text)
    std::call_once(body_->parsed,
                   [b = body_.get()] { b->fields = json::parse(b->text); });
  return body_->fields;
}

std::string parent_collection(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string()
                                         : std::string(path.substr(0, slash));
}

std::string collection_id(std::string_view path) {
  const auto parent = parent_collection(path);
  const auto slash = parent.rfind('/');
  return slash == std::string::npos ? parent : parent.substr(slash + 1);
}

// The limits count bytes, not characters. An odd number of segments names a collection: "users" is
// refused, "users/u1" passes.
bool valid_document_path(std::string_view path) {
  if (path.empty() || path.size() > 6144)
    return false;
  const auto parts = segments(path);
  if (parts.size() % 2 != 0)
    return false;
  for (auto p : parts) {
    if (p.empty() || p == "." || p == ".." || p.size() > 1500)
      return false;
    // The minimum of 4 keeps the two markers from overlapping: "___" is allowed, while "____" is
    // refused.
    if (p.size() >= 4 && p.substr(0, 2) == "__" &&
        p.substr(p.size() - 2) == "__")
      return false;
  }
  return true;
}

DocumentVersion RecentDocuments::find(const std::string &path) {
  auto it = entries_.find(path);
  if (it == entries_.end())
    return nullptr;
  // splice relinks the list node without invalidating iterators, so the position stored in the
  // entry stays good.
  uses_.splice(uses_.begin(), uses_, it->second.use);
  return it->second.doc;
}

void RecentDocuments::put(DocumentVersion doc, std::size_t text_bytes) {
  if (text_bytes > budget_) {
    // The older version has to go as well, or find() would go on answering it after the rewrite.
    erase(doc->path);
    return;
  }
  // A rewritten document keeps its entry: only its version and size change.
  if (auto it = entries_.find(doc->path); it != entries_.end()) {
    // bytes_ still includes the old size, so subtracting it first cannot wrap below zero.
    bytes_ = bytes_ - it->second.bytes + text_bytes;
    it->second.doc = std::move(doc);
    it->second.bytes = text_bytes;
    uses_.splice(uses_.begin(), uses_, it->second.use);
  } else {
    uses_.push_front(doc->path);
    bytes_ += text_bytes;
    // The key comes from the list, not from doc->path, because doc is moved from in the same call
    // and the order of the arguments is not fixed.
    entries_.emplace(uses_.front(),
                     Entry{std::move(doc), text_bytes, uses_.begin()});
  }
  // The entry just put is the most recent and fits: the others make room.
  while (bytes_ > budget_)
    erase(uses_.back());
}

void RecentDocuments::erase(const std::string &path) {
  auto it = entries_.find(path);
  if (it == entries_.end())
    return;
  bytes_ -= it->second.bytes;
  // path may refer to this very list node, as when put() evicts uses_.back(), so it must not be
  // read from here on; the last step uses the iterator.
  uses_.erase(it->second.use);
  entries_.erase(it);
}

// Null means that no unsaved version is held; the document may still exist in the file.
DocumentVersion UnsavedDocuments::find(const std::string &path) const {
  const auto it = versions.find(path);
  return it == versions.end() ? nullptr : it->second;
}

namespace {
// The committed version when memory holds it: one not saved yet comes before
// any older one kept as recent.
DocumentVersion held_in_memory(const UnsavedDocuments &unsaved,
                               RecentDocuments &recent,
                               const std::string &path) {
  if (auto v = unsaved.find(path))
    return v;
  return recent.find(path);
}
} // namespace

// A path removed in this batch is staged as an empty optional, which is answered as missing
// without falling back to the committed version.
std::optional<Document> DocumentBatch::get(const std::string &path) {
  if (auto it = staged_.find(path); it != staged_.end())
    return it->second;
  if (const auto v = committed(path))
    return *v;
  return std::nullopt;
}

std::optional<std::int64_t>
DocumentBatch::update_time_us(const std::string &path) {
  if (auto it = staged_.find(path); it != staged_.end())
    return it->second ? std::optional(it->second->update_time_us)
                      : std::nullopt;
  if (const auto held = held_in_memory(unsaved_, recent_, path))
    return held->update_time_us;
  // Selects the time alone, so a large fields column is not copied out just for a version check.
  auto &st = db_.cached("SELECT update_time_us FROM documents WHERE path = ?");
  st.bind(1, path);
  std::optional<std::int64_t> out;
  if (st.step())
    out = st.integer(0);
  st.reset();
  return out;
}

DocumentVersion DocumentBatch::committed(const std::string &path) {
  // The cache keeps it until the commit replaces it: a batch that fails
  // leaves the committed version where it was.
  if (auto held = held_in_memory(unsaved_, recent_, path))
    return held;
  // A version read from the file is not added to recent_ here; write_documents decides that after
  // the commit.
  if (auto stored = read_document(db_, path))
    return std::make_shared<const Document>(std::move(*stored));
  return nullptr;
}

void DocumentBatch::set(const std::string &path, json fields) {
  if (!fields.is_object())
    throw std::invalid_argument("Document fields must be an object.");
  // Must come before the assignment to staged_: it checks the path and, on the first touch,
  // records the version before the batch, which it recognises by the path not being staged yet.
  const std::int64_t created = created_time(path);
  staged_[path] = Document{path, std::move(fields), created, commit_time_us_};
  // The last write of a path decides how it is saved, so this drops a Deferred mark left by an
  // earlier set_text.
  deferred_.erase(path);
}

void DocumentBatch::set_text(const std::string &path, std::string text,
                             Saving saving) {
  // Looks at the first character only, without parsing, so text with leading white space is
  // refused.
  if (text.empty() || text.front() != '{')
    throw std::invalid_argument("Document fields must be an object.");
  const std::int64_t created = created_time(path);
  staged_[path] =
      Document::from_text(path, std::move(text), created, commit_time_us_);
  if (saving == Saving::Deferred)
    deferred_.insert(path);
  else
    deferred_.erase(path);
}

std::int64_t DocumentBatch::created_time(const std::string &path) {
  if (!valid_document_path(path))
    throw std::invalid_argument("The document path \"" + path +
                                "\" is not valid.");
  std::int64_t created = commit_time_us_;
  if (auto it = staged_.find(path); it != staged_.end()) {
    if (it->second)
      created = it->second->create_time_us;
  } else {
    // Recorded on the first touch only, even when null, so that several writes of one path still
    // publish the state before the whole batch.
    auto &before = before_[path];
    before = committed(path);
    if (before)
      created = before->create_time_us;
  }
  return created;
}

// Removing a missing document is no error: before and after are then both empty, and
// write_documents leaves the path out of the commit.
void DocumentBatch::remove(const std::string &path) {
  if (!staged_.count(path))
    before_[path] = committed(path);
  staged_[path] = std::nullopt;
  deferred_.erase(path);
}

Store::Store(const std::filesystem::path &file, const Clock &clock)
    : clock_(clock), db_(file) {
  create_schema(db_, file);
  // Starting from the newest saved time keeps commit times rising after a reopen, even if the
  // clock now reads earlier. An empty table gives 0.
  auto st =
      db_.prepare("SELECT COALESCE(MAX(update_time_us), 0) FROM documents");
  if (st.step())
    last_commit_us_ = st.integer(0);
}

// An exception leaving a destructor would end the process, so a failed save is logged and those
// versions are lost.
Store::~Store() {
  try {
    std::lock_guard lock(mutex_);
    save_unsaved();
  } catch (const std::exception &e) {
    log::error("store", "The documents written last could not be saved.",
               {{"error", e.what()}});
  }
}

// Opens a transaction of its own, so it must not be called inside another one; write_documents
// calls it before starting its own.
void Store::save_unsaved() {
  if (unsaved_.versions.empty())
    return;
  {
    Transaction tx(db_);
    // stored_text() is not null here: versions become Deferred only through set_text, which keeps
    // the text.
    for (const auto &[path, doc] : unsaved_.versions)
      upsert_document(db_, *doc, *doc->stored_text());
    tx.commit();
  }
  // Runs only after the commit, so a failed save leaves every version in unsaved_ for another try.
  // The size is read before doc is moved away.
  for (auto &[path, doc] : unsaved_.versions) {
    const std::size_t bytes = doc->stored_text()->size();
    recent_.put(std::move(doc), bytes);
  }
  unsaved_.versions.clear();
  unsaved_.bytes = 0;
}

void Store::ensure_schema(std::string_view sql) {
  std::lock_guard lock(mutex_);
  if (schemas_.find(sql) != schemas_.end())
    return;
  db_.exec(sql);
  // Remembered only once exec has succeeded, so a failed script is run again next time. The key is
  // the exact SQL text.
  schemas_.emplace(sql);
}

std::int64_t Store::next_commit_time_us() {
  // Strictly increasing, so update times order writes even within one
  // millisecond.
  const std::int64_t now = clock_.now_ms() * 1000;
  // With a last time of 5000000 and a clock at 5000 ms, now is 5000000 as well, and the commit
  // gets 5000001.
  last_commit_us_ = std::max(now, last_commit_us_ + 1);
  return last_commit_us_;
}

std::optional<Document> Store::get_document(const std::string &path) {
  std::lock_guard lock(mutex_);
  if (const auto held = held_in_memory(unsaved_, recent_, path))
    return *held;
  return read_document(db_, path);
}

namespace {
// A listing of the file with the versions not saved yet in their places:
// listing them must not save them, or every listing between two engine passes
// would write every order's progress.
std::vector<Document>
with_unsaved(std::vector<Document> listed, const UnsavedDocuments &unsaved,
             const std::function<bool(std::string_view)> &in_listing) {
  std::vector<DocumentVersion> newer;
  for (const auto &[path, doc] : unsaved.versions)
    if (in_listing(path))
      newer.push_back(doc);
  if (newer.empty())
    return listed;
  // The merge below needs both sides in the same order. SQLite's default text order compares
  // bytes, as std::string does.
  std::sort(newer.begin(), newer.end(),
            [](const auto &a, const auto &b) { return a->path < b->path; });
  std::vector<Document> out;
  out.reserve(listed.size() + newer.size());
  auto next = newer.begin();
  // Listed a/1, a/3 with unsaved a/2, a/3 gives a/1, a/2, a/3, the last two from memory: an
  // unsaved version replaces the row of the same path.
  for (Document &doc : listed) {
    for (; next != newer.end() && (*next)->path < doc.path; ++next)
      out.push_back(**next);
    if (next != newer.end() && (*next)->path == doc.path)
      out.push_back(**next++);
    else
      out.push_back(std::move(doc));
  }
  for (; next != newer.end(); ++next)
    out.push_back(**next);
  return out;
}

// The id of the collection directly under `document_path` ("" for the root)
// that holds the collection `parent`, when `parent` lies under it.
std::optional<std::string> collection_under(std::string_view document_path,
                                            std::string_view parent) {
  if (document_path.empty()) {
    if (parent.find('/') != std::string_view::npos)
      return std::nullopt;
    return std::string(parent);
  }
  // The slash test keeps a document "users/u1" from claiming collections of "users/u10".
  if (parent.size() <= document_path.size() ||
      parent.substr(0, document_path.size()) != document_path ||
      parent[document_path.size()] != '/')
    return std::nullopt;
  // For document "users/u1", a parent "users/u1/a/b/c" leaves "a/b/c" and answers "a", so a
  // collection shows up even when only deeper documents exist.
  const auto rest = parent.substr(document_path.size() + 1);
  return std::string(rest.substr(0, rest.find('/')));
}
} // namespace

std::vector<Document>
Store::list_collection(const std::string &collection_path) {
  std::lock_guard lock(mutex_);
  auto st = db_.prepare("SELECT path, fields, create_time_us, update_time_us "
                        "FROM documents WHERE parent = ? ORDER BY path");
  st.bind(1, collection_path);
  // The condition must match the WHERE clause above, or unsaved documents would be missing from
  // the listing or wrongly added.
  return with_unsaved(read_many(st), unsaved_, [&](std::string_view path) {
    return parent_collection(path) == collection_path;
  });
}

std::vector<Document> Store::collection_group(const std::string &id) {
  std::lock_guard lock(mutex_);
  auto st = db_.prepare("SELECT path, fields, create_time_us, update_time_us "
                        "FROM documents WHERE collection_id = ? ORDER BY path");
  st.bind(1, id);
  return with_unsaved(read_many(st), unsaved_, [&](std::string_view path) {
    return collection_id(path) == id;
  });
}

std::vector<std::string>
Store::list_collection_ids(const std::string &document_path) {
  std::lock_guard lock(mutex_);
  // Collections exist only through their documents; a parent may itself be
  // missing.
  auto st = document_path.empty()
                ? db_.prepare("SELECT DISTINCT parent FROM documents WHERE "
                              "instr(parent, '/') = 0")
                : db_.prepare("SELECT DISTINCT parent FROM documents WHERE "
                              "parent LIKE ? ESCAPE '\\'");
  std::string prefix;
  if (!document_path.empty()) {
    // Escapes the LIKE wildcards, so "a_b" matches only a real underscore. LIKE ignores ASCII case
    // by default; the exact comparison in collection_under drops such extra rows.
    for (char c : document_path) {
      if (c == '%' || c == '_' || c == '\\')
        prefix.push_back('\\');
      prefix.push_back(c);
    }
    st.bind(1, prefix + "/%");
  }
  // Different parents can give the same id, so DISTINCT in the query is not enough; the set also
  // sorts the answer.
  std::set<std::string> ids;
  while (st.step())
    if (auto id = collection_under(document_path, st.text(0)))
      ids.insert(std::move(*id));
  for (const auto &[path, doc] : unsaved_.versions)
    if (auto id = collection_under(document_path, parent_collection(path)))
      ids.insert(std::move(*id));
  return {ids.begin(), ids.end()};
}

DocumentCommit
Store::write_documents(const std::function<void(DocumentBatch &)> &fn) {
  DocumentCommit commit;
  std::unique_lock lock(mutex_);
  // Done before the new transaction opens. The sum is checked only here, so one batch can take it
  // past the budget until the next write.
  if (unsaved_.bytes >= kUnsavedBudget)
    save_unsaved();
  {
    Transaction tx(db_);
    DocumentBatch batch(db_, recent_, unsaved_, next_commit_time_us());
    // fn runs with mutex_ held, and that mutex is not recursive: fn must work through the batch
    // and not call Store methods that lock.
    fn(batch);
    auto &del = db_.cached("DELETE FROM documents WHERE path = ?");
    std::vector<std::size_t> text_bytes;
    for (auto &[path, staged] : batch.staged_) {
      auto &before = batch.before_[path];
      // Created and removed within the same batch, or removed while missing: nothing to write or
      // publish.
      if (!before && !staged)
        continue;
      DocumentVersion after;
      if (staged) {
        after = std::make_shared<const Document>(std::move(*staged));
        const std::string *text = after->stored_text();
        if (!text) {
          // clear() keeps the capacity for the next document. text then points at this shared
          // buffer, so it is good only until the next iteration.
          text_.clear();
          dump_fields(after->fields(), text_);
          text = &text_;
        }
        if (!batch.deferred_.count(path))
          upsert_document(db_, *after, *text);
        // Pushed once for each change, in step with commit.changes, because the loop after the
        // commit pairs the two by index.
        text_bytes.push_back(text->size());
      } else {
        del.bind(1, path);
        del.run();
        text_bytes.push_back(0);
      }
      commit.changes.push_back(
          DocumentChange{path, std::move(before), std::move(after)});
    }
    // unsaved_ and recent_ are changed only after this succeeds, so an aborted batch leaves them
    // matching the committed state.
    tx.commit();
    commit.commit_time_us = batch.commit_time_us();
    // Rewritten documents are the ones written again and again; one written for
    // the first time (an event, a back-filled hour) is seldom rewritten and is
    // not kept.
    for (std::size_t i = 0; i < commit.changes.size(); ++i) {
      const auto &change = commit.changes[i];
      const auto unsaved = unsaved_.versions.find(change.path);
      // Whatever this batch did to the path, the older unsaved version is superseded; left in
      // place, it would hide the new one from reads and later overwrite it in the file.
      if (unsaved != unsaved_.versions.end()) {
        unsaved_.bytes -= unsaved->second->stored_text()->size();
        unsaved_.versions.erase(unsaved);
      }
      // A deferred version lives in unsaved_ alone until it is saved; save_unsaved then hands it
      // to recent_.
      if (change.after && batch.deferred_.count(change.path)) {
        unsaved_.versions.emplace(change.path, change.after);
        unsaved_.bytes += text_bytes[i];
        recent_.erase(change.path);
      } else if (change.after && change.before) {
        recent_.put(change.after, text_bytes[i]);
      } else {
        recent_.erase(change.path);
      }
    }
  }
  // Publish in commit order: take the publish lock before the store lock is
  // released.
  std::lock_guard publish(publish_mutex_);
  lock.unlock();
  // A batch without changes still commits and answers its commit time, but subscribers are not
  // called.
  if (!commit.changes.empty())
    document_bus_.publish(commit);
  return commit;
}

} // namespace lc::store
