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
  void write(std::string data) override {
    std::lock_guard l(m);
    body += data;
  }
  void finish() override {
    std::lock_guard l(m);
    finished = true;
    cv.notify_all();
  }
  bool wait() {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(5), [&] { return finished; });
  }
};

class StoreFixture : public ::testing::Test {
protected:
  StoreFixture()
      : dir(std::filesystem::temp_directory_path() /
            ("lc-docstore-" + std::to_string(::getpid()))),
        store((std::filesystem::create_directories(dir), dir / "store.db"),
              clock),
        backend(store, io),
        service(
            backend,
            [](const std::string &token) -> std::optional<Caller> {
              if (token != "ok-u1")
                return std::nullopt;
              return Caller{"u1", json::object()};
            },
            DocstoreService::Options{}),
        work(boost::asio::make_work_guard(io)), runner([this] { io.run(); }) {}
  ~StoreFixture() override {
    work.reset();
    io.stop();
    runner.join();
    std::filesystem::remove_all(dir);
  }

  // Opens a listen session with one document target; answers its session id.
  std::string listenTo(const std::string &path) {
    const json add = {
        {"addTarget",
         {{"documents", {{"documents", {kDatabase + "/documents/" + path}}}},
          {"targetId", 2}}}};
    const std::string body = testkit::channelBody(0, {add}, "ok-u1");
    auto hs = service.channel(
        {"POST", "Listen", {{"database", kDatabase}}, body}, nullptr);
    if (!hs)
      return {};
    return json::parse(hs->body.substr(hs->body.find('\n') + 1))[0][1][1];
  }
  // What the session's next long poll receives.
  std::string poll(const std::string &sid, int aid) {
    auto inbox = std::make_shared<Inbox>();
    service.channel({"GET",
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

  std::filesystem::path dir;
  lc::Clock clock;
  lc::store::Store store;
  boost::asio::io_context io;
  StoreBackend backend;
  DocstoreService service;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
  std::thread runner;
};

} // namespace

TEST_F(StoreFixture, ServerWritesKeepSiblingsAndResolveTimestamps) {
  commitToStore(store, json::array({setWrite(kDatabase, "device_telemetry/G1",
                                             {{"m", {{"a", 1}, {"b", 2}}}})}));
  json merge =
      mergeWrite(kDatabase, "device_telemetry/G1", {{"m", {{"b", 3}}}});
  addServerTimestamp(merge, "updated_at");
  CommitResult r = commitToStore(store, json::array({merge}));
  auto doc = store.get_document("device_telemetry/G1");
  ASSERT_TRUE(doc);
  EXPECT_EQ(plainFromFields(doc->fields)["m"], (json{{"a", 1}, {"b", 3}}));
  EXPECT_EQ(doc->fields["updated_at"], timestampValue(r.commitTime));
  EXPECT_EQ(doc->update_time_us, r.commitTime);
  EXPECT_THROW(
      commitToStore(store, json::array({setWrite(kDatabase, "bad/__x__",
                                                 json::object())})),
      RpcError);
}

TEST_F(StoreFixture, EveryWriterOfTheStoreReachesListeners) {
  const std::string sid = listenTo("users/u1");
  EXPECT_NE(poll(sid, 0).find("CURRENT"), std::string::npos);

  // A writer that uses the store directly (as the simulator may) ...
  store.write_documents([](lc::store::DocumentBatch &b) {
    b.set("users/u1", json{{"a", {{"stringValue", "x"}}}});
  });
  std::string pushed = poll(sid, 3);
  EXPECT_NE(pushed.find("documentChange"), std::string::npos);
  EXPECT_NE(pushed.find("\"stringValue\":\"x\""), std::string::npos);
  // ... and the server-side write API both fan out.
  commitToStore(store, json::array({deleteWrite(kDatabase, "users/u1")}));
  EXPECT_NE(poll(sid, 6).find("documentDelete"), std::string::npos);
}

// Commits made while nobody listens are not handed on; a listener that comes
// later still sees what they wrote, and every later write.
TEST_F(StoreFixture, ListenersThatComeLaterSeeWhatWasWrittenBeforeThem) {
  for (const char *v : {"one", "two"})
    store.write_documents([&](lc::store::DocumentBatch &b) {
      b.set("users/u1", json{{"a", {{"stringValue", v}}}});
    });
  const std::string sid = listenTo("users/u1");
  const std::string first = poll(sid, 0);
  EXPECT_NE(first.find("\"stringValue\":\"two\""), std::string::npos);
  EXPECT_EQ(first.find("\"stringValue\":\"one\""), std::string::npos);
  store.write_documents([](lc::store::DocumentBatch &b) {
    b.set("users/u1", json{{"a", {{"stringValue", "three"}}}});
  });
  EXPECT_NE(poll(sid, 4).find("\"stringValue\":\"three\""), std::string::npos);
}
