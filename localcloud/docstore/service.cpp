#include "docstore/service.hpp"

#include <algorithm>
#include <map>
#include <random>

#include "common/json_input.hpp"
#include "common/memory.hpp"
#include "docstore/mutation.hpp"
#include "docstore/paths.hpp"
#include "docstore/query.hpp"
#include "docstore/status.hpp"

namespace lc::docstore {

namespace {

constexpr int kKeepAliveHintMs = 30000;

std::string newSessionId() {
  static const char *abc =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  thread_local std::mt19937_64 rng(std::random_device{}());
  std::string out;
  for (int i = 0; i < 16; ++i)
    out += abc[rng() % 64];
  return out;
}

std::string param(const ChannelRequest &r, const char *key) {
  auto it = r.params.find(key);
  return it == r.params.end() ? std::string() : it->second;
}

json errorBody(const RpcError &e) {
  return json{{"error",
               {{"code", static_cast<int>(e.code())},
                {"status", codeName(e.code())},
                {"message", e.what()}}}};
}

HttpReply jsonReply(int status, const json &body) {
  return HttpReply{status, "application/json; charset=utf-8", dumpAscii(body)};
}

HttpReply errorReply(const RpcError &e) {
  json body = errorBody(e);
  body["error"]["code"] = httpStatus(e.code());
  return jsonReply(httpStatus(e.code()), body);
}

// The SDK's channel starts a new session only when it finds this text past
// the body's first character, as on the cloud's HTML error page.
HttpReply unknownSession() {
  return HttpReply{400, "text/html; charset=utf-8",
                   "<html><body><p>Unknown SID</p></body></html>"};
}

std::string bearerToken(const std::string &authorization) {
  const std::string prefix = "Bearer ";
  if (authorization.size() > prefix.size() &&
      authorization.compare(0, prefix.size(), prefix) == 0)
    return authorization.substr(prefix.size());
  return {};
}

// Reads shared by the targets of every session during one fan-out.
class CachingReader : public DocumentReader {
public:
  // Seeded with what the commit wrote, so that each commit is shown as it was.
  CachingReader(DocumentReader &inner, const std::vector<Change> &changes)
      : inner_(inner) {
    for (const auto &c : changes)
      gets_[c.path] = c.after;
  }
  std::optional<Document> get(const std::string &path) override {
    auto it = gets_.find(path);
    if (it == gets_.end())
      it = gets_.emplace(path, inner_.get(path)).first;
    return it->second;
  }
  std::vector<Document> list(const std::string &collection) override {
    auto it = lists_.find(collection);
    if (it == lists_.end())
      it = lists_.emplace(collection, inner_.list(collection)).first;
    return it->second;
  }
  Micros readTime() override { return inner_.readTime(); }

private:
  DocumentReader &inner_;
  std::map<std::string, std::optional<Document>> gets_;
  std::map<std::string, std::vector<Document>> lists_;
};

json aggregate(const json &aggregation, const std::vector<Document> &docs) {
  if (aggregation.contains("count")) {
    std::int64_t n = static_cast<std::int64_t>(docs.size());
    if (auto up = aggregation["count"].find("upTo");
        up != aggregation["count"].end()) {
      json v = up->is_object() ? up->value("value", json()) : *up;
      if (v.is_string())
        v = std::stoll(v.get<std::string>());
      if (v.is_number_integer())
        n = std::min<std::int64_t>(n, v.get<std::int64_t>());
    }
    return integerValue(n);
  }
  const bool isSum = aggregation.contains("sum");
  if (!isSum && !aggregation.contains("avg"))
    throw RpcError(Code::Unimplemented,
                   "Only count, sum and average aggregations are supported.");
  FieldPath field = parseFieldPath(
      aggregation[isSum ? "sum" : "avg"]["field"].value("fieldPath", ""));
  std::int64_t intSum = 0;
  double doubleSum = 0;
  bool anyDouble = false;
  std::size_t n = 0;
  for (const auto &d : docs) {
    const json *v = getField(d.fields, field);
    if (!v)
      continue;
    if (auto i = integerOf(*v)) {
      intSum += *i;
      doubleSum += static_cast<double>(*i);
      ++n;
    } else if (auto x = doubleOf(*v)) {
      anyDouble = true;
      doubleSum += *x;
      ++n;
    }
  }
  if (isSum)
    return anyDouble ? normalizeValue(json{{"doubleValue", doubleSum}})
                     : integerValue(intSum);
  if (n == 0)
    return json{{"nullValue", "NULL_VALUE"}};
  return normalizeValue(
      json{{"doubleValue", doubleSum / static_cast<double>(n)}});
}

} // namespace

DocstoreService::DocstoreService(DocumentBackend &backend, TokenVerifier verify,
                                 Options options)
    : backend_(backend), verify_(std::move(verify)),
      options_(std::move(options)) {
  backend_.onCommit([this](const CommitResult &result) { fanOut(result); });
  // A session that starts listening later reads the documents as they are by
  // then.
  backend_.dropChangesUnless(
      [count = listenSessions_] { return count->load() > 0; });
}

std::size_t DocstoreService::sessionCount() {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

std::optional<HttpReply>
DocstoreService::channel(const ChannelRequest &r,
                         const std::shared_ptr<BackChannel> &later) {
  const std::string sid = param(r, "SID");
  if (param(r, "TYPE") == "terminate") {
    terminate(sid);
    return HttpReply{};
  }
  if (r.method == "POST" && (sid.empty() || sid == "null"))
    return handshake(r);
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sid);
    if (it == sessions_.end() || it->second.listen != (r.stream == "Listen"))
      return unknownSession();
    if (r.method == "GET" && param(r, "RID") == "rpc") {
      backChannel(r, it->second, later);
      return std::nullopt;
    }
  }
  if (r.method == "POST")
    return forward(r, sid);
  return HttpReply{400, "text/plain", "Unknown channel request"};
}

