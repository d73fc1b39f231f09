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
std::string resume_token_for(Micros time);

class ListenTargets {
public:
  // May the caller read this document (or, for a query, this collection)?
  using ReadCheck = std::function<bool(const std::string &path)>;

  explicit ListenTargets(std::string database)
      : database_(std::move(database)) {}

  // One ListenRequest (addTarget or removeTarget); answers the messages to
  // send.
  std::vector<json> handle(const json &request, DocumentReader &reader,
                           const ReadCheck &may_read);
  // After a commit: the messages for the targets it touched, ending in a global
  // snapshot.
  std::vector<json> update(const std::vector<Change> &changes,
                           DocumentReader &reader);
  // Ends, with permission denied, the targets the caller may no longer read.
  std::vector<json> drop_unreadable(const ReadCheck &may_read);
  bool empty() const { return targets_.empty(); }

private:
  struct Target {
    int id = 0;
    std::vector<std::string> documents;
    std::optional<Query> query;
    std::map<std::string, Micros> sent; // document path -> update time sent
  };

  void add_target(const json &add, DocumentReader &reader,
                  const ReadCheck &may_read, std::vector<json> &out);
  void refresh_all(Target &t, DocumentReader &reader, std::vector<json> &out);
  bool refresh_one(Target &t, const std::string &path, DocumentReader &reader,
                   std::vector<json> &out);
  void send_document(Target &t, const Document &doc, std::vector<json> &out);
  void send_gone(Target &t, const std::string &path, bool deleted,
                 Micros read_time, std::vector<json> &out);

  std::string database_;
  std::map<int, Target> targets_;
};

} // namespace lc::docstore
