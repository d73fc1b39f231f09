/*
 * Serves listen and write streams over an HTTP channel, and single REST calls, on top of a
 * document backend. A handshake opens a session; its messages run through process(), which feeds
 * listen targets or commits writes, and the answers wait in the session's outbox until flush()
 * writes them to the open back channel. Commits reported by the backend reach the listening
 * sessions through fan_out(). The sessions share one map guarded by mutex_, which process()
 * releases while it commits, as fan_out() takes it too. tick() has to be called regularly, for it
 * sends keep-alives and drops abandoned sessions.
 */
#include "docstore/service.hpp"

#include <algorithm>
#include <map>
#include <random>

#include "common/json_input.hpp"
#include "docstore/mutation.hpp"
#include "docstore/paths.hpp"
#include "docstore/query.hpp"
#include "docstore/status.hpp"

namespace lc::docstore {

namespace {

constexpr int kKeepAliveHintMs = 30000;

std::string new_session_id() {
  static const char *abc =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // One generator per thread, so concurrent handshakes need no lock here. The alphabet has 64
  // characters and 64 divides the generator's range, so the remainder favours none of them.
  thread_local std::mt19937_64 rng(std::random_device{}());
  std::string out;
  for (int i = 0; i < 16; ++i)
    out += abc[rng() % 64];
  return out;
}

// An absent parameter and an empty one look the same to the callers.
std::string param(const ChannelRequest &r, const char *key) {
  auto it = r.params.find(key);
  return it == r.params.end() ? std::string() : it->second;
}

json error_body(const RpcError &e) {
  return json{{"error",
               {{"code", static_cast<int>(e.code())},
                {"status", code_name(e.code())},
                {"message", e.what()}}}};
}

HttpReply json_reply(int status, const json &body) {
  return HttpReply{status, "application/json; charset=utf-8", dump_ascii(body)};
}

// error_body() carries the RPC code, as the streams send it; a REST reply shows the HTTP status in
// its place.
HttpReply error_reply(const RpcError &e) {
  json body = error_body(e);
  body["error"]["code"] = http_status(e.code());
  return json_reply(http_status(e.code()), body);
}

// The SDK's channel starts a new session only when it finds this text past
// the body's first character, as on the cloud's HTML error page.
HttpReply unknown_session() {
  return HttpReply{400, "text/html; charset=utf-8",
                   "<html><body><p>Unknown SID</p></body></html>"};
}

// The match is case-sensitive. "Bearer " with nothing after it gives an empty token, which
// caller_from_bearer() takes as not signed in.
std::string bearer_token(const std::string &authorization) {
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
    // The map also remembers documents that do not exist, so a missing path is asked of the
    // backend once.
    if (it == gets_.end())
      it = gets_.emplace(path, inner_.get(path)).first;
    return it->second;
  }
  // Lists are not seeded from the changes: the first call for a collection reads the backend, and
  // later calls get a copy of that result.
  std::vector<Document> list(const std::string &collection) override {
    auto it = lists_.find(collection);
    if (it == lists_.end())
      it = lists_.emplace(collection, inner_.list(collection)).first;
    return it->second;
  }
  Micros read_time() override { return inner_.read_time(); }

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
      // The bound comes either bare or wrapped in an object, and as a number or a string: 250
      // documents with {"value": "100"} count as 100.
      json v = up->is_object() ? up->value("value", json()) : *up;
      if (v.is_string())
        v = std::stoll(v.get<std::string>());
      if (v.is_number_integer())
        n = std::min<std::int64_t>(n, v.get<std::int64_t>());
    }
    return integer_value(n);
  }
  const bool is_sum = aggregation.contains("sum");
  if (!is_sum && !aggregation.contains("avg"))
    throw RpcError(Code::Unimplemented,
                   "Only count, sum and average aggregations are supported.");
  FieldPath field = parse_field_path(
      aggregation[is_sum ? "sum" : "avg"]["field"].value("fieldPath", ""));
  std::int64_t int_sum = 0;
  double double_sum = 0;
  bool any_double = false;
  std::size_t n = 0;
  for (const auto &d : docs) {
    const json *v = get_field(d.fields, field);
    if (!v)
      continue;
    // Integers go into both sums, because a double may still follow. For 2, 3 and 0.5 the integer
    // sum is 5 and the double sum 5.5, so the answer is 5.5; for 2 and 3 alone it is the integer
    // 5. Values that are not numbers are skipped and do not count in `n`.
    if (auto i = integer_of(*v)) {
      int_sum += *i;
      double_sum += static_cast<double>(*i);
      ++n;
    } else if (auto x = double_of(*v)) {
      any_double = true;
      double_sum += *x;
      ++n;
    }
  }
  if (is_sum)
    return any_double ? normalize_value(json{{"doubleValue", double_sum}})
                      : integer_value(int_sum);
  // The average of nothing is null, which also avoids dividing by zero; the sum of nothing is the
  // integer 0.
  if (n == 0)
    return json{{"nullValue", "NULL_VALUE"}};
  return normalize_value(
      json{{"doubleValue", double_sum / static_cast<double>(n)}});
}

} // namespace

