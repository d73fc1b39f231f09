#include "docstore/listen.hpp"

#include <algorithm>

#include "docstore/paths.hpp"
#include "docstore/status.hpp"

namespace lc::docstore {

namespace {

std::string base64(const unsigned char *data, std::size_t n) {
  static const char *abc =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < n; i += 3) {
    unsigned v = data[i] << 16;
    if (i + 1 < n)
      v |= data[i + 1] << 8;
    if (i + 2 < n)
      v |= data[i + 2];
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < n ? abc[(v >> 6) & 63] : '=';
    out += i + 2 < n ? abc[v & 63] : '=';
  }
  return out;
}

json targetChange(const char *type, std::vector<int> ids) {
  return json{
      {"targetChange", {{"targetChangeType", type}, {"targetIds", ids}}}};
}

json globalSnapshot(Micros readTime) {
  return json{{"targetChange", {{"readTime", formatTimestamp(readTime)}}}};
}

json removedWithCause(int id, const RpcError &e) {
  return json{
      {"targetChange",
       {{"targetChangeType", "REMOVE"},
        {"targetIds", {id}},
        {"cause",
         {{"code", static_cast<int>(e.code())}, {"message", e.what()}}}}}};
}

} // namespace

std::string resumeTokenFor(Micros time) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(time) >>
                                          (56 - 8 * i));
  return base64(bytes, 8);
}

std::vector<json> ListenTargets::handle(const json &request,
                                        DocumentReader &reader,
                                        const ReadCheck &mayRead) {
  std::vector<json> out;
  if (request.contains("addTarget")) {
    addTarget(request["addTarget"], reader, mayRead, out);
  } else if (request.contains("removeTarget")) {
    int id = request["removeTarget"].get<int>();
    targets_.erase(id);
    out.push_back(targetChange("REMOVE", {id}));
  }
  return out;
}

void ListenTargets::addTarget(const json &add, DocumentReader &reader,
                              const ReadCheck &mayRead,
                              std::vector<json> &out) {
  Target t;
  t.id = add.value("targetId", 0);
  targets_.erase(t.id);
  try {
    if (add.contains("documents")) {
      for (const auto &name :
           add["documents"].value("documents", json::array())) {
        auto parsed = parseName(name.get<std::string>());
        if (!parsed || !isDocumentPath(parsed->relative))
          throw RpcError(Code::InvalidArgument,
                         "\"" + name.get<std::string>() +
                             "\" is not a document name.");
        t.documents.push_back(parsed->relative);
      }
      for (const auto &p : t.documents)
        if (!mayRead(p))
          throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
    } else if (add.contains("query")) {
      t.query = parseQuery(add["query"]);
      if (!mayRead(t.query->collection))
        throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
    } else {
      throw RpcError(Code::InvalidArgument,
                     "A target must name documents or a query.");
    }
  } catch (const RpcError &e) {
    out.push_back(removedWithCause(t.id, e));
    return;
  }
  out.push_back(targetChange("ADD", {t.id}));
  // A resumed target gets its whole current set again, so the client forgets
  // what it had.
  if (add.contains("resumeToken") || add.contains("readTime"))
    out.push_back(targetChange("RESET", {t.id}));
  refreshAll(t, reader, out);
  const Micros readTime = reader.readTime();
  json current = targetChange("CURRENT", {t.id});
  current["targetChange"]["resumeToken"] = resumeTokenFor(readTime);
  current["targetChange"]["readTime"] = formatTimestamp(readTime);
  out.push_back(std::move(current));
  out.push_back(globalSnapshot(readTime));
  targets_.emplace(t.id, std::move(t));
}

