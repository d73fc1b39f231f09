#pragma once
// What the document store needs from storage: reads, one atomic commit path
// with a forward-only clock, and the changes each commit made, in commit order.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "docstore/document.hpp"

namespace lc::docstore {

struct Change {
  std::string path;
  std::optional<Document> after; // none: deleted
};

class DocumentReader {
public:
  virtual ~DocumentReader() = default;
  virtual std::optional<Document> get(const std::string &path) = 0;
  // Every document directly in the collection (relative path).
  virtual std::vector<Document> list(const std::string &collection) = 0;
  // A time at or after every commit so far (for read times).
  virtual Micros read_time() = 0;
};

struct CommitResult {
  Micros commit_time = 0;
  json write_results =
      json::array(); // one {"updateTime", "transformResults"?} per write
  std::vector<Change> changes; // what changed, in write order
};

// The reads and writes of one atomic commit.
class CommitView {
public:
  virtual ~CommitView() = default;
  virtual std::optional<Document> get(const std::string &path) = 0;
  virtual void put(const Document &doc) = 0;
  virtual void erase(const std::string &path) = 0;
};

// Applies a batch of proto3-JSON writes inside one commit view at `commitTime`,
// all or nothing (throws RpcError before the caller commits anything).
CommitResult apply_batch(const json &writes, CommitView &view,
                         Micros commit_time, const std::string &database);

class DocumentBackend : public DocumentReader {
public:
  using ChangeHandler = std::function<void(const CommitResult &)>;
  // One commit: reads and writes under the store's lock, at a commit time later
  // than every earlier one; then every change handler sees the result (in
  // commit order).
  virtual CommitResult commit(const json &writes,
                              const std::string &database) = 0;
  virtual void on_commit(ChangeHandler handler) = 0;
  // A backend that hands changes on later may drop those of commits made while
  // `wanted` answers false (nobody listens, so nobody could use them). Given
  // before the first commit; asked on the committing thread, so it must not
  // block.
  virtual void drop_changes_unless(std::function<bool()> wanted) {
    (void)wanted;
  }
};

} // namespace lc::docstore