DocstoreService::DocstoreService(DocumentBackend &backend, TokenVerifier verify,
                                 Options options)
    : backend_(backend), verify_(std::move(verify)),
      options_(std::move(options)) {
  // The callback holds `this`, so the service must stay alive and in place for as long as the
  // backend may report commits.
  backend_.on_commit([this](const CommitResult &result) { fan_out(result); });
  // A session that starts listening later reads the documents as they are by
  // then.
  backend_.drop_changes_unless(
      [count = listen_sessions_] { return count->load() > 0; });
}

std::size_t DocstoreService::session_count() {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

std::optional<HttpReply>
DocstoreService::channel(const ChannelRequest &r,
                         const std::shared_ptr<BackChannel> &later) {
  const std::string sid = param(r, "SID");
  // Ending a session that is already gone gets the same empty success reply, since terminate()
  // ignores an unknown id.
  if (param(r, "TYPE") == "terminate") {
    terminate(sid);
    return HttpReply{};
  }
  if (r.method == "POST" && (sid.empty() || sid == "null"))
    return handshake(r);
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sid);
    // A session belongs to the stream it was opened on; its id under the other stream counts as
    // unknown.
    if (it == sessions_.end() || it->second.listen != (r.stream == "Listen"))
      return unknown_session();
    // Runs under the lock because it works on a reference into the map. No reply from it means
    // that the answer will come through `later`.
    if (r.method == "GET" && param(r, "RID") == "rpc")
      return back_channel(r, it->second, later);
  }
  // Reached after the lock's block has ended, as forward() takes the lock itself.
  if (r.method == "POST")
    return forward(r, sid);
  return HttpReply{400, "text/plain", "Unknown channel request"};
}

HttpReply DocstoreService::handshake(const ChannelRequest &r) {
  webchannel::ForwardBatch batch;
  try {
    batch = webchannel::parse_forward(r.body);
  } catch (const std::exception &) {
    return HttpReply{400, "text/plain", "Malformed channel request"};
  }
  Session s;
  s.sid = new_session_id();
  s.listen = r.stream == "Listen";
  s.database =
      param(r, "database").empty() ? options_.database : param(r, "database");
  // Read before the token is verified: a change of standing that lands in between leaves the two
  // numbers different, and the next recheck_standing() verifies again.
  s.standing_seen = standing_.load();
  auto auth = batch.headers.find("authorization");
  if (auth != batch.headers.end()) {
    s.authorization = auth->second;
    if (auto caller = caller_from_bearer(auth->second))
      s.caller = *caller;
  }
  if (s.listen)
    s.targets = std::make_unique<ListenTargets>(s.database);
  s.last_back_seen = options_.now();
  // Copied out because `s` is moved into the map below, while process() and the reply still need
  // the id.
  const std::string sid = s.sid;
  std::vector<json> fresh =
      s.outbox.accept_client(batch.offset, std::move(batch.messages));
  {
    std::lock_guard lock(mutex_);
    // The limits are checked under the same lock as the insertion, so two handshakes cannot both
    // take the last place.
    if (auto refusal = refuse_new_session(s.caller))
      return *refusal;
    // Counted from here on, so the backend stops dropping changes; end_session() takes it back.
    if (s.listen)
      ++*listen_sessions_;
    sessions_.emplace(sid, std::move(s));
  }
  // The session must be in the map by now, as process() looks it up by id. Answers to these first
  // messages wait in the outbox until a back channel opens.
  process(sid, std::move(fresh));
  return HttpReply{
      200, "text/plain; charset=utf-8",
      webchannel::frame(webchannel::handshake_payload(sid, kKeepAliveHintMs))};
}

