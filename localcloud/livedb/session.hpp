#pragma once
// One client of the realtime database over a WebSocket (protocol v5 of the
// SDK): the handshake with the server time, auth/unauth, listens with value
// pushes (data before the "ok"), set/update/get, onDisconnect writes, pings and
// permission revocation. Listens are pushed from the writers' threads, so the
// state they read is under the session's lock, and nothing is called into the
// tree while it is held.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth/access.hpp"
#include "livedb/frames.hpp"
#include "livedb/tree.hpp"
#include "server/http_types.hpp"

namespace lc::livedb {

class RealtimeSession : public server::WsHandler,
                        public std::enable_shared_from_this<RealtimeSession> {
public:
  RealtimeSession(Tree &tree, store::Store &store, auth::Identity &identity,
                  const Clock &clock,
                  std::shared_ptr<server::WsConnection> connection,
                  std::string host);
  void on_open() override;
  void on_message(std::string_view text) override;
  void on_close() override;

  // Handles one complete protocol message (also what tests drive directly).
  void handle(const nlohmann::json &message);

private:
  struct Listen {
    std::string path;
    std::optional<std::int64_t> tag;
    // Cleared when the listen ends, before its subscription does.
    std::shared_ptr<std::atomic<bool>> live;
    Subscription subscription;
  };
  struct DisconnectWrite {
    std::string action; // "o" (set) or "om" (merge)
    std::string path;
    nlohmann::json data;
  };

  void send(const nlohmann::json &message);
  void reply(const nlohmann::json &request_id, const std::string &status,
             nlohmann::json data);
  void handle_request(const nlohmann::json &r, const std::string &action,
                      const nlohmann::json &body);
  void do_auth(const nlohmann::json &r, const nlohmann::json &body);
  void do_listen(const nlohmann::json &r, const nlohmann::json &body);
  void do_unlisten(const nlohmann::json &body);
  void do_write(const nlohmann::json &r, const std::string &action,
                const nlohmann::json &body);
  void do_get(const nlohmann::json &r, const nlohmann::json &body);
  void do_on_disconnect(const nlohmann::json &r, const std::string &action,
                        const nlohmann::json &body);
  // Revokes listens the current caller may no longer read (after unauth or a
  // new token).
  void revoke_unreadable();
  std::optional<auth::Membership> membership();
  bool token_expired();
  // Before each push: the caller's token is verified again and the listens
  // re-checked once an account or a membership may have changed.
  void recheck_standing();
  void push(const std::atomic<bool> &live,
            const std::optional<std::int64_t> &tag,
            const std::vector<LiveChange> &changes);
  // Ends the listens that match; their subscriptions end after the lock.
  std::vector<Listen> take_listens(const std::function<bool(Listen &)> &match);
  void set_caller(std::optional<auth::Caller> caller, std::string token);
  std::optional<auth::Caller> caller() const;

  Tree &tree_;
  store::Store &store_;
  auth::Identity &identity_;
  const Clock &clock_;
  std::shared_ptr<server::WsConnection> connection_;
  std::string host_;
  std::string session_id_;
  FrameAssembler frames_;
  mutable std::mutex mutex_;
  std::optional<auth::Caller> caller_;
  std::string token_;
  std::vector<Listen> listens_;
  // Set by the account and document buses: only flags, as they publish under
  // their own locks.
  std::atomic<bool> standing_stale_{false};
  Subscription accounts_;
  Subscription documents_;
  std::vector<DisconnectWrite> on_disconnect_;
  bool closed_ = false;
};

// "/a/b" for pushes ("/" for the root).
std::string wire_path(const std::string &path);

} // namespace lc::livedb
