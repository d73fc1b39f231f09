/*
 * Runs the store, its backend and the service together in one process and checks that what is
 * committed to the store comes out of a listener's long poll. The fixture keeps an io_context
 * running on its own thread, so pushes happen while the test thread waits on an Inbox. A test
 * first opens a session with listen_to, then calls poll with the session id and the id of the last
 * array it has taken; commits made in between should show up in the next answer.
 */
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <condition_variable>
#include <filesystem>
#include <thread>

#include "docstore/server_writes.hpp"
#include "docstore/service.hpp"
#include "docstore/status.hpp"
#include "docstore/store_backend.hpp"
#include "docstore/tests/channel_body.hpp"

using namespace lc::docstore;

namespace {

// Collects what a listener's long-poll back channel receives.
struct Inbox : BackChannel {
  std::mutex m;
  std::condition_variable cv;
  std::string body;
  bool finished = false;
  // May run on a different thread from the one that waits, so the text is gathered under the
  // mutex.
  void write(std::string data) override {
    std::lock_guard l(m);
    body += data;
  }
  void finish() override {
    std::lock_guard l(m);
    finished = true;
    cv.notify_all();
  }
  // Answers false if finish() has not come within five seconds. The predicate looks at the flag
  // first, so a finish() that ran before this call is not missed.
  bool wait() {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(5), [&] { return finished; });
  }
};

class StoreFixture : public ::testing::Test {
protected:
  // The comma expression creates the directory before the store opens its file in it. The process
  // id in the name keeps test processes that run at the same time out of each other's data.
  StoreFixture()
      : dir_(std::filesystem::temp_directory_path() /
             ("lc-docstore-" + std::to_string(::getpid()))),
        store_((std::filesystem::create_directories(dir_), dir_ / "store.db"),
               clock_),
        backend_(store_, io_),
        service_(
            backend_,
            [](const std::string &token) -> std::optional<Caller> {
              if (token != "ok-u1")
                return std::nullopt;
              return Caller{"u1", json::object()};
            },
            DocstoreService::Options{}),
        work_(boost::asio::make_work_guard(io_)),
        runner_([this] { io_.run(); }) {}
  ~StoreFixture() override {
    // The loop has to be stopped and its thread joined here, before any member goes: destroying a
    // std::thread that is still joinable ends the process, and the loop works on members declared
    // above it.
    work_.reset();
    io_.stop();
    runner_.join();
    std::filesystem::remove_all(dir_);
  }

  // Opens a listen session with one document target; answers its session id.
  std::string listen_to(const std::string &path) {
    const json add = {
        {"addTarget",
         {{"documents", {{"documents", {kDatabase + "/documents/" + path}}}},
          {"targetId", 2}}}};
    const std::string body = testkit::channel_body(0, {add}, "ok-u1");
    auto hs = service_.channel(
        {"POST", "Listen", {{"database", kDatabase}}, body}, nullptr);
    if (!hs)
      return {};
    // The answer is a length line followed by JSON such as [[0,["c","SID1",...]]]. Skipping past
    // the newline leaves the JSON, where [0] is the first array, [1] its payload and the next [1]
    // the session id.
    return json::parse(hs->body.substr(hs->body.find('\n') + 1))[0][1][1];
  }
  // What the session's next long poll receives.
  std::string poll(const std::string &sid, int aid) {
    // Shared ownership lets the service hold on to the channel on its own account while this
    // function waits for it to finish.
    auto inbox = std::make_shared<Inbox>();
    service_.channel({"GET",
                      "Listen",
                      {{"SID", sid},
                       {"RID", "rpc"},
                       {"AID", std::to_string(aid)},
                       {"CI", "1"}},
                      ""},
                     inbox);
    EXPECT_TRUE(inbox->wait());
    return inbox->body;
  }

  // Members are built in this order, and each relies on earlier ones: the store on the directory
  // and clock, the backend on the store and io_context, the service on the backend. The thread
  // comes last because it starts running the loop at once, and the work guard must exist by then
  // or run() could return for lack of work.
  std::filesystem::path dir_;
  lc::Clock clock_;
  lc::store::Store store_;
  boost::asio::io_context io_;
  StoreBackend backend_;
  DocstoreService service_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type>
      work_;
  std::thread runner_;
};

} // namespace

TEST_F(StoreFixture, ServerWritesKeepSiblingsAndResolveTimestamps) {
  // The document starts with m = {a: 1, b: 2}. The merge below names only m.b, so a must stay 1
  // while b becomes 3; a plain set would have lost a.
  commit_to_store(store_,
                  json::array({set_write(kDatabase, "device_telemetry/G1",
                                         {{"m", {{"a", 1}, {"b", 2}}}})}));
  json merge =
      merge_write(kDatabase, "device_telemetry/G1", {{"m", {{"b", 3}}}});
  add_server_timestamp(merge, "updated_at");
  CommitResult r = commit_to_store(store_, json::array({merge}));
  auto doc = store_.get_document("device_telemetry/G1");
  ASSERT_TRUE(doc);
  EXPECT_EQ(plain_from_fields(doc->fields())["m"], (json{{"a", 1}, {"b", 3}}));
  // The server timestamp, the document's update time and the commit result must all carry the one
  // commit time.
  EXPECT_EQ(doc->fields()["updated_at"], timestamp_value(r.commit_time));
  EXPECT_EQ(doc->update_time_us, r.commit_time);
  EXPECT_THROW(
      commit_to_store(store_, json::array({set_write(kDatabase, "bad/__x__",
                                                     json::object())})),
      RpcError);
}

TEST_F(StoreFixture, EveryWriterOfTheStoreReachesListeners) {
  const std::string sid = listen_to("users/u1");
  EXPECT_NE(poll(sid, 0).find("CURRENT"), std::string::npos);

  // A writer that uses the store directly (as the simulator may) ...
  store_.write_documents([](lc::store::DocumentBatch &b) {
    b.set("users/u1", json{{"a", {{"stringValue", "x"}}}});
  });
  // Passing 3 acknowledges the arrays up to id 3, so this answer holds only what was queued after
  // them.
  std::string pushed = poll(sid, 3);
  EXPECT_NE(pushed.find("documentChange"), std::string::npos);
  EXPECT_NE(pushed.find("\"stringValue\":\"x\""), std::string::npos);
  // ... and the server-side write API both fan out.
  commit_to_store(store_, json::array({delete_write(kDatabase, "users/u1")}));
  EXPECT_NE(poll(sid, 6).find("documentDelete"), std::string::npos);
}

// Commits made while nobody listens are not handed on; a listener that comes
// later still sees what they wrote, and every later write.
TEST_F(StoreFixture, ListenersThatComeLaterSeeWhatWasWrittenBeforeThem) {
  // Both commits hit the same document before any session exists. The listener is given the
  // document's present state and not its history, so "two" must appear and "one" must not.
  for (const char *v : {"one", "two"})
    store_.write_documents([&](lc::store::DocumentBatch &b) {
      b.set("users/u1", json{{"a", {{"stringValue", v}}}});
    });
  const std::string sid = listen_to("users/u1");
  const std::string first = poll(sid, 0);
  EXPECT_NE(first.find("\"stringValue\":\"two\""), std::string::npos);
  EXPECT_EQ(first.find("\"stringValue\":\"one\""), std::string::npos);
  store_.write_documents([](lc::store::DocumentBatch &b) {
    b.set("users/u1", json{{"a", {{"stringValue", "three"}}}});
  });
  EXPECT_NE(poll(sid, 4).find("\"stringValue\":\"three\""), std::string::npos);
}