HttpReply DocstoreService::forward(const ChannelRequest &r,
                                   const std::string &sid) {
  webchannel::ForwardBatch batch;
  try {
    batch = webchannel::parse_forward(r.body);
  } catch (const std::exception &) {
    return HttpReply{400, "text/plain", "Malformed channel request"};
  }
  std::vector<json> fresh;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
      return unknown_session();
    // Forward posts carry an acknowledgement along. An unreadable one is ignored and the messages
    // are still taken.
    if (!param(r, "AID").empty()) {
      try {
        acknowledge(it->second, std::stoll(param(r, "AID")));
      } catch (const std::exception &) {
      }
    }
    fresh = it->second.outbox.accept_client(batch.offset,
                                            std::move(batch.messages));
  }
  process(sid, std::move(fresh));
  // The lock was free during process(), and an overflow or another request may have ended the
  // session, so it is looked up again.
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sid);
  if (it == sessions_.end())
    return unknown_session();
  Session &s = it->second;
  // Clients are without a back channel for a moment between two of them, so a gap below five
  // seconds still counts as present: 3 s after the last one closed yes, 6 s no.
  const bool present =
      s.back || options_.now() - s.last_back_seen < std::chrono::seconds(5);
  return HttpReply{200, "text/plain; charset=utf-8",
                   webchannel::frame(webchannel::forward_reply_payload(
                       present, s.outbox.last_id()))};
}

void DocstoreService::process(const std::string &sid,
                              std::vector<json> messages) {
  for (auto &m : messages) {
    // Locked and looked up afresh for each message, because the write branch lets go of the lock
    // and the session may vanish meanwhile.
    std::unique_lock lock(mutex_);
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
      return;
    Session &s = it->second;
    if (s.failed)
      return;
    if (s.listen) {
      // Done before the message is handled, so an expired sign-in ends the stream instead of
      // adding a target.
      recheck_standing(s);
      if (s.failed)
        return;
      try {
        for (auto &out : s.targets->handle(m, backend_, read_check(s.caller)))
          s.outbox.push(out);
      } catch (const std::exception &e) {
        // A failed session stays in the map so that its error can still be delivered, but takes no
        // further messages.
        s.outbox.push(error_body(RpcError(Code::InvalidArgument, e.what())));
        s.failed = true;
      }
      flush(s);
      // end_session() erases the session, so `s` and `it` are dangling afterwards and the loop has
      // to return.
      if (overflowed(s)) {
        end_session(it);
        return;
      }
      continue;
    }
    if (!m.contains("writes") && !m.contains("streamToken")) {
      // The stream's opening request: answer its token and nothing else.
      s.outbox.push(json{{"streamId", s.sid},
                         {"streamToken", resume_token_for(++s.tokens)}});
      flush(s);
      continue;
    }
    // Copies, since the session may be erased once the lock is released for the commit.
    const Caller caller = s.caller;
    const std::string database = s.database;
    lock.unlock();
    json reply;
    try {
      reply = commit_as(caller, m.value("writes", json::array()), database);
    } catch (const RpcError &e) {
      reply = error_body(e);
    } catch (const std::exception &e) {
      reply = error_body(RpcError(Code::InvalidArgument, e.what()));
    }
    lock.lock();
    // The session may have ended during the commit. The commit stands all the same; there is just
    // nobody left to answer.
    it = sessions_.find(sid);
    if (it == sessions_.end())
      return;
    Session &again = it->second;
    // An error ends the write stream: the remaining messages of the batch are not tried. A success
    // hands out the next stream token.
    if (reply.contains("error")) {
      again.failed = true;
    } else {
      reply["streamToken"] = resume_token_for(++again.tokens);
    }
    again.outbox.push(reply);
    flush(again);
    if (overflowed(again)) {
      end_session(it);
      return;
    }
  }
}

