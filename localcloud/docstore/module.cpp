// Plugs the document store into the local cloud: the Listen and Write channels,
// the REST calls, the identity check, and the keep-alive timer.
#include "docstore/module.hpp"

#include <boost/asio/steady_timer.hpp>
#include <memory>

#include "auth/identity.hpp"
#include "auth/staff_visits.hpp"
#include "common/json_input.hpp"
#include "docstore/server_writes.hpp"
#include "docstore/service.hpp"
#include "docstore/status.hpp"
#include "docstore/store_backend.hpp"
#include "server/services.hpp"

namespace lc::docstore {

namespace {

namespace http = boost::beast::http;

// A back channel over the server's responder: streamed chunks for CI=0, one
// held answer for a long poll.
class ResponderChannel : public BackChannel {
public:
  ResponderChannel(std::shared_ptr<server::Responder> r, bool streaming)
      : r_(std::move(r)), streaming_(streaming) {}
  void write(std::string data) override {
    // A long poll gets one complete answer, so its data is gathered here and leaves only in
    // finish().
    if (!streaming_) {
      pending_ += data;
      return;
    }
    // The head goes out with the first chunk and only once; started_ also tells finish() whether
    // it still has to send it.
    if (!started_) {
      r_->begin_stream(head());
      started_ = true;
    }
    r_->write_chunk(std::move(data));
  }
  void finish() override {
    // A stream that ends without any data still needs its head before it can be closed.
    if (streaming_) {
      if (!started_)
        r_->begin_stream(head());
      r_->end_stream();
      return;
    }
    server::Response res = head();
    // prepare_payload() derives the length header from the body, so the body must be in place
    // first.
    res.body() = std::move(pending_);
    res.prepare_payload();
    r_->send(std::move(res));
  }

private:
  static server::Response head() {
    server::Response res{http::status::ok, 11};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.set(http::field::cache_control, "no-cache, no-store");
    res.set("X-Content-Type-Options", "nosniff");
    return res;
  }
  std::shared_ptr<server::Responder> r_;
  bool streaming_;
  bool started_ = false;
  // Used by long polls only; streamed data goes straight to the responder.
  std::string pending_;
};

// Test and developer helper: writes from "inside" the cloud, through the
// server-side write API. Body: {"writes": [proto3 writes]} or {"ops": [{"op":
// "set"|"merge"|"delete", "path", "data" (plain JSON), "deletes" (field paths),
// "serverTimestamps" (field paths)}]}.
json local_writes(const json &body) {
  // Ready-made writes pass through unchanged, and "ops" is then ignored. A body that is not a JSON
  // object makes value() below throw, which the commit route answers with 400.
  if (body.contains("writes"))
    return body["writes"];
  json writes = json::array();
  for (const auto &op : body.value("ops", json::array())) {
    const std::string kind = op.value("op", "");
    const std::string path = op.value("path", "");
    // A delete needs only its path; "data", "deletes" and "serverTimestamps" are not read for it.
    if (kind == "delete") {
      writes.push_back(delete_write(kDatabase, path));
      continue;
    }
    if (kind != "set" && kind != "merge")
      throw RpcError(Code::InvalidArgument,
                     "Each op must be set, merge or delete.");
    // "deletes" is read for a merge only. For example, {"op": "merge", "path": "users/u1", "data":
    // {"a": 1}, "deletes": ["b"]} becomes one merge write that carries both the data and the field
    // path b.
    const json data = op.value("data", json::object());
    json w = kind == "set"
                 ? set_write(kDatabase, path, data)
                 : merge_write(kDatabase, path, data,
                               op.value("deletes", std::vector<std::string>{}));
    // Timestamps are added to the finished write, so they work the same way for set and merge.
    for (const auto &field :
         op.value("serverTimestamps", std::vector<std::string>{}))
      add_server_timestamp(w, field);
    writes.push_back(std::move(w));
  }
  return writes;
}

// The 11 is Beast's number for HTTP/1.1. The length header is computed last, from the final body.
server::Response to_response(const HttpReply &reply) {
  server::Response res{static_cast<http::status>(reply.status), 11};
  res.set(http::field::content_type, reply.content_type);
  res.set(http::field::cache_control, "no-cache, no-store");
  res.body() = reply.body;
  res.prepare_payload();
  return res;
}

// Owns the backend, the service and the timer, and registers the routes. The stream and REST
// routes, the account subscription and the timer hold the service weakly, so a callback left
// behind does not keep it alive; each one must lock the pointer and check it before use.
class DocstoreModule : public server::ModuleInstance {
public:
  explicit DocstoreModule(server::Services &s)
      : backend_(s.store, s.io),
        service_(std::make_shared<DocstoreService>(
            backend_,
            [&identity = s.identity, &store = s.store](
                const std::string &token) -> std::optional<Caller> {
              // This check keeps references to the identity service and the store, so both must
              // outlive the document service.
              const auto v = auth::verify_caller(identity, store, token);
              if (!v)
                return std::nullopt;
              // The token's expiry is wall-clock time in seconds, while the service gets a
              // steady-clock deadline, so the time left is carried over. With an expiry of 1000
              // and a clock at 940000 ms, 60 seconds are left. An expiry already past gives a
              // deadline in the past.
              const auto left = std::chrono::seconds(
                  v.caller->expires_s - identity.clock().now_ms() / 1000);
              return Caller{v.caller->uid, v.caller->claims,
                            std::chrono::steady_clock::now() + left,
                            auth::is_staff_visit(*v.caller)};
            },
            DocstoreService::Options{kDatabase})),
        timer_(s.io) {
    std::weak_ptr<DocstoreService> weak = service_;
    // The id of the changed user is not used: any account change makes the service look at its
    // callers' standing again.
    accounts_ = s.identity.users().on_change([weak](const std::string &) {
      if (auto service = weak.lock())
        service->standing_changed();
    });
    for (const char *stream : {"Listen", "Write"}) {
      const std::string name = stream;
      s.router.add_async(
          server::Match::exact("/google.firestore.v1.Firestore/" + name +
                               "/channel"),
          [weak, name](const server::Incoming &in,
                       std::shared_ptr<server::Responder> r) {
            auto service = weak.lock();
            if (!service)
              return;
            ChannelRequest req;
            req.method = in.method() == http::verb::post ? "POST" : "GET";
            req.stream = name;
            for (const auto &[k, v] : in.query)
              req.params[k] = v;
            req.body = in.body();
            // Only CI=0 asks for streaming. When CI is absent, the lookup gives an empty string
            // and the request is treated as a long poll.
            auto channel =
                std::make_shared<ResponderChannel>(r, req.params["CI"] == "0");
            // A closed tab sends nothing: forget its back channel so the
            // session can expire.
            r->on_close([weak, sid = req.params["SID"], raw = channel.get()] {
              if (auto alive = weak.lock())
                alive->detach(sid, raw);
            });
            // A returned reply is sent at once on the responder. Without one, the service answers
            // through the channel, now or later, so nothing may be sent here.
            if (auto reply = service->channel(req, channel))
              r->send(to_response(*reply));
          });
    }
    s.router.add(
        server::Match::prefix("/v1/projects/",
                              {http::verb::get, http::verb::post}),
        [weak](const server::Incoming &in) {
          auto service = weak.lock();
          if (!service)
            return to_response(HttpReply{503, "text/plain",
                                         "The document store has stopped."});
          const std::string method =
              in.method() == http::verb::post ? "POST" : "GET";
          // Dropping the four characters of "/v1/" leaves a path that starts with "projects/", the
          // form that full document names have.
          return to_response(service->rest(method, in.path.substr(4), in.body(),
                                           in.header("Authorization")));
        });
    s.router.add(
        server::Match::exact("/_local/docstore/commit", {http::verb::post}),
        [&s](const server::Incoming &in) {
          // The key is checked before the body is parsed, so a refused caller learns nothing about
          // its input.
          if (!server::is_local_admin(s, in))
            return server::json_response(
                http::status::forbidden,
                {{"ok", false},
                 {"error", "This endpoint needs the local admin key."}});
          try {
            const json body = lc::parse_json(in.body());
            // A body that does not parse comes back as a discarded value rather than an exception;
            // throwing here sends it to the 400 branch below.
            if (body.is_discarded())
              throw std::invalid_argument("the body is not JSON");
            // This route commits to the store directly and does not go through the service.
            CommitResult r = commit_to_store(s.store, local_writes(body));
            return server::json_response(
                http::status::ok,
                {{"ok", true},
                 {"commitTime", format_timestamp(r.commit_time)},
                 {"writeResults", r.write_results}});
          } catch (const RpcError &e) {
            // An RpcError keeps the HTTP status that matches its code. Other standard exceptions,
            // such as a JSON field of the wrong type, become 400 in the next branch.
            return server::json_response(
                static_cast<http::status>(http_status(e.code())),
                {{"ok", false}, {"error", e.what()}});
          } catch (const std::exception &e) {
            return server::json_response(
                http::status::bad_request,
                {{"ok", false},
                 {"error",
                  std::string("The request is not valid: ") + e.what()}});
          }
        });
    schedule();
  }
  ~DocstoreModule() override { timer_.cancel(); }
  void stopping() override { service_->shutdown(); }

private:
  void schedule() {
    // The timer fires once per wait, so each completed wait ticks the service and arms the next
    // one, about a second later.
    timer_.expires_after(std::chrono::seconds(1));
    std::weak_ptr<DocstoreService> weak = service_;
    timer_.async_wait([this, weak](const boost::system::error_code &ec) {
      // A cancelled wait completes with an error, and returning here ends the chain.
      if (ec)
        return;
      if (auto service = weak.lock())
        service->tick();
      schedule();
    });
  }

  // Members are built in the order declared, and the service's constructor takes backend_, so
  // backend_ must stay ahead of service_.
  StoreBackend backend_;
  std::shared_ptr<DocstoreService> service_;
  boost::asio::steady_timer timer_;
  Subscription accounts_;
};

} // namespace

std::unique_ptr<server::ModuleInstance> start_module(server::Services &s) {
  return std::make_unique<DocstoreModule>(s);
}

} // namespace lc::docstore
