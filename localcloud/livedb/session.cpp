#include "livedb/session.hpp"

#include "common/crypto.hpp"
#include "common/json_input.hpp"
#include "common/log.hpp"
#include "livedb/rules.hpp"

namespace lc::livedb {
using nlohmann::json;

namespace {
constexpr const char *kDenied = "Permission denied";

std::optional<std::string> body_path(const json &body) {
  auto it = body.find("p");
  if (it == body.end() || !it->is_string())
    return std::nullopt;
  return normalize_path(it->get<std::string>());
}

std::optional<std::int64_t> body_tag(const json &body) {
  auto it = body.find("t");
  if (it != body.end() && it->is_number_integer())
    return it->get<std::int64_t>();
  return std::nullopt;
}
} // namespace

std::string wire_path(const std::string &path) { return "/" + path; }

RealtimeSession::RealtimeSession(
    Tree &tree, store::Store &store, const auth::Identity &identity,
    const Clock &clock, std::shared_ptr<server::WsConnection> connection,
    std::string host)
    : tree_(tree), store_(store), identity_(identity), clock_(clock),
      connection_(std::move(connection)), host_(std::move(host)),
      session_id_(crypto::random_token(12)) {}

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

void RealtimeSession::on_open() {
  send({{"t", "c"},
        {"d",
         {{"t", "h"},
          {"d",
           {{"ts", clock_.now_ms()},
            {"v", "5"},
            {"h", host_},
            {"s", session_id_}}}}}});
}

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

void RealtimeSession::handle(const json &m) {
  const auto t = m.find("t");
  const auto d = m.find("d");
  if (t == m.end() || d == m.end() || !d->is_object())
    return;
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
  const auto b = d->find("b");
  handle_request(*r, a->get<std::string>(),
                 b != d->end() && b->is_object() ? *b : json::object());
}

bool RealtimeSession::token_expired() {
  if (!caller_ || caller_->expires_s > clock_.now_ms() / 1000)
    return false;
  // An expired token: the client refreshes it and reconnects with the new one.
  caller_.reset();
  send({{"t", "d"},
        {"d",
         {{"a", "ac"},
          {"b", {{"s", "expired_token"}, {"d", "Auth token is expired."}}}}}});
  revoke_unreadable();
  return true;
}

void RealtimeSession::handle_request(const json &r, const std::string &action,
                                     const json &body) {
  token_expired();
  if (action == "auth" || action == "gauth")
    return do_auth(r, body);
  if (action == "unauth") {
    caller_.reset();
    revoke_unreadable();
    return reply(r, "ok", json::object());
  }
  if (action == "q")
    return do_listen(r, body);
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
  const auto v = identity_.verify_id_token(cred);
  if (!v) {
    caller_.reset();
    revoke_unreadable();
    const bool expired = v.problem == auth::TokenProblem::expired ||
                         v.problem == auth::TokenProblem::revoked;
    return reply(r, expired ? "expired_token" : "invalid_token",
                 expired ? "Auth token is expired."
                         : "Could not parse auth token.");
  }
  caller_ = v.caller;
  revoke_unreadable();
  reply(r, "ok", {{"auth", caller_->claims}, {"expires", caller_->expires_s}});
}

std::optional<auth::Membership> RealtimeSession::membership() {
  if (!caller_)
    return std::nullopt;
  return auth::membership_of(store_, *caller_);
}

void RealtimeSession::do_listen(const json &r, const json &body) {
  const auto path = body_path(body);
  const auto tag = body_tag(body);
  if (!path || !may_read(membership(), *path))
    return reply(r, "permission_denied", kDenied);
  // A repeated listen replaces the old one (the client re-listens after a
  // reconnect).
  std::erase_if(listens_, [&](const Listen &l) {
    return l.path == *path && l.tag == tag;
  });
  auto connection = connection_;
  auto subscription = tree_.listen(
      *path, [connection, tag](const std::vector<LiveChange> &changes) {
        for (const auto &c : changes) {
          json b = {{"p", wire_path(c.path)}, {"d", c.value}};
          if (tag)
            b["t"] = *tag;
          for (auto &frame : split_message(
                   json({{"t", "d"}, {"d", {{"a", "d"}, {"b", b}}}})
                       .dump(-1, ' ', false, json::error_handler_t::replace)))
            connection->send_text(std::move(frame));
        }
      });
  listens_.push_back(Listen{*path, tag, std::move(subscription)});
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
  std::erase_if(listens_, [&](const Listen &l) {
    return l.path == *path && l.tag == tag;
  });
}

void RealtimeSession::do_write(const json &r, const std::string &action,
                               const json &body) {
  const auto path = body_path(body);
  const auto who = membership();
  if (!path)
    return reply(r, "invalid_request", "The path of the write is not valid.");
  const json data = body.contains("d") ? body["d"] : json(nullptr);
  if (action == "m") {
    if (!data.is_object())
      return reply(r, "invalid_request",
                   "An update needs an object of child paths.");
    for (const auto &[k, v] : data.items()) {
      const auto child = normalize_path(*path + "/" + k);
      if (!child || !may_write(who, *child))
        return reply(r, "permission_denied", kDenied);
    }
  } else if (!may_write(who, *path)) {
    return reply(r, "permission_denied", kDenied);
  }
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
  const auto who = membership();
  std::erase_if(listens_, [&](Listen &l) {
    if (may_read(who, l.path))
      return false;
    json b = {{"p", wire_path(l.path)}};
    if (l.tag)
      b["q"] = json::array();
    send({{"t", "d"}, {"d", {{"a", "c"}, {"b", b}}}});
    return true;
  });
}

void RealtimeSession::on_close() {
  if (closed_)
    return;
  closed_ = true;
  listens_.clear();
  // onDisconnect writes were checked when they were registered.
  for (const auto &w : on_disconnect_) {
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