// Judges the whole batch before committing any of it, so one denied write refuses them all.
json DocstoreService::commit_as(const Caller &caller, const json &writes,
                                const std::string &database) {
  if (!writes.is_array())
    throw RpcError(Code::InvalidArgument, "A commit needs a list of writes.");
  // Reads the stored user document and not the staged one, so a batch is judged by the membership
  // that held before it.
  auto membership = [&] {
    auto user = backend_.get("users/" + caller.uid);
    return user ? membership_from_user_fields(user->fields) : Membership{};
  };
  auto fields_of = [](const std::optional<Document> &d) {
    return d ? std::optional<json>(d->fields) : std::nullopt;
  };
  // The rules judge each write by the fields it changes, as the batch has it so
  // far.
  std::map<std::string, std::optional<Document>> staged;
  for (const auto &w : writes) {
    const std::string path = write_path(w);
    const Access access = w.contains("verify") ? Access::Read : Access::Write;
    // Asked before the document is read or the write applied, so a caller without access gets the
    // denial and not an error that depends on the content.
    if (!may_access(caller, path, access))
      throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
    if (access == Access::Read)
      continue;
    // A second write to the same path is compared with the result of the first: if write 1 sets a
    // and write 2 sets b, the second is judged for b alone.
    auto it = staged.find(path);
    const std::optional<Document> before =
        it != staged.end() ? it->second : backend_.get(path);
    // A dry run: its result serves the comparison and the staging, while the commit below gets the
    // original writes.
    AppliedWrite applied = apply_write(w, before, 0, database);
    if (!allowed_write(
            caller, path,
            changed_fields(fields_of(before), fields_of(applied.after)),
            membership))
      throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
    staged[path] = std::move(applied.after);
  }
  CommitResult result = backend_.commit(writes, database);
  json reply = {{"commitTime", format_timestamp(result.commit_time)},
                {"writeResults", result.write_results}};
  return reply;
}

// Takes no caller and checks no rules; the writes go to the backend as they are, for the default
// database.
CommitResult DocstoreService::commit(const json &writes) {
  return backend_.commit(writes, options_.database);
}

// The caller must hold mutex_, as this walks the session map.
std::optional<HttpReply>
DocstoreService::refuse_new_session(const Caller &caller) const {
  if (sessions_.size() >= options_.max_sessions)
    return HttpReply{503, "text/plain; charset=utf-8",
                     "The document store has as many sessions open as it can "
                     "hold; try again in a minute."};
  // Callers who are not signed in share the empty uid and so one allowance.
  const auto own =
      std::count_if(sessions_.begin(), sessions_.end(), [&](const auto &entry) {
        return entry.second.caller.uid == caller.uid;
      });
  if (static_cast<std::size_t>(own) >= options_.max_sessions_per_caller)
    return HttpReply{429, "text/plain; charset=utf-8",
                     "This account has too many document-store sessions open; "
                     "close some windows or try again in a minute."};
  return std::nullopt;
}

std::optional<HttpReply>
DocstoreService::back_channel(const ChannelRequest &r, Session &s,
                              const std::shared_ptr<BackChannel> &later) {
  std::int64_t aid = 0;
  try {
    // A missing or unreadable acknowledgement counts as 0.
    aid = param(r, "AID").empty() ? 0 : std::stoll(param(r, "AID"));
  } catch (const std::exception &) {
  }
  // Nothing numbered past it would ever be sent to it.
  if (aid > s.outbox.last_id())
    return HttpReply{400, "text/plain; charset=utf-8",
                     "The back channel acknowledges messages that were never "
                     "sent."};
  acknowledge(s, aid);
  // The newest back channel wins; the client may have abandoned the old one
  // silently.
  end_back_channel(s);
  s.back = later;
  s.streaming = param(r, "CI") == "0";
  // Sending restarts from what the client confirmed and not from what was written. If messages up
  // to 7 went out and the client reports 5, then 6 and 7 go out again.
  s.sent_up_to = aid;
  s.back_bytes = 0;
  s.back_opened = options_.now();
  s.last_sent = s.back_opened;
  s.last_back_seen = s.last_sent;
  s.back_ever = true;
  // With nothing waiting, a streaming channel gets an empty message, so that it carries data at
  // once; a non-streaming one stays open until there is something to send.
  if (s.streaming && s.outbox.batch_after(aid).empty())
    s.outbox.push_noop();
  flush(s);
  return std::nullopt;
}

