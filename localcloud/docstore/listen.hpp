#pragma once
// The targets of one Listen stream: what each target has been sent, and the
// messages that bring it up to date (ADD/REMOVE acks, documents, CURRENT,
// global snapshots).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "docstore/backend.hpp"
#include "docstore/query.hpp"

namespace lc::docstore {

// 8 big-endian bytes of the time, in base64.
std::string resumeTokenFor(Micros time);

class ListenTargets {
public:
  // May the caller read this document (or, for a query, this collection)?
  using ReadCheck = std::function<bool(const std::string &path)>;

  explicit ListenTargets(std::string database)
      : database_(std::move(database)) {}

  // One ListenRequest (addTarget or removeTarget); answers the messages to
  // send.
  std::vector<json> handle(const json &request, DocumentReader &reader,
                           const ReadCheck &mayRead);
  // After a commit: the messages for the targets it touched, ending in a global
  // snapshot.
  std::vector<json> update(const std::vector<Change> &changes,
                           DocumentReader &reader);
  // Ends, with permission denied, the targets the caller may no longer read.
  std::vector<json> dropUnreadable(const ReadCheck &mayRead);
  bool empty() const { return targets_.empty(); }

private:
  struct Target {
    int id = 0;
    std::vector<std::string> documents;
    std::optional<Query> query;
    std::map<std::string, Micros> sent; // document path -> update time sent
  };

  void addTarget(const json &add, DocumentReader &reader,
                 const ReadCheck &mayRead, std::vector<json> &out);
  void refreshAll(Target &t, DocumentReader &reader, std::vector<json> &out);
  bool refreshOne(Target &t, const std::string &path, DocumentReader &reader,
                  std::vector<json> &out);
  void sendDocument(Target &t, const Document &doc, std::vector<json> &out);
  void sendGone(Target &t, const std::string &path, bool deleted,
                Micros readTime, std::vector<json> &out);

  std::string database_;
  std::map<int, Target> targets_;
};

} // namespace lc::docstore
