#pragma once
// The document store as the client library reaches it: the Listen and Write
// channels, the REST calls, and the server-side commit path, all over one
// backend so that every commit reaches every listener it changes.
// Transport-neutral: the HTTP layer hands in requests and provides the held
// back-channel responses.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/memory.hpp"
#include "docstore/backend.hpp"
#include "docstore/listen.hpp"
#include "docstore/rules.hpp"
#include "docstore/webchannel.hpp"

namespace lc::docstore {

// A response the HTTP layer keeps open; the service writes to it later.
class BackChannel {
public:
  virtual ~BackChannel() = default;
  // Appends to the response body and flushes it at once.
  virtual void write(std::string data) = 0;
  // Ends the response.
  virtual void finish() = 0;
};

struct HttpReply {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
};

struct ChannelRequest {
  std::string method; // "GET" or "POST"
  std::string stream; // "Listen" or "Write"
  std::map<std::string, std::string> params;
  std::string body;
};

// Turns an identity token into the caller; none when the token is not valid.
using TokenVerifier =
    std::function<std::optional<Caller>(const std::string &id_token)>;

class DocstoreService {
public:
  using Clock = std::chrono::steady_clock;
  struct Options {
    std::string database = "projects/zuvo-local/databases/(default)";
    std::chrono::milliseconds keep_alive{25000}; // noops and long-poll hold
    // A session whose back channel has been absent this long is dropped: a
    // client that is still there opens one well within it.
    std::chrono::milliseconds session_idle{60000};
    // A client opens its first back channel right after the handshake; a
    // session still without one after this long was abandoned.
    std::chrono::milliseconds unopened_session{10000};
    // Each session may hold an outbox of outbox_bytes: new sessions past these
    // are refused until some end.
    std::size_t max_sessions = 256;
    std::size_t max_sessions_per_caller = 32;
    // A session whose unacknowledged messages grow past this is dropped; the
    // client starts a new one when it comes back.
    std::size_t outbox_bytes = 8u << 20;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    // A streaming back channel is ended after this long or this many bytes; the
    // client reopens it with its acknowledgement, which is what frees the
    // outbox.
    std::chrono::milliseconds stream_recycle{120000};
    std::size_t stream_recycle_bytes = 1 << 20;
    // Hands freed memory back to the system: after sessions end, and once
    // acknowledged outboxes have let go of give_back_after_bytes in all (a
    // listener's first answer to a large query, say).
    std::function<void()> give_back_memory = return_free_memory;
    std::size_t give_back_after_bytes = 4u << 20;
  };

  DocstoreService(DocumentBackend &backend, TokenVerifier verify,
                  Options options);
  DocstoreService(const DocstoreService &) = delete;
  DocstoreService &operator=(const DocstoreService &) = delete;

  // A channel request. Answers the reply, or none when `later` took over the
  // response (a back channel, answered through it).
  std::optional<HttpReply> channel(const ChannelRequest &request,
                                   const std::shared_ptr<BackChannel> &later);
  // POST|GET /v1/<resource>[:verb]; `resource` starts with "projects/".
  HttpReply rest(const std::string &method, const std::string &resource,
                 const std::string &body, const std::string &authorization);
  // Keep-alives, ends of long-poll holds, dropping idle sessions. Call about
  // once a second.
  void tick();
  // Before the server stops: every channel is told to reconnect ("stop"), so
  // clients resume against the next start instead of waiting on a dead
  // response.
  void shutdown();
  // The HTTP layer saw the connection of a held back channel close.
  void detach(const std::string &sid, const BackChannel *channel);

  // An account changed (revoked, disabled, removed): every listener's caller is
  // checked again before its next delivery.
  void standing_changed() { ++standing_; }

  // Commits writes from inside the local cloud (no rules), through the same
  // fan-out.
  CommitResult commit(const json &writes);
  const std::string &database() const { return options_.database; }
  std::size_t session_count();

private:
  struct Session {
    std::string sid;
    bool listen = true;
    std::string database;
    Caller caller;
    std::string authorization;       // to check the caller again
    std::uint64_t standing_seen = 0; // standing_ when the caller was checked
    webchannel::Outbox outbox;
    std::shared_ptr<BackChannel> back;
    bool streaming = false;
    std::int64_t sent_up_to = 0;
    Clock::time_point last_sent{};
    Clock::time_point back_opened{};
    std::size_t back_bytes = 0;
    Clock::time_point last_back_seen{};
    bool back_ever = false; // a back channel was opened at some time
    std::unique_ptr<ListenTargets> targets;
    int tokens = 0;
    bool failed = false;
  };

  HttpReply handshake(const ChannelRequest &r);
  HttpReply forward(const ChannelRequest &r, const std::string &sid);
  // Answers a refusal, or none when `later` holds the back channel.
  std::optional<HttpReply>
  back_channel(const ChannelRequest &r, Session &s,
               const std::shared_ptr<BackChannel> &later);
  std::optional<HttpReply> refuse_new_session(const Caller &caller) const;
  bool abandoned(const Session &s, Clock::time_point now) const;
  void terminate(const std::string &sid);
  std::map<std::string, Session>::iterator
  end_session(std::map<std::string, Session>::iterator it);
  bool overflowed(const Session &s) const;
  void acknowledge(Session &s, std::int64_t acked_id);

  // Runs client messages; takes and releases the lock itself (commits run
  // unlocked).
  void process(const std::string &sid, std::vector<json> messages);
  void flush(Session &s);
  void recheck_standing(Session &s);
  void end_back_channel(Session &s);
  std::optional<Caller> caller_from_bearer(const std::string &authorization);
  ListenTargets::ReadCheck read_check(const Caller &caller);
  bool may_access(const Caller &caller, const std::string &path, Access access);
  json commit_as(const Caller &caller, const json &writes,
                 const std::string &database);
  void fan_out(const CommitResult &result);

  DocumentBackend &backend_;
  TokenVerifier verify_;
  Options options_;
  std::mutex mutex_;
  std::map<std::string, Session> sessions_;
  // Ticks left that hand freed memory back: what ended sessions held is freed
  // as the commits queued behind them finish, not all at once.
  int trim_ticks_ = 0;
  std::size_t acknowledged_since_trim_ = 0;
  // Shared with the backend's question, which may come after this service is
  // gone.
  // Bumped when a caller's standing may have changed; a session re-checks its
  // caller only when it differs from the value it last checked at.
  std::atomic<std::uint64_t> standing_{0};
  std::shared_ptr<std::atomic<std::size_t>> listen_sessions_ =
      std::make_shared<std::atomic<std::size_t>>(0);
};

} // namespace lc::docstore