// Without a back channel the messages simply stay in the outbox for the next one. The caller must
// hold mutex_.
void DocstoreService::flush(Session &s) {
  if (!s.back)
    return;
  std::string batch = s.outbox.batch_after(s.sent_up_to);
  if (batch.empty())
    return;
  s.sent_up_to = s.outbox.last_id();
  s.last_sent = options_.now();
  std::string chunk = webchannel::frame(batch);
  s.back_bytes += chunk.size();
  s.back->write(std::move(chunk));
  // A non-streaming channel carries one batch and is then finished; a streaming one is closed
  // after enough bytes, and the client goes on with a new one.
  if (!s.streaming || s.back_bytes >= options_.stream_recycle_bytes)
    end_back_channel(s);
}

void DocstoreService::end_back_channel(Session &s) {
  if (!s.back)
    return;
  s.back->finish();
  s.back.reset();
  // The idle time that abandoned() measures starts here.
  s.last_back_seen = options_.now();
}

void DocstoreService::terminate(const std::string &sid) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sid);
  if (it != sessions_.end())
    end_session(it);
}

// Returns the iterator after the erased session, so that loops over the map can go on. The caller
// must hold mutex_.
std::map<std::string, DocstoreService::Session>::iterator
DocstoreService::end_session(std::map<std::string, Session>::iterator it) {
  end_back_channel(it->second);
  if (it->second.listen)
    --*listen_sessions_;
  // Has the next three ticks call give_back_memory().
  trim_ticks_ = 3;
  return sessions_.erase(it);
}

void DocstoreService::acknowledge(Session &s, std::int64_t acked_id) {
  acknowledged_since_trim_ += s.outbox.acknowledge(acked_id);
  if (acknowledged_since_trim_ >= options_.give_back_after_bytes) {
    acknowledged_since_trim_ = 0;
    // The maximum keeps a longer countdown, such as the 3 set by end_session(), from being cut
    // short.
    trim_ticks_ = std::max(trim_ticks_, 1);
  }
}

bool DocstoreService::overflowed(const Session &s) const {
  return s.outbox.bytes() > options_.outbox_bytes;
}

void DocstoreService::tick() {
  std::unique_lock lock(mutex_);
  const auto now = options_.now();
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    Session &s = it->second;
    // The keep-alive counts from the last write of any kind, so a busy channel gets none.
    if (s.back && now - s.last_sent >= options_.keep_alive) {
      s.outbox.push_noop();
      flush(s);
    }
    // s.back is tested again because the flush above may have closed the channel.
    if (s.back && s.streaming && now - s.back_opened >= options_.stream_recycle)
      end_back_channel(s);
    if (abandoned(s, now)) {
      it = end_session(it);
    } else {
      ++it;
    }
  }
  if (trim_ticks_ > 0) {
    --trim_ticks_;
    // Released first, so that handing memory back does not hold up requests and deliveries.
    lock.unlock();
    options_.give_back_memory();
  }
}

// An open back channel keeps a session alive. Without one, a session that has yet to get its first
// is measured against unopened_session, counted from the handshake, and the others against
// session_idle.
bool DocstoreService::abandoned(const Session &s, Clock::time_point now) const {
  if (s.back)
    return false;
  return now - s.last_back_seen >=
         (s.back_ever ? options_.session_idle : options_.unopened_session);
}

void DocstoreService::detach(const std::string &sid,
                             const BackChannel *channel) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sid);
  // Comparing the pointers keeps a late report about a replaced channel from removing its
  // successor.
  if (it == sessions_.end() || it->second.back.get() != channel)
    return;
  it->second.back.reset();
  it->second.last_back_seen = options_.now();
}

