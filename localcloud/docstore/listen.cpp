/*
 * Keeps a client's listen targets and works out the messages that bring its picture of them up to
 * date. handle adds or removes a target, update runs after commits, and drop_unreadable ends
 * targets whose read permission has gone. All sending goes by each target's sent map, from path to
 * the update time last sent: it suppresses repeats and tells which documents the client must be
 * told to forget. Documents are read from the reader as they stand now, not taken from the change
 * list.
 */
#include "docstore/listen.hpp"

#include <algorithm>

#include "common/crypto.hpp"
#include "docstore/paths.hpp"
#include "docstore/status.hpp"

namespace lc::docstore {

namespace {

json target_change(const char *type, std::vector<int> ids) {
  return json{
      {"targetChange", {{"targetChangeType", type}, {"targetIds", ids}}}};
}

json global_snapshot(Micros read_time) {
  return json{{"targetChange", {{"readTime", format_timestamp(read_time)}}}};
}

// Ends one target with the error as its cause, so a refused target does not have to throw and end
// the others.
json removed_with_cause(int id, const RpcError &e) {
  return json{
      {"targetChange",
       {{"targetChangeType", "REMOVE"},
        {"targetIds", {id}},
        {"cause",
         {{"code", static_cast<int>(e.code())}, {"message", e.what()}}}}}};
}

} // namespace

// Packs the time as eight bytes, highest first, then as base64: time 1 becomes "AAAAAAAAAAE=".
std::string resume_token_for(Micros time) {
  char bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] =
        static_cast<char>(static_cast<std::uint64_t>(time) >> (56 - 8 * i));
  return crypto::base64_encode(std::string_view(bytes, 8),
                               crypto::Base64::Standard);
}

std::vector<json> ListenTargets::handle(const json &request,
                                        DocumentReader &reader,
                                        const ReadCheck &may_read) {
  std::vector<json> out;
  if (request.contains("addTarget")) {
    add_target(request["addTarget"], reader, may_read, out);
  } else if (request.contains("removeTarget")) {
    int id = request["removeTarget"].get<int>();
    // Removing an unknown id is harmless and is still answered with REMOVE.
    targets_.erase(id);
    out.push_back(target_change("REMOVE", {id}));
  }
  return out;
}

void ListenTargets::add_target(const json &add, DocumentReader &reader,
                               const ReadCheck &may_read,
                               std::vector<json> &out) {
  Target t;
  t.id = add.value("targetId", 0);
  // An id in use is replaced. The old target goes before the new one is checked, so a refused add
  // leaves nothing under that id.
  targets_.erase(t.id);
  try {
    if (add.contains("documents")) {
      for (const auto &name :
           add["documents"].value("documents", json::array())) {
        auto parsed = parse_name(name.get<std::string>());
        if (!parsed || !is_document_path(parsed->relative))
          throw RpcError(Code::InvalidArgument,
                         "\"" + name.get<std::string>() +
                             "\" is not a document name.");
        t.documents.push_back(parsed->relative);
      }
      // Permission is asked only once every name has parsed, and one unreadable document refuses
      // the whole target.
      for (const auto &p : t.documents)
        if (!may_read(p))
          throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
    } else if (add.contains("query")) {
      t.query = parse_query(add["query"]);
      if (!may_read(t.query->collection))
        throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
    } else {
      throw RpcError(Code::InvalidArgument,
                     "A target must name documents or a query.");
    }
  } catch (const RpcError &e) {
    out.push_back(removed_with_cause(t.id, e));
    return;
  }
  // The order matters to the client: ADD opens the target, RESET clears old state, the documents
  // follow, and CURRENT then says the set is complete up to its read time.
  out.push_back(target_change("ADD", {t.id}));
  // A resumed target gets its whole current set again, so the client forgets
  // what it had.
  if (add.contains("resumeToken") || add.contains("readTime"))
    out.push_back(target_change("RESET", {t.id}));
  refresh_all(t, reader, out);
  const Micros read_time = reader.read_time();
  json current = target_change("CURRENT", {t.id});
  current["targetChange"]["resumeToken"] = resume_token_for(read_time);
  current["targetChange"]["readTime"] = format_timestamp(read_time);
  out.push_back(std::move(current));
  out.push_back(global_snapshot(read_time));
  // Stored only now, with its sent map filled by the refresh, so the next update sends differences
  // only.
  targets_.emplace(t.id, std::move(t));
}

std::vector<json> ListenTargets::drop_unreadable(const ReadCheck &may_read) {
  std::vector<json> out;
  const RpcError denied(Code::PermissionDenied, kPermissionDeniedMessage);
  for (auto it = targets_.begin(); it != targets_.end();) {
    const Target &t = it->second;
    // A query depends on its collection alone, a document target on all its paths.
    const bool readable =
        t.query ? may_read(t.query->collection)
                : std::all_of(t.documents.begin(), t.documents.end(), may_read);
    if (readable) {
      ++it;
      continue;
    }
    // The message is built before the erase, because t refers into the map entry.
    out.push_back(removed_with_cause(t.id, denied));
    it = targets_.erase(it);
  }
  return out;
}