HttpReply DocstoreService::handshake(const ChannelRequest &r) {
  webchannel::ForwardBatch batch;
  try {
    batch = webchannel::parseForward(r.body);
  } catch (const std::exception &) {
    return HttpReply{400, "text/plain", "Malformed channel request"};
  }
  Session s;
  s.sid = newSessionId();
  s.listen = r.stream == "Listen";
  s.database =
      param(r, "database").empty() ? options_.database : param(r, "database");
  s.standingSeen = standing_.load();
  auto auth = batch.headers.find("authorization");
  if (auth != batch.headers.end()) {
    s.authorization = auth->second;
    if (auto caller = callerFromBearer(auth->second))
      s.caller = *caller;
  }
  if (s.listen)
    s.targets = std::make_unique<ListenTargets>(s.database);
  s.lastBackSeen = options_.now();
  const std::string sid = s.sid;
  std::vector<json> fresh =
      s.outbox.acceptClient(batch.offset, std::move(batch.messages));
  {
    std::lock_guard lock(mutex_);
    if (s.listen)
      ++*listenSessions_;
    sessions_.emplace(sid, std::move(s));
  }
  process(sid, std::move(fresh));
  return HttpReply{
      200, "text/plain; charset=utf-8",
      webchannel::frame(webchannel::handshakePayload(sid, kKeepAliveHintMs))};
}

HttpReply DocstoreService::forward(const ChannelRequest &r,
                                   const std::string &sid) {
  webchannel::ForwardBatch batch;
  try {
    batch = webchannel::parseForward(r.body);
  } catch (const std::exception &) {
    return HttpReply{400, "text/plain", "Malformed channel request"};
  }
  std::vector<json> fresh;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
      return unknownSession();
    if (!param(r, "AID").empty()) {
      try {
        it->second.outbox.acknowledge(std::stoll(param(r, "AID")));
      } catch (const std::exception &) {
      }
    }
    fresh =
        it->second.outbox.acceptClient(batch.offset, std::move(batch.messages));
  }
  process(sid, std::move(fresh));
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sid);
  if (it == sessions_.end())
    return unknownSession();
  Session &s = it->second;
  const bool present =
      s.back || options_.now() - s.lastBackSeen < std::chrono::seconds(5);
  return HttpReply{200, "text/plain; charset=utf-8",
                   webchannel::frame(webchannel::forwardReplyPayload(
                       present, s.outbox.lastId()))};
}