void DocstoreService::shutdown() {
  std::lock_guard lock(mutex_);
  for (auto &[sid, s] : sessions_) {
    // Queued behind the waiting messages, so those go out first on an open channel. For a
    // non-streaming channel flush() has already closed it, and the call after it does nothing.
    s.outbox.push("stop");
    flush(s);
    end_back_channel(s);
  }
}

void DocstoreService::fan_out(const CommitResult &result) {
  if (result.changes.empty())
    return;
  // Memberships live in the user documents.
  if (std::any_of(
          result.changes.begin(), result.changes.end(),
          [](const Change &c) { return c.path.rfind("users/", 0) == 0; }))
    standing_changed();
  std::lock_guard lock(mutex_);
  const auto listening = [](const auto &entry) {
    return entry.second.listen && !entry.second.targets->empty();
  };
  // Spares the reads of a delivery that nobody is waiting for.
  if (std::none_of(sessions_.begin(), sessions_.end(), listening))
    return;
  CachingReader reader(backend_, result.changes);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    Session &s = it->second;
    if (s.listen && !s.failed && !s.targets->empty())
      recheck_standing(s);
    // Tested after the recheck, which may have failed the session or dropped its last target.
    if (!s.listen || s.failed || s.targets->empty()) {
      ++it;
      continue;
    }
    for (auto &m : s.targets->update(result.changes, reader))
      s.outbox.push(m);
    flush(s);
    // Both branches yield the next session; advancing `it` after end_session() would use an erased
    // iterator.
    it = overflowed(s) ? end_session(it) : std::next(it);
  }
}

// A delivery costs no read: the caller is checked again only when an account or
// a membership may have changed, or at every delivery for a staff visit. A
// token that ran out ends the stream as the cloud does, so the SDK listens
// again with a fresh one if it still can. A staff visit ends when it is closed
// or runs past its hours, which no document change announces.

void DocstoreService::recheck_standing(Session &s) {
  if (s.caller.expires && Clock::now() >= *s.caller.expires) {
    s.outbox.push(error_body(RpcError(
        Code::Unauthenticated, "Your sign-in has expired. Sign in again.")));
    // The targets are replaced by an empty set, so nothing more is delivered, while the session
    // itself stays to hand over the error.
    s.failed = true;
    s.targets = std::make_unique<ListenTargets>(s.database);
    flush(s);
    return;
  }
  const std::uint64_t standing = standing_.load();
  if (s.standing_seen == standing && !s.caller.staff_visit)
    return;
  s.standing_seen = standing;
  // A token that no longer verifies leaves a Caller with an empty uid, for whom allowed() refuses
  // every path.
  if (!s.caller.uid.empty())
    s.caller = caller_from_bearer(s.authorization).value_or(Caller{});
  auto dropped = s.targets->drop_unreadable(read_check(s.caller));
  // Moving the elements out does not shrink the vector, so the test below still tells whether
  // anything was dropped.
  for (auto &m : dropped)
    s.outbox.push(std::move(m));
  if (!dropped.empty())
    flush(s);
}

std::optional<Caller>
DocstoreService::caller_from_bearer(const std::string &authorization) {
  std::string token = bearer_token(authorization);
  if (token.empty() || !verify_)
    return std::nullopt;
  return verify_(token);
}

// The user document is read when the rules ask for it and is not cached here, so a changed
// membership counts from the next check.
bool DocstoreService::may_access(const Caller &caller, const std::string &path,
                                 Access access) {
  return allowed(caller, path, access, [&] {
    auto user = backend_.get("users/" + caller.uid);
    return user ? membership_from_user_fields(user->fields) : Membership{};
  });
}

// Holds a copy of the caller, so the check stays valid when recheck_standing() replaces the
// session's own. It must not outlive the service.
ListenTargets::ReadCheck DocstoreService::read_check(const Caller &caller) {
  return [this, caller](const std::string &path) {
    return may_access(caller, path, Access::Read);
  };
}