void ListenTargets::send_document(Target &t, const Document &doc,
                                  std::vector<json> &out) {
  auto it = t.sent.find(doc.path);
  // Any difference in update time counts as news, not just a later one.
  if (it != t.sent.end() && it->second == doc.update_time)
    return;
  t.sent[doc.path] = doc.update_time;
  out.push_back(json{
      {"documentChange",
       {{"document", document_json(doc, database_)}, {"targetIds", {t.id}}}}});
}

void ListenTargets::send_gone(Target &t, const std::string &path, bool deleted,
                              Micros read_time, std::vector<json> &out) {
  // A document the client never received needs no removal message. Otherwise deleted chooses
  // between one that no longer exists and one that merely left the result.
  if (!t.sent.erase(path))
    return;
  out.push_back(json{{deleted ? "documentDelete" : "documentRemove",
                      {{"document", full_name(database_, path)},
                       {"removedTargetIds", {t.id}},
                       {"readTime", format_timestamp(read_time)}}}});
}

void ListenTargets::refresh_all(Target &t, DocumentReader &reader,
                                std::vector<json> &out) {
  const Micros read_time = reader.read_time();
  if (!t.query) {
    for (const auto &p : t.documents)
      refresh_one(t, p, reader, out);
    return;
  }
  // The full result is compared with what was sent. With a limit of 2 and A and B sent, a new C
  // sorting before B makes the result A and C: B is removed, C is sent, and an unchanged A is
  // skipped.
  std::vector<Document> result =
      run_query(*t.query, reader.list(t.query->collection));
  std::map<std::string, bool> in_result;
  for (const auto &d : result)
    in_result[d.path] = true;
  // Collected first, because send_gone erases from t.sent, which must not happen while the loop
  // walks it.
  std::vector<std::string> gone;
  for (const auto &[path, time] : t.sent)
    if (!in_result.count(path))
      gone.push_back(path);
  for (const auto &path : gone)
    send_gone(t, path, !reader.get(path).has_value(), read_time, out);
  for (const auto &d : result)
    send_document(t, d, out);
}

bool ListenTargets::refresh_one(Target &t, const std::string &path,
                                DocumentReader &reader,
                                std::vector<json> &out) {
  const std::size_t before = out.size();
  std::optional<Document> doc = reader.get(path);
  bool in = doc && (!t.query || matches(*t.query, *doc));
  // With a cursor set, matches does not settle it: the document is run through the query by itself
  // and is in only if it comes back.
  if (in && t.query && (t.query->start_at || t.query->end_at))
    in = !run_query(*t.query, {*doc}).empty();
  if (in)
    send_document(t, *doc, out);
  else
    send_gone(t, path, !doc.has_value(), reader.read_time(), out);
  // True when a message was added, not when the document is in the result.
  return out.size() > before;
}

std::vector<json> ListenTargets::update(const std::vector<Change> &changes,
                                        DocumentReader &reader) {
  std::vector<json> out;
  std::vector<int> touched;
  for (auto &[id, t] : targets_) {
    const std::size_t before = out.size();
    if (!t.query) {
      // A path changed twice in the list is read twice, but the second read finds the same update
      // time and sends nothing.
      for (const auto &c : changes)
        if (std::find(t.documents.begin(), t.documents.end(), c.path) !=
            t.documents.end())
          refresh_one(t, c.path, reader, out);
    } else {
      bool relevant = std::any_of(changes.begin(), changes.end(),
                                  [&query = *t.query](const Change &c) {
                                    return in_collection(query, c.path);
                                  });
      if (!relevant)
        continue;
      // Under a limit one change can move other documents: deleting one of the first two lets the
      // third in, so the query is run again in full.
      if (t.query->limit) {
        refresh_all(t, reader, out);
      } else {
        for (const auto &c : changes)
          if (in_collection(*t.query, c.path))
            refresh_one(t, c.path, reader, out);
      }
    }
    // Only targets that produced a message are named in the closing NO_CHANGE, which carries their
    // new resume token.
    if (out.size() > before)
      touched.push_back(id);
  }
  // When no target was affected the client gets nothing at all, not even a snapshot time.
  if (out.empty())
    return out;
  const Micros read_time = reader.read_time();
  json refreshed = target_change("NO_CHANGE", touched);
  refreshed["targetChange"]["resumeToken"] = resume_token_for(read_time);
  out.push_back(std::move(refreshed));
  out.push_back(global_snapshot(read_time));
  return out;
}

} // namespace lc::docstore