std::vector<json> ListenTargets::dropUnreadable(const ReadCheck &mayRead) {
  std::vector<json> out;
  const RpcError denied(Code::PermissionDenied, kPermissionDeniedMessage);
  for (auto it = targets_.begin(); it != targets_.end();) {
    const Target &t = it->second;
    const bool readable =
        t.query ? mayRead(t.query->collection)
                : std::all_of(t.documents.begin(), t.documents.end(), mayRead);
    if (readable) {
      ++it;
      continue;
    }
    out.push_back(removedWithCause(t.id, denied));
    it = targets_.erase(it);
  }
  return out;
}

void ListenTargets::sendDocument(Target &t, const Document &doc,
                                 std::vector<json> &out) {
  auto it = t.sent.find(doc.path);
  if (it != t.sent.end() && it->second == doc.updateTime)
    return;
  t.sent[doc.path] = doc.updateTime;
  out.push_back(json{
      {"documentChange",
       {{"document", documentJson(doc, database_)}, {"targetIds", {t.id}}}}});
}

void ListenTargets::sendGone(Target &t, const std::string &path, bool deleted,
                             Micros readTime, std::vector<json> &out) {
  if (!t.sent.erase(path))
    return;
  out.push_back(json{{deleted ? "documentDelete" : "documentRemove",
                      {{"document", fullName(database_, path)},
                       {"removedTargetIds", {t.id}},
                       {"readTime", formatTimestamp(readTime)}}}});
}

void ListenTargets::refreshAll(Target &t, DocumentReader &reader,
                               std::vector<json> &out) {
  const Micros readTime = reader.readTime();
  if (!t.query) {
    for (const auto &p : t.documents)
      refreshOne(t, p, reader, out);
    return;
  }
  std::vector<Document> result =
      runQuery(*t.query, reader.list(t.query->collection));
  std::map<std::string, bool> inResult;
  for (const auto &d : result)
    inResult[d.path] = true;
  std::vector<std::string> gone;
  for (const auto &[path, time] : t.sent)
    if (!inResult.count(path))
      gone.push_back(path);
  for (const auto &path : gone)
    sendGone(t, path, !reader.get(path).has_value(), readTime, out);
  for (const auto &d : result)
    sendDocument(t, d, out);
}

bool ListenTargets::refreshOne(Target &t, const std::string &path,
                               DocumentReader &reader, std::vector<json> &out) {
  const std::size_t before = out.size();
  std::optional<Document> doc = reader.get(path);
  bool in = doc && (!t.query || matches(*t.query, *doc));
  if (in && t.query && (t.query->startAt || t.query->endAt))
    in = !runQuery(*t.query, {*doc}).empty();
  if (in)
    sendDocument(t, *doc, out);
  else
    sendGone(t, path, !doc.has_value(), reader.readTime(), out);
  return out.size() > before;
}

std::vector<json> ListenTargets::update(const std::vector<Change> &changes,
                                        DocumentReader &reader) {
  std::vector<json> out;
  std::vector<int> touched;
  for (auto &[id, t] : targets_) {
    const std::size_t before = out.size();
    if (!t.query) {
      for (const auto &c : changes)
        if (std::find(t.documents.begin(), t.documents.end(), c.path) !=
            t.documents.end())
          refreshOne(t, c.path, reader, out);
    } else {
      bool relevant = std::any_of(changes.begin(), changes.end(),
                                  [&query = *t.query](const Change &c) {
                                    return inCollection(query, c.path);
                                  });
      if (!relevant)
        continue;
      if (t.query->limit) {
        refreshAll(t, reader, out);
      } else {
        for (const auto &c : changes)
          if (inCollection(*t.query, c.path))
            refreshOne(t, c.path, reader, out);
      }
    }
    if (out.size() > before)
      touched.push_back(id);
  }
  if (out.empty())
    return out;
  const Micros readTime = reader.readTime();
  json refreshed = targetChange("NO_CHANGE", touched);
  refreshed["targetChange"]["resumeToken"] = resumeTokenFor(readTime);
  out.push_back(std::move(refreshed));
  out.push_back(globalSnapshot(readTime));
  return out;
}

} // namespace lc::docstore