void DocstoreService::process(const std::string &sid,
                              std::vector<json> messages) {
  for (auto &m : messages) {
    std::unique_lock lock(mutex_);
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
      return;
    Session &s = it->second;
    if (s.failed)
      return;
    if (s.listen) {
      recheckStanding(s);
      if (s.failed)
        return;
      try {
        for (auto &out : s.targets->handle(m, backend_, readCheck(s.caller)))
          s.outbox.push(out);
      } catch (const std::exception &e) {
        s.outbox.push(errorBody(RpcError(Code::InvalidArgument, e.what())));
        s.failed = true;
      }
      flush(s);
      if (overflowed(s)) {
        endSession(it);
        return;
      }
      continue;
    }
    if (!m.contains("writes") && !m.contains("streamToken")) {
      // The stream's opening request: answer its token and nothing else.
      s.outbox.push(json{{"streamId", s.sid},
                         {"streamToken", resumeTokenFor(++s.tokens)}});
      flush(s);
      continue;
    }
    const Caller caller = s.caller;
    const std::string database = s.database;
    lock.unlock();
    json reply;
    try {
      reply = commitAs(caller, m.value("writes", json::array()), database);
    } catch (const RpcError &e) {
      reply = errorBody(e);
    } catch (const std::exception &e) {
      reply = errorBody(RpcError(Code::InvalidArgument, e.what()));
    }
    lock.lock();
    it = sessions_.find(sid);
    if (it == sessions_.end())
      return;
    Session &again = it->second;
    if (reply.contains("error")) {
      again.failed = true;
    } else {
      reply["streamToken"] = resumeTokenFor(++again.tokens);
    }
    again.outbox.push(reply);
    flush(again);
    if (overflowed(again)) {
      endSession(it);
      return;
    }
  }
}

json DocstoreService::commitAs(const Caller &caller, const json &writes,
                               const std::string &database) {
  if (!writes.is_array())
    throw RpcError(Code::InvalidArgument, "A commit needs a list of writes.");
  auto membership = [&] {
    auto user = backend_.get("users/" + caller.uid);
    return user ? membershipFromUserFields(user->fields) : Membership{};
  };
  auto fieldsOf = [](const std::optional<Document> &d) {
    return d ? std::optional<json>(d->fields) : std::nullopt;
  };
  // The rules judge each write by the fields it changes, as the batch has it so
  // far.
  std::map<std::string, std::optional<Document>> staged;
  for (const auto &w : writes) {
    const std::string path = writePath(w);
    const Access access = w.contains("verify") ? Access::Read : Access::Write;
    if (!mayAccess(caller, path, access))
      throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
    if (access == Access::Read)
      continue;
    auto it = staged.find(path);
    const std::optional<Document> before =
        it != staged.end() ? it->second : backend_.get(path);
    AppliedWrite applied = applyWrite(w, before, 0, database);
    if (!allowedWrite(caller, path,
                      changedFields(fieldsOf(before), fieldsOf(applied.after)),
                      membership))
      throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
    staged[path] = std::move(applied.after);
  }
  CommitResult result = backend_.commit(writes, database);
  json reply = {{"commitTime", formatTimestamp(result.commitTime)},
                {"writeResults", result.writeResults}};
  return reply;
}

CommitResult DocstoreService::commit(const json &writes) {
  return backend_.commit(writes, options_.database);
}

void DocstoreService::backChannel(const ChannelRequest &r, Session &s,
                                  const std::shared_ptr<BackChannel> &later) {
  std::int64_t aid = 0;
  try {
    aid = param(r, "AID").empty() ? 0 : std::stoll(param(r, "AID"));
  } catch (const std::exception &) {
  }
  s.outbox.acknowledge(aid);
  // The newest back channel wins; the client may have abandoned the old one
  // silently.
  endBackChannel(s);
  s.back = later;
  s.streaming = param(r, "CI") == "0";
  s.sentUpTo = aid;
  s.backBytes = 0;
  s.backOpened = options_.now();
  s.lastSent = s.backOpened;
  s.lastBackSeen = s.lastSent;
  if (s.streaming && s.outbox.batchAfter(aid).empty())
    s.outbox.pushNoop();
  flush(s);
}

void DocstoreService::flush(Session &s) {
  if (!s.back)
    return;
  std::string batch = s.outbox.batchAfter(s.sentUpTo);
  if (batch.empty())
    return;
  s.sentUpTo = s.outbox.lastId();
  s.lastSent = options_.now();
  std::string chunk = webchannel::frame(batch);
  s.backBytes += chunk.size();
  s.back->write(std::move(chunk));
  if (!s.streaming || s.backBytes >= options_.streamRecycleBytes)
    endBackChannel(s);
}

