/*
 * Turns incoming text frames into protocol requests and runs them against the tree for whoever is
 * signed in on the socket. Frames are joined, parsed, checked for shape and dispatched by action,
 * after the caller's standing has been looked at again. The caller, token and listens share one
 * non-recursive mutex, so state is copied or moved out before the store, tree or connection is
 * called. Account and document changes only raise a flag, which the next request or push acts on.
 * Opening a session subscribes to those changes and sends the handshake; closing it ends the
 * listens before the queued disconnect writes run.
 */
#include "livedb/session.hpp"

#include <algorithm>

#include "auth/staff_visits.hpp"
#include "common/crypto.hpp"
#include "common/json_input.hpp"
#include "common/log.hpp"
#include "livedb/rules.hpp"

namespace lc::livedb {
using nlohmann::json;

namespace {
constexpr const char *kDenied = "Permission denied";

// A missing or non-text "p" gives the same empty result as a path that does not normalize, so
// callers have one case to refuse.
std::optional<std::string> body_path(const json &body) {
  auto it = body.find("p");
  if (it == body.end() || !it->is_string())
    return std::nullopt;
  return normalize_path(it->get<std::string>());
}

// The tag tells apart several listens on one path. Without an integer "t" the listen is untagged,
// which is a distinct identity and not tag 0.
std::optional<std::int64_t> body_tag(const json &body) {
  auto it = body.find("t");
  if (it != body.end() && it->is_number_integer())
    return it->get<std::int64_t>();
  return std::nullopt;
}

// What the SDK is told of a token it may no longer use: an expired or revoked
// one it refreshes, any other it gives up on.
std::pair<const char *, const char *> refusal_of(auth::TokenProblem problem) {
  if (problem == auth::TokenProblem::Expired ||
      problem == auth::TokenProblem::Revoked)
    return {"expired_token", "Auth token is expired."};
  return {"invalid_token", "Could not parse auth token."};
}

// This message carries no "r", since it answers no request: the server sends it unasked when a
// token stops being good.
json auth_revoked(auth::TokenProblem problem) {
  const auto [status, text] = refusal_of(problem);
  return {{"t", "d"},
          {"d", {{"a", "ac"}, {"b", {{"s", status}, {"d", text}}}}}};
}
} // namespace

std::string wire_path(const std::string &path) { return "/" + path; }

RealtimeSession::RealtimeSession(
    Tree &tree, store::Store &store, auth::Identity &identity,
    const Clock &clock, std::shared_ptr<server::WsConnection> connection,
    std::string host)
    : tree_(tree), store_(store), identity_(identity), clock_(clock),
      connection_(std::move(connection)), host_(std::move(host)),
      session_id_(crypto::random_token(12)) {}

// Invalid UTF-8 in stored text is replaced during the dump; the default handler would throw here,
// possibly on a writer's thread. A long message goes out as several frames.
void RealtimeSession::send(const json &message) {
  for (auto &frame : split_message(
           message.dump(-1, ' ', false, json::error_handler_t::replace)))
    connection_->send_text(std::move(frame));
}

void RealtimeSession::reply(const json &r, const std::string &status,
                            json data) {
  send({{"t", "d"},
        {"d", {{"r", r}, {"b", {{"s", status}, {"d", std::move(data)}}}}}});
}

// The subscriptions are made here and not in the constructor because weak_from_this yields nothing
// until a shared_ptr owns the session. The callbacks hold weak pointers, so they neither keep a
// closed session alive nor touch a destroyed one.
void RealtimeSession::on_open() {
  std::weak_ptr<RealtimeSession> weak = weak_from_this();
  accounts_ = identity_.users().on_change([weak](const std::string &) {
    if (auto self = weak.lock())
      self->standing_stale_ = true;
  });
  documents_ =
      store_.subscribe_documents([weak](const store::DocumentCommit &commit) {
        auto self = weak.lock();
        if (self && std::any_of(commit.changes.begin(), commit.changes.end(),
                                [](const store::DocumentChange &c) {
                                  // Other document commits leave the flag alone, which spares a
                                  // token verification for changes that cannot affect access.
                                  return auth::is_membership_document(c.path);
                                }))
          self->standing_stale_ = true;
      });
  send({{"t", "c"},
        {"d",
         {{"t", "h"},
          {"d",
           {{"ts", clock_.now_ms()},
            {"v", "5"},
            {"h", host_},
            {"s", session_id_}}}}}});
}

// A frame that only completes part of a message yields nothing and waits for the next one. The
// size check comes first, because an oversized message also has to end the connection when no
// complete text is returned.
void RealtimeSession::on_message(std::string_view text) {
  const auto message = frames_.feed(text);
  if (frames_.too_big()) {
    log::warn("livedb", "A realtime message was too large; closing.");
    connection_->close(server::kWsCloseTooBig);
    return;
  }
  if (!message)
    return;
  const json parsed = lc::parse_json(*message);
  if (!parsed.is_object()) {
    // Also what a message nested too deeply to handle safely comes to.
    log::warn("livedb", "A realtime message was not a JSON object; closing.");
    connection_->close(server::kWsCloseInvalidData);
    return;
  }
  handle(parsed);
}

// Messages of the wrong shape are dropped silently: without an integer "r" there is no request to
// address a reply to.
void RealtimeSession::handle(const json &m) {
  const auto t = m.find("t");
  const auto d = m.find("d");
  if (t == m.end() || d == m.end() || !d->is_object())
    return;
  // Control messages: a ping "p" is answered with "o" and the rest are ignored.
  if (*t == "c") {
    if (d->value("t", "") == "p")
      send({{"t", "c"}, {"d", {{"t", "o"}, {"d", json::object()}}}});
    return;
  }
  if (*t != "d")
    return;
  const auto a = d->find("a");
  const auto r = d->find("r");
  if (a == d->end() || !a->is_string() || r == d->end() ||
      !r->is_number_integer())
    return;
  // A missing or non-object body becomes an empty object, so the actions can look up keys without
  // checking its type again.
  const auto b = d->find("b");
  handle_request(*r, a->get<std::string>(),
                 b != d->end() && b->is_object() ? *b : json::object());
}

// Returns a copy, so the result can be used after the lock is gone while another thread replaces
// the caller.
std::optional<auth::Caller> RealtimeSession::caller() const {
  std::lock_guard lock(mutex_);
  return caller_;
}

// Caller and token change together under the lock. With no caller the token is dropped too, so a
// refused credential is never kept for a later recheck.
void RealtimeSession::set_caller(std::optional<auth::Caller> caller,
                                 std::string token) {
  std::lock_guard lock(mutex_);
  caller_ = std::move(caller);
  token_ = caller_ ? std::move(token) : std::string();
}

bool RealtimeSession::token_expired() {
  const auto who = caller();
  // The second of expiry already counts as expired: with expires_s 100 and a clock at 100000 ms,
  // 100 > 100 is false.
  if (!who || who->expires_s > clock_.now_ms() / 1000)
    return false;
  // An expired token: the client refreshes it and reconnects with the new one.
  set_caller(std::nullopt, {});
  send(auth_revoked(auth::TokenProblem::Expired));
  revoke_unreadable();
  return true;
}

// A staff visit is looked up at every push: it ends by its record or by
// time, neither of which any bus tells of.
void RealtimeSession::recheck_standing() {
  if (token_expired())
    return;
  // The flag is cleared before the verification. A change that arrives while it runs sets the flag
  // again and is picked up next time; clearing it afterwards would lose that change.
  const bool stale = standing_stale_.exchange(false);
  std::string token;
  {
    std::lock_guard lock(mutex_);
    // An anonymous session has no token to verify. A signed-in one is verified again only after a
    // change, unless it is a staff visit.
    if (!caller_ || (!stale && !auth::is_staff_visit(*caller_)))
      return;
    // The token is copied so that the verification, which reads the store, runs without the lock.
    token = token_;
  }
  const auto v = auth::verify_caller(identity_, store_, token);
  // On failure v.caller is empty, so this signs the session out and the revocation below sees no
  // membership.
  set_caller(v.caller, token);
  // The listens learn of it first: after "ac" the SDK drops the connection.
  revoke_unreadable();
  if (!v)
    send(auth_revoked(v.problem));
}

void RealtimeSession::handle_request(const json &r, const std::string &action,
                                     const json &body) {
  // This runs ahead of every action, so a request never relies on rights that a noticed change has
  // already taken away.
  recheck_standing();
  if (action == "auth" || action == "gauth")
    return do_auth(r, body);
  if (action == "unauth") {
    set_caller(std::nullopt, {});
    revoke_unreadable();
    return reply(r, "ok", json::object());
  }
  if (action == "q")
    return do_listen(r, body);
  // An unlisten gets no reply, whether or not a listen matched.
  if (action == "n")
    return do_unlisten(body);
  if (action == "p" || action == "m")
    return do_write(r, action, body);
  if (action == "g")
    return do_get(r, body);
  if (action == "o" || action == "om" || action == "oc")
    return do_on_disconnect(r, action, body);
  if (action == "s" || action == "appcheck" || action == "unappeck")
    return reply(r, "ok", "");
  reply(r, "invalid_request",
        "The realtime action \"" + action + "\" is not supported.");
}

void RealtimeSession::do_auth(const json &r, const json &body) {
  const std::string cred = body.value("cred", json()).is_string()
                               ? body["cred"].get<std::string>()
                               : std::string();
  // Signing in replaces the previous caller even when it fails: a bad credential leaves the
  // session anonymous. Listens the new caller may not read are cancelled before the reply goes
  // out.
  const auto v = auth::verify_caller(identity_, store_, cred);
  set_caller(v.caller, cred);
  revoke_unreadable();
  if (!v) {
    const auto [status, text] = refusal_of(v.problem);
    return reply(r, status, text);
  }
  reply(r, "ok",
        {{"auth", v.caller->claims}, {"expires", v.caller->expires_s}});
}

// Looked up in the store on each call, so a changed gateway list takes effect at the next check
// without a new sign-in.
std::optional<auth::Membership> RealtimeSession::membership() {
  const auto who = caller();
  if (!who)
    return std::nullopt;
  return auth::membership_of(store_, *who);
}

// The matcher runs with the mutex held, so it must not call caller() or membership(), which would
// lock it again. The removed listens are returned to the caller, which lets their subscriptions be
// destroyed after the lock is released.
std::vector<RealtimeSession::Listen>
RealtimeSession::take_listens(const std::function<bool(Listen &)> &match) {
  std::vector<Listen> taken;
  std::lock_guard lock(mutex_);
  for (auto it = listens_.begin(); it != listens_.end();) {
    if (match(*it)) {
      *it->live = false;
      taken.push_back(std::move(*it));
      it = listens_.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

void RealtimeSession::push(const std::atomic<bool> &live,
                           const std::optional<std::int64_t> &tag,
                           const std::vector<LiveChange> &changes) {
  // The flag is shared with the tree callback, so it can still be read after the listen has left
  // the list. It is tested twice because the recheck in between may cancel this very listen, and
  // its changes must then not be sent.
  if (!live)
    return;
  recheck_standing();
  if (!live)
    return;
  // Each change goes out as a message of its own with its own path, which may lie below the
  // listened one.
  for (const auto &c : changes) {
    json b = {{"p", wire_path(c.path)}, {"d", c.value}};
    if (tag)
      b["t"] = *tag;
    send({{"t", "d"}, {"d", {{"a", "d"}, {"b", std::move(b)}}}});
  }
}

// An unreadable path and an invalid one get the same refusal. A listen is identified by path and
// tag together, so the same path under another tag stays a separate listen.
void RealtimeSession::do_listen(const json &r, const json &body) {
  const auto path = body_path(body);
  const auto tag = body_tag(body);
  if (!path || !may_read(membership(), *path))
    return reply(r, "permission_denied", kDenied);
  // A repeated listen replaces the old one (the client re-listens after a
  // reconnect).
  take_listens(
      [&](const Listen &l) { return l.path == *path && l.tag == tag; });
  Listen listen{*path, tag, std::make_shared<std::atomic<bool>>(true), {}};
  // Subscribing comes before the current value is read below. In the opposite order a write
  // landing between the two would be missing from both the first value and the pushes.
  listen.subscription =
      tree_.listen(*path, [weak = weak_from_this(), live = listen.live,
                           tag](const std::vector<LiveChange> &changes) {
        if (auto self = weak.lock())
          self->push(*live, tag, changes);
      });
  {
    std::lock_guard lock(mutex_);
    listens_.push_back(std::move(listen));
  }
  // Data first, then "ok": the "ok" marks the view complete.
  json b = {{"p", wire_path(*path)}, {"d", tree_.get(*path)}};
  if (tag)
    b["t"] = *tag;
  send({{"t", "d"}, {"d", {{"a", "d"}, {"b", b}}}});
  reply(r, "ok", json::object());
}

void RealtimeSession::do_unlisten(const json &body) {
  const auto path = body_path(body);
  if (!path)
    return;
  const auto tag = body_tag(body);
  take_listens(
      [&](const Listen &l) { return l.path == *path && l.tag == tag; });
}

void RealtimeSession::do_write(const json &r, const std::string &action,
                               const json &body) {
  const auto path = body_path(body);
  const auto who = membership();
  if (!path)
    return reply(r, "invalid_request", "The path of the write is not valid.");
  // A write without "d" is treated as a write of null.
  const json data = body.contains("d") ? body["d"] : json(nullptr);
  if (action == "m") {
    if (!data.is_object())
      return reply(r, "invalid_request",
                   "An update needs an object of child paths.");
    // Every child path is checked before anything is written, so one forbidden key refuses the
    // whole update. A merge at "users" with "u1/ok" and "u2/evil" sent by u1 fails on the second
    // key and leaves the first unwritten. Keys may contain slashes, hence the check on the joined
    // path.
    for (const auto &[k, v] : data.items()) {
      const auto child = normalize_path(*path + "/" + k);
      if (!child || !may_write(who, *child))
        return reply(r, "permission_denied", kDenied);
    }
  } else if (!may_write(who, *path)) {
    return reply(r, "permission_denied", kDenied);
  }
  // The session's own listens are pushed to during the tree call, so the client sees the change
  // before the "ok".
  try {
    if (action == "m")
      tree_.update(*path, data);
    else
      tree_.set(*path, data);
  } catch (const std::invalid_argument &e) {
    return reply(r, "invalid_request", e.what());
  }
  reply(r, "ok", "");
}

void RealtimeSession::do_get(const json &r, const json &body) {
  const auto path = body_path(body);
  if (!path || !may_read(membership(), *path))
    return reply(r, "permission_denied", kDenied);
  reply(r, "ok", tree_.get(*path));
}

void RealtimeSession::do_on_disconnect(const json &r, const std::string &action,
                                       const json &body) {
  const auto path = body_path(body);
  if (!path || !may_write(membership(), *path))
    return reply(r, "permission_denied", kDenied);
  // "oc" withdraws queued writes by path; "o" and "om" append, so the writes run in the order they
  // were registered.
  if (action == "oc") {
    std::erase_if(on_disconnect_, [&](const DisconnectWrite &w) {
      return is_under(w.path, *path);
    });
  } else {
    on_disconnect_.push_back(
        {action, *path, body.contains("d") ? body["d"] : json(nullptr)});
  }
  reply(r, "ok", "");
}

void RealtimeSession::revoke_unreadable() {
  // The membership is fetched before the listens are taken because the lookup locks the same mutex
  // the matcher runs under; doing it inside the matcher would deadlock.
  const auto who = membership();
  for (const auto &l :
       take_listens([&](const Listen &l) { return !may_read(who, l.path); })) {
    json b = {{"p", wire_path(l.path)}};
    if (l.tag)
      b["q"] = json::array();
    send({{"t", "d"}, {"d", {{"a", "c"}, {"b", b}}}});
  }
}

void RealtimeSession::on_close() {
  // A second call does nothing, so the disconnect writes run at most once.
  if (closed_)
    return;
  closed_ = true;
  // Listens end first, so the writes below are not pushed to the connection that is closing.
  take_listens([](const Listen &) { return true; });
  accounts_.reset();
  documents_.reset();
  // onDisconnect writes were checked when they were registered.
  for (const auto &w : on_disconnect_) {
    // Each write has its own try: one that fails is logged and the later ones still run.
    try {
      if (w.action == "om" && w.data.is_object())
        tree_.update(w.path, w.data);
      else
        tree_.set(w.path, w.data);
    } catch (const std::exception &e) {
      log::warn("livedb", "An onDisconnect write failed.",
                {{"what", e.what()}});
    }
  }
  on_disconnect_.clear();
}

} // namespace lc::livedb