HttpReply DocstoreService::rest(const std::string &method,
                                const std::string &resource,
                                const std::string &body,
                                const std::string &authorization) {
  try {
    const Caller caller = caller_from_bearer(authorization).value_or(Caller{});
    std::string name = resource, verb;
    // The verb is looked for after the last slash, so a colon in an earlier segment stays part of
    // the name: "documents/a:b/c:commit" splits into "documents/a:b/c" and "commit".
    const auto last_slash = resource.rfind('/');
    const auto colon =
        resource.find(':', last_slash == std::string::npos ? 0 : last_slash);
    if (colon != std::string::npos) {
      name = resource.substr(0, colon);
      verb = resource.substr(colon + 1);
    }
    auto parsed = parse_name(name);
    if (!parsed)
      throw RpcError(Code::NotFound, "Unknown resource " + resource + ".");
    const std::string &database = parsed->database;
    json request = body.empty() ? json::object() : lc::parse_json(body);
    if (request.is_discarded())
      throw RpcError(Code::InvalidArgument,
                     "The request body is not JSON, or it nests too deeply.");

    if (method == "GET" && verb.empty()) {
      if (!is_document_path(parsed->relative))
        throw RpcError(Code::InvalidArgument,
                       "Only single documents can be read.");
      // Checked before the read, so a caller without access cannot tell whether the document
      // exists.
      if (!may_access(caller, parsed->relative, Access::Read))
        throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
      auto doc = backend_.get(parsed->relative);
      if (!doc)
        throw RpcError(Code::NotFound, "Document " + name + " not found.");
      return json_reply(200, document_json(*doc, database));
    }
    if (method != "POST")
      throw RpcError(Code::Unimplemented,
                     "This call is not supported by the local cloud.");
    if (verb == "commit")
      return json_reply(
          200,
          commit_as(caller, request.value("writes", json::array()), database));
    if (verb == "batchGet") {
      json out = json::array();
      for (const auto &n : request.value("documents", json::array())) {
        auto p = parse_name(n.get<std::string>());
        if (!p || !is_document_path(p->relative))
          throw RpcError(Code::InvalidArgument, "Not a document name.");
        // One name the caller may not read refuses the whole call.
        if (!may_access(caller, p->relative, Access::Read))
          throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
        auto doc = backend_.get(p->relative);
        const std::string read_time = format_timestamp(backend_.read_time());
        if (doc)
          out.push_back({{"found", document_json(*doc, database)},
                         {"readTime", read_time}});
        else
          out.push_back({{"missing", n}, {"readTime", read_time}});
      }
      return json_reply(200, out);
    }
    if (verb == "runQuery" || verb == "runAggregationQuery") {
      const bool counting = verb == "runAggregationQuery";
      // The conditional yields a temporary json in both cases; binding it to a const reference
      // keeps it alive to the end of the block.
      const json &sq =
          counting ? request.value("structuredAggregationQuery", json::object())
                   : request;
      Query q = parse_structured_query(
          sq.value("structuredQuery", json::object()), parsed->relative);
      // The rules judge the collection's path: a query on factory_configs/F1/orders is decided by
      // F1.
      if (!may_access(caller, q.collection, Access::Read))
        throw RpcError(Code::PermissionDenied, kPermissionDeniedMessage);
      std::vector<Document> docs = run_query(q, backend_.list(q.collection));
      const std::string read_time = format_timestamp(backend_.read_time());
      json out = json::array();
      if (counting) {
        json fields = json::object();
        // The documents have already been through the query's filters and limit, so a limit of 10
        // also caps a count at 10.
        for (const auto &a : sq.value("aggregations", json::array()))
          fields[a.value("alias", "aggregate_0")] = aggregate(a, docs);
        out.push_back({{"result", {{"aggregateFields", fields}}},
                       {"readTime", read_time}});
      } else {
        for (const auto &d : docs)
          out.push_back({{"document", document_json(d, database)},
                         {"readTime", read_time}});
        // An empty result still tells the client when it was read.
        if (out.empty())
          out.push_back({{"readTime", read_time}});
      }
      return json_reply(200, out);
    }
    throw RpcError(Code::Unimplemented,
                   "The call " + verb +
                       " is not supported by the local cloud.");
  } catch (const RpcError &e) {
    return error_reply(e);
  } catch (const std::exception &e) {
    // Other exceptions, such as a JSON value of the wrong type in the request, are answered as an
    // invalid argument too.
    return error_reply(RpcError(Code::InvalidArgument, e.what()));
  }
}

} // namespace lc::docstore