void DocstoreService::endBackChannel(Session &s) {
  if (!s.back)
    return;
  s.back->finish();
  s.back.reset();
  s.lastBackSeen = options_.now();
}

void DocstoreService::terminate(const std::string &sid) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sid);
  if (it != sessions_.end())
    endSession(it);
}

std::map<std::string, DocstoreService::Session>::iterator
DocstoreService::endSession(std::map<std::string, Session>::iterator it) {
  endBackChannel(it->second);
  if (it->second.listen)
    --*listenSessions_;
  trimTicks_ = 3;
  return sessions_.erase(it);
}

bool DocstoreService::overflowed(const Session &s) const {
  return s.outbox.bytes() > options_.outboxBytes;
}

void DocstoreService::tick() {
  std::unique_lock lock(mutex_);
  const auto now = options_.now();
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    Session &s = it->second;
    if (s.back && now - s.lastSent >= options_.keepAlive) {
      s.outbox.pushNoop();
      flush(s);
    }
    if (s.back && s.streaming && now - s.backOpened >= options_.streamRecycle)
      endBackChannel(s);
    if (!s.back && now - s.lastBackSeen >= options_.sessionIdle) {
      it = endSession(it);
    } else {
      ++it;
    }
  }
  if (trimTicks_ > 0) {
    --trimTicks_;
    lock.unlock();
    return_free_memory();
  }
}

void DocstoreService::detach(const std::string &sid,
                             const BackChannel *channel) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sid);
  if (it == sessions_.end() || it->second.back.get() != channel)
    return;
  it->second.back.reset();
  it->second.lastBackSeen = options_.now();
}

void DocstoreService::shutdown() {
  std::lock_guard lock(mutex_);
  for (auto &[sid, s] : sessions_) {
    s.outbox.push("stop");
    flush(s);
    endBackChannel(s);
  }
}

void DocstoreService::fanOut(const CommitResult &result) {
  if (result.changes.empty())
    return;
  // Memberships live in the user documents.
  if (std::any_of(
          result.changes.begin(), result.changes.end(),
          [](const Change &c) { return c.path.rfind("users/", 0) == 0; }))
    standingChanged();
  std::lock_guard lock(mutex_);
  const auto listening = [](const auto &entry) {
    return entry.second.listen && !entry.second.targets->empty();
  };
  if (std::none_of(sessions_.begin(), sessions_.end(), listening))
    return;
  CachingReader reader(backend_, result.changes);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    Session &s = it->second;
    if (s.listen && !s.failed && !s.targets->empty())
      recheckStanding(s);
    if (!s.listen || s.failed || s.targets->empty()) {
      ++it;
      continue;
    }
    for (auto &m : s.targets->update(result.changes, reader))
      s.outbox.push(m);
    flush(s);
    it = overflowed(s) ? endSession(it) : std::next(it);
  }
}

// A delivery costs no read: the caller is checked again only when an account or
// a membership may have changed. A token that ran out ends the stream as the
// cloud does, so the SDK listens again with a fresh one if it still can.
void DocstoreService::recheckStanding(Session &s) {
  if (s.caller.expires && Clock::now() >= *s.caller.expires) {
    s.outbox.push(errorBody(RpcError(
        Code::Unauthenticated, "Your sign-in has expired. Sign in again.")));
    s.failed = true;
    s.targets = std::make_unique<ListenTargets>(s.database);
    flush(s);
    return;
  }
  const std::uint64_t standing = standing_.load();
  if (s.standingSeen == standing)
    return;
  s.standingSeen = standing;
  if (!s.caller.uid.empty())
    s.caller = callerFromBearer(s.authorization).value_or(Caller{});
  auto dropped = s.targets->dropUnreadable(readCheck(s.caller));
  for (auto &m : dropped)
    s.outbox.push(std::move(m));
  if (!dropped.empty())
    flush(s);
}

std::optional<Caller>
DocstoreService::callerFromBearer(const std::string &authorization) {
  std::string token = bearerToken(authorization);
  if (token.empty() || !verify_)
    return std::nullopt;
  return verify_(token);
}

bool DocstoreService::mayAccess(const Caller &caller, const std::string &path,
                                Access access) {
  return allowed(caller, path, access, [&] {
    auto user = backend_.get("users/" + caller.uid);
    return user ? membershipFromUserFields(user->fields) : Membership{};
  });
}

ListenTargets::ReadCheck DocstoreService::readCheck(const Caller &caller) {
  return [this, caller](const std::string &path) {
    return mayAccess(caller, path, Access::Read);
  };
}

HttpReply DocstoreService::rest(const std::string &method,
                                const std::string &resource,
                                const std::string &body,
                                const std::string &authorization) {
  try {
    const Caller caller = callerFromBearer(authorization).value_or(Caller{});
    std::string name = resource, verb;
    const auto lastSlash = resource.rfind('/');
    const auto colon =
        resource.find(':', lastSlash == std::string::npos ? 0 : lastSlash);
    if (colon != std::string::npos) {
      name = resource.substr(0, colon);
      verb = resource.substr(colon + 1);
    }
    auto parsed = parseName(name);
    if (!parsed)
      throw RpcError(Code::NotFound, "Unknown resource " + resource + ".");
    const std::string &database = parsed->database;
    json request = body.empty() ? json::object() : lc::parse_json(body);
    if (request.is_discarded())
      throw RpcError(Code::InvalidArgument,
                     "The request body is not JSON, or it nests too deeply.");

    if (method == "GET" && verb.empty()) {
      if (!isDocumentPath(parsed->relative))
        throw RpcError(Code::InvalidArgument,
                       "Only single documents can be read.");
      if (!mayAccess(caller, parsed->relative, Access::Read))
        throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
      auto doc = backend_.get(parsed->relative);
      if (!doc)
        throw RpcError(Code::NotFound, "Document " + name + " not found.");
      return jsonReply(200, documentJson(*doc, database));
    }
    if (method != "POST")
      throw RpcError(Code::Unimplemented,
                     "This call is not supported by the local cloud.");
    if (verb == "commit")
      return jsonReply(
          200,
          commitAs(caller, request.value("writes", json::array()), database));
    if (verb == "batchGet") {
      json out = json::array();
      for (const auto &n : request.value("documents", json::array())) {
        auto p = parseName(n.get<std::string>());
        if (!p || !isDocumentPath(p->relative))
          throw RpcError(Code::InvalidArgument, "Not a document name.");
        if (!mayAccess(caller, p->relative, Access::Read))
          throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
        auto doc = backend_.get(p->relative);
        const std::string readTime = formatTimestamp(backend_.readTime());
        if (doc)
          out.push_back({{"found", documentJson(*doc, database)},
                         {"readTime", readTime}});
        else
          out.push_back({{"missing", n}, {"readTime", readTime}});
      }
      return jsonReply(200, out);
    }
    if (verb == "runQuery" || verb == "runAggregationQuery") {
      const bool counting = verb == "runAggregationQuery";
      const json &sq =
          counting ? request.value("structuredAggregationQuery", json::object())
                   : request;
      Query q = parseStructuredQuery(
          sq.value("structuredQuery", json::object()), parsed->relative);
      if (!mayAccess(caller, q.collection, Access::Read))
        throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
      std::vector<Document> docs = runQuery(q, backend_.list(q.collection));
      const std::string readTime = formatTimestamp(backend_.readTime());
      json out = json::array();
      if (counting) {
        json fields = json::object();
        for (const auto &a : sq.value("aggregations", json::array()))
          fields[a.value("alias", "aggregate_0")] = aggregate(a, docs);
        out.push_back({{"result", {{"aggregateFields", fields}}},
                       {"readTime", readTime}});
      } else {
        for (const auto &d : docs)
          out.push_back({{"document", documentJson(d, database)},
                         {"readTime", readTime}});
        if (out.empty())
          out.push_back({{"readTime", readTime}});
      }
      return jsonReply(200, out);
    }
    throw RpcError(Code::Unimplemented,
                   "The call " + verb +
                       " is not supported by the local cloud.");
  } catch (const RpcError &e) {
    return errorReply(e);
  } catch (const std::exception &e) {
    return errorReply(RpcError(Code::InvalidArgument, e.what()));
  }
}

} // namespace lc::docstore
