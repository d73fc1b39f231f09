/*
 * Tests DocstoreService in memory: Listen and Write streams over the channel, REST calls, access
 * rights, timers and limits. A POST opens a session and brings its first messages; a GET with the
 * session's id attaches a FakeBack, which receives numbered arrays; later POSTs carry more
 * messages. A GET's AID acknowledges arrays up to that number and later ones are sent again, so
 * the numbers used here follow from how many messages came before. Commits reach attached
 * listeners before the call returns. The fixture signs callers in by token prefix, while other
 * tests build a service with their own options.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "docstore/field_path.hpp"
#include "docstore/memory_backend.hpp"
#include "docstore/server_writes.hpp"
#include "docstore/service.hpp"
#include "docstore/tests/channel_body.hpp"

using namespace lc::docstore;

namespace {

const std::string kDb = "projects/zuvo-local/databases/(default)";
const std::string kRoot = kDb + "/documents";
// The life of a "brief-" test token.
constexpr std::chrono::milliseconds kBrief{30};

// Records what the service sends. The body grows over several writes until a test clears it, and
// finished tells an ended response from one still held open.
struct FakeBack : BackChannel {
  std::string body;
  bool finished = false;
  void write(std::string data) override { body += data; }
  void finish() override { finished = true; }
};

using lc::docstore::testkit::channel_body;

// Parses "<len>\n<payload>" chunks into their arrays.
std::vector<json> arrays(const std::string &text) {
  std::vector<json> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t len = std::stoul(text.substr(pos, nl - pos));
    json chunk = json::parse(text.substr(nl + 1, len));
    // A back channel's chunk is an array of [number, message] pairs. The answer to a later POST is
    // a flat array such as [1,2,0], whose first element is no array, so it adds nothing here.
    if (chunk.is_array() && !chunk.empty() && chunk[0].is_array())
      for (auto &a : chunk)
        out.push_back(a);
    // The length counts what follows the newline: for "7\n[1,2,0]" the newline is at 1, seven
    // characters are parsed and the next chunk would start at 9.
    pos = nl + 1 + len;
  }
  return out;
}

class ServiceFixture : public ::testing::Test {
protected:
  // The authenticator reads the token's prefix: "ok-u1" is the user u1, "staff-u3" is u3 with a
  // staff claim, and "brief-u1" is u1 until kBrief has passed since the check. Other tokens sign
  // nobody in. It looks at revoked_ when it is called, so a test can revoke a caller whose session
  // is already open. Brief tokens do not look at it.
  ServiceFixture()
      : service_(
            store_,
            [this](const std::string &token) -> std::optional<Caller> {
              if (token.rfind("ok-", 0) == 0 &&
                  !revoked_.count(token.substr(3)))
                return Caller{token.substr(3), json::object()};
              if (token.rfind("staff-", 0) == 0 &&
                  !revoked_.count(token.substr(6)))
                return Caller{token.substr(6),
                              json{{"zuvo_staff_uid", "s-" + token.substr(6)}},
                              std::nullopt, true};
              if (token.rfind("brief-", 0) == 0)
                return Caller{token.substr(6), json::object(),
                              std::chrono::steady_clock::now() + kBrief};
              return std::nullopt;
            },
            DocstoreService::Options{}) {}

  // Opens a session with its first messages and token in the POST body, from offset 0, and returns
  // the session id. The reply's first array has number 0 and holds "c" followed by the id, so the
  // stream's own messages start at 1.
  std::string open(const std::string &stream, const std::vector<json> &first,
                   const std::string &token = "ok-u1") {
    ChannelRequest r{"POST",
                     stream,
                     {{"VER", "8"}, {"database", kDb}, {"RID", "100"}},
                     channel_body(0, first, token)};
    auto reply = service_.channel(r, nullptr);
    EXPECT_TRUE(reply && reply->status == 200);
    auto a = arrays(reply->body);
    EXPECT_EQ(a[0][1][0], "c");
    EXPECT_EQ(a[0][1][2], "");
    return a[0][1][1].get<std::string>();
  }
  // Attaches a back channel. The aid is the highest array the client says it has; ci "1" asks for
  // a long poll, which ends after it has delivered something, and "0" for a stream that stays
  // open.
  std::shared_ptr<FakeBack> back(const std::string &stream,
                                 const std::string &sid, int aid,
                                 const char *ci) {
    auto b = std::make_shared<FakeBack>();
    ChannelRequest r{"GET",
                     stream,
                     {{"SID", sid},
                      {"RID", "rpc"},
                      {"AID", std::to_string(aid)},
                      {"CI", ci},
                      {"TYPE", "xmlhttp"}},
                     ""};
    // No direct reply means that the service accepted the back channel and answers through it, now
    // or later.
    EXPECT_FALSE(service_.channel(r, b).has_value());
    return b;
  }
  // Sends further client messages. The offset is the position of the first one among all the
  // client has sent in the session, so after a handshake with one message it is 1.
  std::optional<HttpReply> post(const std::string &stream,
                                const std::string &sid, std::int64_t ofs,
                                const std::vector<json> &m) {
    ChannelRequest r{"POST",
                     stream,
                     {{"SID", sid}, {"RID", "101"}, {"AID", "0"}},
                     channel_body(ofs, m)};
    return service_.channel(r, nullptr);
  }

  // The order of these members matters: service_ is given store_ and an authenticator that reads
  // revoked_, so both are built before it and destroyed after it.
  std::set<std::string> revoked_;
  MemoryBackend store_;
  DocstoreService service_;
};

json add_doc(int id, const std::string &path) {
  return {{"database", kDb},
          {"addTarget",
           {{"documents", {{"documents", {kRoot + "/" + path}}}},
            {"targetId", id}}}};
}

} // namespace

TEST_F(ServiceFixture,
       LongPollDeliversTheHandshakeMessagesAndEndsEachResponse) {
  service_.commit(
      json::array({set_write(kDb, "users/u1", {{"factory_id", "F1"}})}));
  const std::string sid = open("Listen", {add_doc(2, "users/u1")});
  // The target was handled during the handshake, so its messages are already waiting and the long
  // poll ends at once.
  auto b1 = back("Listen", sid, 0, "1");
  EXPECT_TRUE(b1->finished);
  auto a = arrays(b1->body);
  ASSERT_EQ(a.size(),
            4u); // ADD, the document, CURRENT, global snapshot: one chunk
  // Number 0 went to the handshake reply, so the four arrays here are 1 to 4. The next poll
  // acknowledges all of them with AID 4.
  EXPECT_EQ(a[0][0], 1);
  EXPECT_EQ(a[1][1][0]["documentChange"]["document"]["fields"]["factory_id"]
             ["stringValue"],
            "F1");
  // Nothing pending: the next poll is held until a change arrives.
  auto b2 = back("Listen", sid, 4, "1");
  EXPECT_FALSE(b2->finished);
  service_.commit(
      json::array({merge_write(kDb, "users/u1", {{"factory_name", "Mill"}})}));
  EXPECT_TRUE(b2->finished);
  auto pushed = arrays(b2->body);
  ASSERT_FALSE(pushed.empty());
  // Numbers go on across responses: after arrays 1 to 4 the change starts at 5.
  EXPECT_EQ(pushed[0][0], 5);
  EXPECT_TRUE(pushed[0][1][0].contains("documentChange"));
}

TEST_F(ServiceFixture, StreamingFlushesANoopAtOnceAndTheNewestBackChannelWins) {
  const std::string sid = open("Listen", {add_doc(2, "users/u1")});
  // The document does not exist, so there are three arrays: ADD, CURRENT and global. The stream
  // stays open after them.
  auto b1 = back("Listen", sid, 0, "0");
  EXPECT_FALSE(b1->finished);
  EXPECT_EQ(arrays(b1->body).size(), 3u);
  auto b2 =
      back("Listen", sid, 0, "0"); // the client abandoned b1 without acking
  EXPECT_TRUE(b1->finished);
  EXPECT_EQ(arrays(b2->body).size(),
            3u); // unacknowledged arrays are sent again
  // AID 3 acknowledges all there was, so nothing is left to send. A noop goes out at once so that
  // the client gets bytes and can tell that the response really streams.
  auto b3 = back("Listen", sid, 3, "0");
  auto a = arrays(b3->body);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0][1][0], "noop");
  EXPECT_FALSE(b3->finished);
}

TEST_F(ServiceFixture, WritesAreAckedWithTransformResultsAndReachListeners) {
  service_.commit(
      json::array({set_write(kDb, "users/u1", {{"factory_id", "F1"}})}));
  const std::string lsid = open("Listen", {add_doc(2, "factory_configs/F1")});
  auto lb = back("Listen", lsid, 3, "0"); // acks ADD, CURRENT, global

  const std::string wsid = open("Write", {{{"database", kDb}}});
  auto wb = back("Write", wsid, 0, "0");
  auto hs = arrays(wb->body);
  // A write stream opens with an answer that carries a stream token and no results; the client has
  // to see it before it sends writes.
  ASSERT_EQ(hs.size(), 1u);
  EXPECT_FALSE(hs[0][1][0]["streamToken"].get<std::string>().empty());
  EXPECT_FALSE(hs[0][1][0].contains("writeResults"));

  json write = {
      {"update",
       {{"name", kRoot + "/factory_configs/F1"},
        {"fields",
         {{"alert_thresholds",
           {{"mapValue", {{"fields", {{"b", {{"integerValue", "1"}}}}}}}}}}}}},
      {"updateMask", {{"fieldPaths", {"alert_thresholds.b"}}}},
      {"updateTransforms",
       {{{"fieldPath", "updated_at"}, {"setToServerValue", "REQUEST_TIME"}}}}};
  auto reply = post(
      "Write", wsid, 1,
      {{{"streamToken", hs[0][1][0]["streamToken"]}, {"writes", {write}}}});
  ASSERT_TRUE(reply);
  // The reply says that a back channel is attached (1), that the last array sent on it has number
  // 2, and that no bytes are waiting (0). Array 1 was the opening answer and array 2 is the
  // acknowledgement of this write, so it had gone out before the POST was answered.
  EXPECT_EQ(reply->body, "7\n[1,2,0]");
  auto ack = arrays(wb->body).back()[1][0];
  ASSERT_TRUE(ack.contains("commitTime"));
  // The server time in the write resolves to the commit time, so the client can replace its local
  // estimate with the exact stored value.
  EXPECT_EQ(ack["writeResults"][0]["transformResults"][0]["timestampValue"],
            ack["commitTime"]);

  auto pushed = arrays(lb->body);
  ASSERT_GE(pushed.size(), 2u);
  // A change ends with the document, NO_CHANGE and the global snapshot, so the document is third
  // from the end, whatever came before on this stream.
  const json &doc =
      pushed[pushed.size() - 3][1][0]["documentChange"]["document"];
  EXPECT_EQ(doc["fields"]["updated_at"]["timestampValue"], ack["commitTime"]);
  EXPECT_EQ(pushed.back()[1][0]["targetChange"]["readTime"] >=
                ack["commitTime"],
            true);

  // The same post again (a retransmission) commits nothing twice.
  post("Write", wsid, 1, {{{"writes", {write}}}});
  // The offset is again 1, which the session has already taken in, so the repeated message is
  // dropped. The stream still holds two arrays, the opening answer and a single acknowledgement.
  EXPECT_EQ(arrays(wb->body).size(), 2u);
}

TEST_F(ServiceFixture, DeniedWritesEndTheWriteStreamWithPermissionDenied) {
  // The caller is u2 and the write is to the record of u1, so the rules refuse it. The stream
  // itself opens normally; rights are judged when a write arrives.
  const std::string wsid = open("Write", {{{"database", kDb}}}, "ok-u2");
  auto wb = back("Write", wsid, 0, "0");
  json write = {
      {"update", {{"name", kRoot + "/users/u1"}, {"fields", json::object()}}}};
  post("Write", wsid, 1, {{{"writes", {write}}}});
  // The refusal is the stream's last array, an error object in place of a write result. The POST
  // that carried the write is not where the client learns of it.
  auto err = arrays(wb->body).back()[1][0];
  EXPECT_EQ(err["error"]["status"], "PERMISSION_DENIED");
  EXPECT_EQ(err["error"]["message"], "Missing or insufficient permissions.");
  EXPECT_FALSE(store_.get("users/u1"));
}

// The SDK's channel starts a new session only on a 400 whose body holds the
// text past its first character, as the cloud's HTML error page does.
void expect_unknown_sid(const std::optional<HttpReply> &r) {
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  const auto at = r->body.find("Unknown SID");
  EXPECT_NE(at, std::string::npos) << r->body;
  EXPECT_GT(at, 0u) << r->body;
}

TEST_F(ServiceFixture, UnknownAndTerminatedSessionsAnswerUnknownSid) {
  // The three calls cover both streams and both directions. A back channel to a lost session is
  // answered directly, with the FakeBack left out of it.
  expect_unknown_sid(post("Listen", "nope", 0, {}));
  expect_unknown_sid(post("Write", "nope", 0, {}));
  ChannelRequest lost_back{
      "GET",
      "Listen",
      {{"SID", "nope"}, {"RID", "rpc"}, {"TYPE", "xmlhttp"}},
      ""};
  expect_unknown_sid(service_.channel(lost_back, std::make_shared<FakeBack>()));
  const std::string sid = open("Listen", {add_doc(2, "users/u1")});
  auto b = back("Listen", sid, 0, "0");
  // Terminating closes the attached back channel and forgets the session, after which its id is as
  // unknown as one that never existed.
  ChannelRequest term{
      "POST", "Listen", {{"SID", sid}, {"TYPE", "terminate"}}, ""};
  EXPECT_EQ(service_.channel(term, nullptr)->status, 200);
  EXPECT_TRUE(b->finished);
  expect_unknown_sid(post("Listen", sid, 1, {}));
  EXPECT_EQ(service_.session_count(), 0u);
}

TEST_F(ServiceFixture, RestCommitQueryAndCount) {
  service_.commit(
      json::array({set_write(kDb, "users/u1", {{"factory_id", "F1"}})}));
  // O1 and O3 become active and O2 done, so the filter below matches two documents.
  for (int i = 1; i <= 3; ++i)
    service_.commit(json::array(
        {set_write(kDb, "factory_configs/F1/orders/O" + std::to_string(i),
                   {{"status", i == 2 ? "done" : "active"}})}));
  json sq = {{"from", {{{"collectionId", "orders"}}}},
             {"where",
              {{"fieldFilter",
                {{"field", {{"fieldPath", "status"}}},
                 {"op", "EQUAL"},
                 {"value", {{"stringValue", "active"}}}}}}}};
  auto count = service_.rest(
      "POST", kDb + "/documents/factory_configs/F1:runAggregationQuery",
      json{{"structuredAggregationQuery",
            {{"structuredQuery", sq},
             {"aggregations",
              {{{"alias", "aggregate_0"}, {"count", json::object()}}}}}}}
          .dump(),
      "Bearer ok-u1");
  EXPECT_EQ(count.status, 200);
  // The count is compared as text because 64-bit integers travel as strings in this JSON form.
  EXPECT_EQ(json::parse(count.body)[0]["result"]["aggregateFields"]
                                   ["aggregate_0"]["integerValue"],
            "2");

  auto query =
      service_.rest("POST", kDb + "/documents/factory_configs/F1:runQuery",
                    json{{"structuredQuery", sq}}.dump(), "Bearer ok-u1");
  EXPECT_EQ(json::parse(query.body).size(), 2u);

  auto got = service_.rest("POST", kDb + "/documents:batchGet",
                           json{{"documents",
                                 {kRoot + "/factory_configs/F1/orders/O1",
                                  kRoot + "/factory_configs/F1/orders/O9"}}}
                               .dump(),
                           "Bearer ok-u1");
  // A missing document does not fail the batch: it gets an entry of its own, marked "missing", in
  // the order of the request.
  auto entries = json::parse(got.body);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].contains("found"));
  EXPECT_TRUE(entries[1].contains("missing"));

  // A stale precondition from a transaction fails; nothing is written.
  json stale = {{"writes",
                 {{{"update",
                    {{"name", kRoot + "/factory_configs/F1/orders/O1"},
                     {"fields", {{"n", {{"integerValue", "1"}}}}}}},
                   {"updateMask", {{"fieldPaths", {"n"}}}},
                   {"currentDocument",
                    {{"updateTime", "2000-01-01T00:00:00.000000000Z"}}}}}}};
  auto failed = service_.rest("POST", kDb + "/documents:commit", stale.dump(),
                              "Bearer ok-u1");
  // A failed precondition maps to HTTP 400, and the status in the body is what tells it from a
  // malformed request.
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(json::parse(failed.body)["error"]["status"], "FAILED_PRECONDITION");

  // The caller belongs to F1, so a query below F2 is refused as a whole and does not come back as
  // an empty result.
  auto denied =
      service_.rest("POST", kDb + "/documents/factory_configs/F2:runQuery",
                    json{{"structuredQuery", sq}}.dump(), "Bearer ok-u1");
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(json::parse(denied.body)["error"]["status"], "PERMISSION_DENIED");
  // A request without a token gets the same 403 as one without the right, not a 401.
  auto anonymous =
      service_.rest("POST", kDb + "/documents/factory_configs/F1:runQuery",
                    json{{"structuredQuery", sq}}.dump(), "");
  EXPECT_EQ(anonymous.status, 403);
}

TEST(ServiceTimers, HeldPollsEndWithANoopAndIdleSessionsAreDropped) {
  MemoryBackend store;
  DocstoreService::Options options;
  // With no keep-alive time a held poll is due at the very next tick, while the long idle time
  // makes sure the same tick does not drop the session.
  options.keep_alive = std::chrono::milliseconds(0);
  options.session_idle = std::chrono::hours(1);
  // The authenticator is empty and the handshake carries no messages, so there is no target and
  // nothing to send: the poll below is held for lack of data.
  DocstoreService service(store, {}, options);
  ChannelRequest hs{"POST", "Listen", {{"database", kDb}}, "count=0&ofs=0"};
  auto reply = service.channel(hs, nullptr);
  const std::string sid = arrays(reply->body)[0][1][1];
  auto held = std::make_shared<FakeBack>();
  service.channel({"GET",
                   "Listen",
                   {{"SID", sid}, {"RID", "rpc"}, {"AID", "0"}, {"CI", "1"}},
                   ""},
                  held);
  EXPECT_FALSE(held->finished);
  // Time-based work happens in tick(), not on its own, so the held poll stays open until this
  // call. It then ends with a noop, which tells the client to poll again.
  service.tick();
  EXPECT_TRUE(held->finished);
  EXPECT_EQ(arrays(held->body)[0][1][0], "noop");
  EXPECT_EQ(service.session_count(), 1u);

  DocstoreService::Options quick = options;
  // Both limits are zero because this session never had a back channel, and such sessions have a
  // limit of their own. One tick is then enough to drop it.
  quick.session_idle = std::chrono::milliseconds(0);
  quick.unopened_session = std::chrono::milliseconds(0);
  DocstoreService forgetful(store, {}, quick);
  forgetful.channel(hs, nullptr);
  forgetful.tick();
  EXPECT_EQ(forgetful.session_count(), 0u);
}

TEST_F(ServiceFixture, AClosedBackChannelIsForgottenOnlyIfItIsTheCurrentOne) {
  const std::string sid = open("Listen", {add_doc(2, "users/u1")});
  auto old = back("Listen", sid, 0, "0");
  // Attaching this one replaces the old back channel. The transport may report the old one as
  // closed afterwards, and that late report must not cut off the new one.
  auto current = back("Listen", sid, 3, "0");
  // The pointer passed along is what decides: it is not the current back channel, so the session
  // keeps streaming to the current one and the next commit still arrives there.
  service_.detach(sid, old.get());
  service_.commit(json::array({set_write(kDb, "users/u1", {{"x", 1}})}));
  EXPECT_NE(current->body.find("documentChange"), std::string::npos);
  // Now the pointer is the current one, so the service lets go of it and writes nothing more into
  // it.
  service_.detach(sid, current.get());
  const std::size_t before = current->body.size();
  service_.commit(json::array({set_write(kDb, "users/u1", {{"x", 2}})}));
  EXPECT_EQ(current->body.size(), before);
  // The messages wait in the outbox for the next back channel.
  auto next = back("Listen", sid, 3, "1");
  // The poll acknowledges up to 3, so the change made while no back channel was attached has to be
  // in its body.
  EXPECT_NE(next->body.find("\"x\":{\"integerValue\":\"2\"}"),
            std::string::npos);
}

TEST(ServiceTimers, StreamingBackChannelsAreRecycledSoTheOutboxDrains) {
  MemoryBackend store;
  DocstoreService::Options options;
  // The limit is well below the 500 characters written later, so a single change takes the stream
  // past it, while the three opening messages do not.
  options.stream_recycle_bytes = 400;
  DocstoreService service(
      store,
      [](const std::string &) {
        return std::optional<Caller>(Caller{"u1", json::object()});
      },
      options);
  auto reply = service.channel({"POST",
                                "Listen",
                                {{"database", kDb}},
                                channel_body(0, {add_doc(2, "users/u1")}, "t")},
                               nullptr);
  const std::string sid = arrays(reply->body)[0][1][1];
  auto stream = std::make_shared<FakeBack>();
  service.channel({"GET",
                   "Listen",
                   {{"SID", sid}, {"RID", "rpc"}, {"AID", "0"}, {"CI", "0"}},
                   ""},
                  stream);
  EXPECT_FALSE(stream->finished);
  service.commit(json::array(
      {set_write(kDb, "users/u1", {{"text", std::string(500, 'x')}})}));
  // A streaming client acknowledges when it opens its next GET, so a response that never ended
  // would let sent arrays pile up. Ending it makes the client come back with a new AID.
  EXPECT_TRUE(stream->finished);
  auto next = std::make_shared<FakeBack>();
  // Arrays 1 to 3 were ADD, CURRENT and global, and 4 to 6 the document, NO_CHANGE and global. AID
  // 6 therefore covers everything and leaves the outbox empty.
  service.channel({"GET",
                   "Listen",
                   {{"SID", sid}, {"RID", "rpc"}, {"AID", "6"}, {"CI", "0"}},
                   ""},
                  next);
  EXPECT_EQ(arrays(next->body)[0][1][0],
            "noop"); // everything up to 6 was acknowledged
}

namespace {
// A listen session on users/u1 of a service whose callers are all u1.
std::string open_listen(DocstoreService &service) {
  auto reply = service.channel({"POST",
                                "Listen",
                                {{"database", kDb}},
                                channel_body(0, {add_doc(2, "users/u1")}, "t")},
                               nullptr);
  return arrays(reply->body)[0][1][1];
}

std::optional<HttpReply> open_back(DocstoreService &service,
                                   const std::string &sid, std::int64_t aid,
                                   const char *ci,
                                   const std::shared_ptr<FakeBack> &back) {
  return service.channel(
      {"GET",
       "Listen",
       {{"SID", sid}, {"RID", "rpc"}, {"AID", std::to_string(aid)}, {"CI", ci}},
       ""},
      back);
}

// Any token signs in as u1, without claims and without an end, so the tests using it depend on
// timers and sizes and not on rights.
std::optional<Caller> anyone_is_u1(const std::string &) {
  return Caller{"u1", json::object()};
}
} // namespace

// One whose client never opened a back channel was abandoned at its start and
// ends within seconds.
TEST(ServiceTimers, ASessionWithoutABackChannelEndsAfterAMinute) {
  MemoryBackend store;
  // The service reads the time through a reference to this variable, so the test moves the clock
  // by assigning to it and needs no sleep.
  DocstoreService::Clock::time_point now{};
  DocstoreService::Options options;
  options.now = [&now] { return now; };
  DocstoreService service(store, anyone_is_u1, options);
  using std::chrono::seconds;
  open_listen(service); // abandoned at once
  const std::string reading = open_listen(service);
  auto stream = std::make_shared<FakeBack>();
  open_back(service, reading, 0, "0", stream);
  struct Step {
    seconds at;
    bool detach; // the reader's back channel closes then
    std::size_t sessions;
  };
  // At 9 s both sessions are there. At 11 s the one that never had a back channel is gone, while
  // the reader's stays because its stream is attached. The stream closes at 61 s, and the idle
  // time counts from then: 59 s later, at 120 s, the session lives, and at 122 s it has ended.
  for (const Step &step : std::vector<Step>{{seconds(9), false, 2},
                                            {seconds(11), false, 1},
                                            {seconds(61), true, 1},
                                            {seconds(120), false, 1},
                                            {seconds(122), false, 0}}) {
    now = DocstoreService::Clock::time_point{} + step.at;
    // Detaching comes before the tick at the same moment, so that tick sees a session that has
    // just become idle and keeps it.
    if (step.detach)
      service.detach(reading, stream.get());
    service.tick();
    EXPECT_EQ(service.session_count(), step.sessions)
        << "at " << step.at.count() << " s";
  }
}

TEST(ServiceTimers, AnOutboxPastItsBoundEndsItsSession) {
  MemoryBackend store;
  DocstoreService::Options options;
  // A change holds over 10 KiB of text, so seven changes that nobody acknowledges pass the bound
  // of 64 KiB. Twenty rounds leave no doubt about the session that never reads.
  options.outbox_bytes = 64 * 1024;
  DocstoreService service(store, anyone_is_u1, options);
  const std::string abandoned = open_listen(service);
  const std::string reading = open_listen(service);
  std::int64_t acked = 0;
  for (int i = 0; i < 20; ++i) {
    service.commit(json::array({set_write(
        kDb, "users/u1", {{"n", i}, {"text", std::string(10 * 1024, 'x')}})}));
    // The reader's long polls acknowledge what it got.
    auto poll = std::make_shared<FakeBack>();
    open_back(service, reading, acked, "1", poll);
    const auto got = arrays(poll->body);
    ASSERT_FALSE(got.empty()) << i;
    // The last number received becomes the next poll's AID, which lets the service drop those
    // arrays. That is all that keeps this session below the bound.
    acked = got.back()[0].get<std::int64_t>();
  }
  EXPECT_EQ(service.session_count(), 1u);
  // The abandoned session is gone, so its client gets a direct 400 and would have to start a new
  // one. The reader's poll below has no direct reply, so its session still accepts back channels.
  const auto gone =
      open_back(service, abandoned, 0, "1", std::make_shared<FakeBack>());
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 400);
  EXPECT_FALSE(
      open_back(service, reading, acked, "1", std::make_shared<FakeBack>()));
}

// A listener's large answer, once acknowledged, is handed back to the system on
// the next tick rather than kept by the allocator until some session ends.
TEST(ServiceTimers, AcknowledgedOutboxesGiveTheirMemoryBack) {
  MemoryBackend store;
  DocstoreService::Options options;
  options.give_back_after_bytes = 64 * 1024;
  int given_back = 0;
  // The hook counts calls in place of really handing memory back, so the test can see on which
  // tick the service decided to do it.
  options.give_back_memory = [&given_back] { ++given_back; };
  DocstoreService service(store, anyone_is_u1, options);
  const std::string reading = open_listen(service);
  struct Step {
    std::size_t bytes; // written to the listened document before the poll
    int given_back;    // after the tick that follows the poll's acknowledgement
  };
  std::int64_t acked = 0;
  int n = 0;
  // A poll acknowledges what the poll before it delivered, so the 100 KiB written in step 3 are
  // not released until step 4. Together with the small changes before it that passes 64 KiB, and
  // the tick of step 4 gives memory back once. The count of released bytes then starts again, and
  // the 1 KiB acknowledged in step 5 is too little for a second time.
  for (const Step &step : std::vector<Step>{
           {1024, 0}, {1024, 0}, {100 * 1024, 0}, {1024, 1}, {1024, 1}}) {
    service.commit(json::array(
        {set_write(kDb, "users/u1",
                   {{"n", ++n}, {"text", std::string(step.bytes, 'x')}})}));
    auto poll = std::make_shared<FakeBack>();
    open_back(service, reading, acked, "1", poll);
    acked = arrays(poll->body).back()[0].get<std::int64_t>();
    service.tick();
    EXPECT_EQ(given_back, step.given_back) << "after change " << n;
  }
  EXPECT_EQ(service.session_count(), 1u);
}

// What the rules allow a client to write is judged by the fields a write
// changes, the way the batch has the document so far: the front end's own
// writes pass, the fields that the functions guard do not, whatever the form of
// the write.
TEST_F(ServiceFixture, WritesOfTheFactoryFollowTheRightsOfTheFunctions) {
  // The service's own commit is the server's way in and is not judged by the rules, so it can set
  // up roles and gateways that clients may not write. The REST commit below acts for the signed-in
  // caller.
  service_.commit(json::array(
      {set_write(kDb, "users/u1", {{"factory_id", "F1"}, {"role", "owner"}}),
       set_write(kDb, "users/u2", {{"factory_id", "F1"}, {"role", "manager"}}),
       set_write(kDb, "factory_configs/F1",
                 {{"gateway_ids", {"G1"}}, {"timezone", "Asia/Kolkata"}})}));
  auto commit = [&](const std::string &uid, const json &writes) {
    return service_
        .rest("POST", kDb + "/documents:commit",
              json{{"writes", writes}}.dump(), "Bearer ok-" + uid)
        .status;
  };
  const json thresholds = {{"alert_thresholds", {{"stopped_minutes", 30}}}};
  const json names = {{"renamed_nodes", {{"n1", "Loom 1"}}},
                      {"updated_at", "2026-12-15T10:00:00Z"}};
  // The cases run in order on one store, so the state checked at the end is the sum of the
  // accepted writes. A whole set that names just the alert limits is refused because it would drop
  // gateway_ids and timezone, which counts as changing them. In the batch case the first write is
  // allowed on its own, but the second one makes the whole commit fail.
  struct Case {
    const char *what;
    std::string uid;
    json writes;
    int status;
  } cases[] = {
      {"alert limits, any member",
       "u2",
       {merge_write(kDb, "factory_configs/F1", thresholds)},
       200},
      {"machine names, the owner",
       "u1",
       {merge_write(kDb, "factory_configs/F1", names)},
       200},
      {"machine names, not the owner",
       "u2",
       {merge_write(kDb, "factory_configs/F1",
                    {{"renamed_nodes", {{"n1", "Mine"}}}})},
       403},
      {"own notification sources",
       "u2",
       {merge_write(kDb, "factory_configs/F1/notification_prefs/u2",
                    {{"source_settings", {{"orders", {{"enabled", false}}}}}})},
       200},
      {"another user's notification sources",
       "u2",
       {merge_write(kDb, "factory_configs/F1/notification_prefs/u1",
                    {{"source_settings", json::object()}})},
       403},
      {"gateways of the factory",
       "u1",
       {merge_write(kDb, "factory_configs/F1",
                    {{"gateway_ids", {"G1", "G9"}}})},
       403},
      {"a whole set drops the guarded fields",
       "u1",
       {set_write(kDb, "factory_configs/F1", thresholds)},
       403},
      {"deleting the factory",
       "u1",
       {{{"delete", kRoot + "/factory_configs/F1"}}},
       403},
      {"the shift plan",
       "u1",
       {set_write(kDb, "factory_configs/F1/shift_config/current",
                  {{"shift_count", 2}})},
       403},
      {"the roster",
       "u1",
       {set_write(kDb, "factory_configs/F1/operators/7", {{"worker_id", 7}})},
       403},
      {"the registry",
       "u1",
       {merge_write(kDb, "factory_configs/F1/registry_meta/state",
                    {{"rev", 9}})},
       403},
      {"a guarded field after an allowed write in one batch",
       "u1",
       {merge_write(kDb, "factory_configs/F1", thresholds),
        merge_write(kDb, "factory_configs/F1", {{"timezone", "UTC"}})},
       403},
      {"own role",
       "u2",
       {merge_write(kDb, "users/u2", {{"role", "owner"}})},
       403},
      {"own factory",
       "u2",
       {merge_write(kDb, "users/u2", {{"factory_id", "F2"}})},
       403},
      {"own app installs",
       "u2",
       {set_write(kDb, "users/u2/app_installs/i1", {{"platform", "linux"}})},
       200},
  };
  for (const auto &c : cases)
    EXPECT_EQ(commit(c.uid, c.writes), c.status) << c.what;
  const json f1 = plain_from_fields(store_.get("factory_configs/F1")->fields);
  // The guarded fields are as they were set up, and the two allowed changes are there: 30 minutes
  // from the first case, and "Loom 1" from the owner and not "Mine" from the manager.
  EXPECT_EQ(f1["gateway_ids"], json({"G1"}));
  EXPECT_EQ(f1["timezone"], "Asia/Kolkata") << "a refused batch writes nothing";
  EXPECT_EQ(f1["alert_thresholds"]["stopped_minutes"], 30);
  EXPECT_EQ(f1["renamed_nodes"]["n1"], "Loom 1");
  EXPECT_EQ(plain_from_fields(store_.get("users/u2")->fields)["role"],
            "manager");
}

// The gateways' telemetry comes from the gateways alone: no client writes it,
// whatever its role, its factory or the form of the write, over REST or the
// write stream.
TEST_F(ServiceFixture, NoClientWritesTheGatewaysTelemetry) {
  // G1 belongs to the factory of the owner and the member, and G9 to the stranger's own, so the
  // writes below also cover a caller writing to a gateway that is theirs.
  service_.commit(json::array(
      {set_write(
           kDb, "users/owner",
           {{"factory_id", "F1"}, {"role", "owner"}, {"gateway_ids", {"G1"}}}),
       set_write(kDb, "users/member",
                 {{"factory_id", "F1"},
                  {"role", "manager"},
                  {"gateway_ids", {"G1"}}}),
       set_write(
           kDb, "users/stranger",
           {{"factory_id", "F2"}, {"role", "owner"}, {"gateway_ids", {"G9"}}}),
       set_write(kDb, "device_telemetry/G1",
                 {{"slave_wipe_locks", json::object()}, {"gateway_ts", 5}})}));
  // The list goes through merge, replacement, deletion and creation, both on the gateway's record
  // and below it, so that a refusal tied to one form of write or one depth would show up.
  const std::vector<std::pair<std::string, json>> writes = {
      {"the gateway record, merged",
       merge_write(kDb, "device_telemetry/G1",
                   {{"slave_wipe_locks", {{"N1", true}}}})},
      {"the gateway record, replaced",
       set_write(kDb, "device_telemetry/G1", {{"gateway_ts", 6}})},
      {"the gateway record, deleted",
       {{"delete", kRoot + "/device_telemetry/G1"}}},
      {"the live board",
       set_write(kDb, "device_telemetry/G1/live_board/current",
                 {{"board_complete", true}})},
      {"a roll event",
       set_write(kDb, "device_telemetry/G1/slave_analytics/N1/roll_events/r1",
                 {{"ts", 1}})},
      {"a gateway command",
       set_write(kDb, "device_telemetry/G1/commands/wifi_results",
                 {{"status", "scan_complete"}})},
      {"another factory's gateway",
       set_write(kDb, "device_telemetry/G9", {{"gateway_ts", 1}})},
  };
  // The empty uid stands for a request with no Authorization header at all. It gets the same
  // answer as the signed-in callers.
  for (const char *uid : {"owner", "member", "stranger", ""}) {
    for (const auto &[what, write] : writes) {
      const std::string auth = *uid ? std::string("Bearer ok-") + uid : "";
      const auto reply = service_.rest("POST", kDb + "/documents:commit",
                                       json{{"writes", {write}}}.dump(), auth);
      EXPECT_EQ(reply.status, 403) << uid << ": " << what;
      EXPECT_EQ(json::parse(reply.body)["error"]["status"], "PERMISSION_DENIED")
          << uid << ": " << what;
    }
  }
  // The write stream judges writes on its own path into the service, so the owner's merge is tried
  // there as well; it must end the stream with the same status.
  const std::string wsid = open("Write", {{{"database", kDb}}}, "ok-owner");
  auto wb = back("Write", wsid, 0, "0");
  post("Write", wsid, 1, {{{"writes", {writes[0].second}}}});
  EXPECT_EQ(arrays(wb->body).back()[1][0]["error"]["status"],
            "PERMISSION_DENIED");
  const json record =
      plain_from_fields(store_.get("device_telemetry/G1")->fields);
  // The merge would have put N1 into the locks and the replacement would have made gateway_ts 6,
  // so both values show that none of the refused writes got through.
  EXPECT_EQ(record["slave_wipe_locks"], json::object())
      << "nothing was written";
  EXPECT_EQ(record["gateway_ts"], 5);
  EXPECT_FALSE(store_.get("device_telemetry/G1/live_board/current"));
  // The same members still reach what the front end writes.
  EXPECT_EQ(service_
                .rest("POST", kDb + "/documents:commit",
                      json{{"writes",
                            {set_write(kDb, "users/member/app_installs/i1",
                                       {{"platform", "linux"}})}}}
                          .dump(),
                      "Bearer ok-member")
                .status,
            200);
}

// A listener's caller is checked again when its standing may have changed; the
// targets it may no longer read end with the SDK's permission-denied status.
TEST_F(ServiceFixture, ListenersLoseTargetsTheirCallerMayNoLongerRead) {
  service_.commit(
      json::array({set_write(kDb, "users/u1", {{"factory_id", "F1"}}),
                   set_write(kDb, "users/u2", {{"factory_id", "F1"}}),
                   set_write(kDb, "users/u3", {{"factory_id", "F1"}}),
                   set_write(kDb, "factory_configs/F1", {{"n", 0}})}));
  struct Case {
    const char *name;
    std::string token;
    // The three changes reach the service in different ways: a call that announces a change of
    // standing, a commit to the user's own record, or no sign at all.
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"revoked or disabled", "ok-u1",
       [&] {
         // A revoked account leaves no trace in the store, so the service has to be told to check
         // its callers again.
         revoked_.insert("u1");
         service_.standing_changed();
       }},
      {"moved to another factory", "ok-u2",
       [&] {
         // Nothing more is needed here: the commit changes the user's record, from which the
         // membership is read, and the service sees the commit itself.
         service_.commit(
             json::array({set_write(kDb, "users/u2", {{"factory_id", "F2"}})}));
       }},
      // Nothing announces a visit closed or past its hours.
      {"a staff visit that ended", "staff-u3", [&] { revoked_.insert("u3"); }},
  };
  // The number grows with each merge so that it is a real change; writing the same value again
  // would keep the version and send nothing to the listener.
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sid =
        open("Listen", {add_doc(2, "factory_configs/F1")}, c.token);
    auto b = back("Listen", sid, 3, "0");
    service_.commit(
        json::array({merge_write(kDb, "factory_configs/F1", {{"n", ++n}})}));
    ASSERT_FALSE(arrays(b->body).empty()); // still in good standing
    // Clearing the body separates what was sent in good standing from what follows the change.
    b->body.clear();
    c.change();
    service_.commit(
        json::array({merge_write(kDb, "factory_configs/F1", {{"n", ++n}})}));
    const auto pushed = arrays(b->body);
    // The commit changed the watched document, yet a single message arrives: the target's removal
    // with code 7, permission denied. The new content is not sent along with it.
    ASSERT_EQ(pushed.size(), 1u) << b->body;
    const json &change = pushed[0][1][0]["targetChange"];
    EXPECT_EQ(change["targetChangeType"], "REMOVE");
    EXPECT_EQ(change["targetIds"], json::array({2}));
    EXPECT_EQ(change["cause"]["code"], 7);
    b->body.clear();
    // The target is gone, so a further change of the document sends nothing, not even a global
    // snapshot.
    service_.commit(
        json::array({merge_write(kDb, "factory_configs/F1", {{"n", ++n}})}));
    EXPECT_EQ(b->body, "");
  }
}

// An identity token that ran out ends the stream as the cloud does, so the SDK
// fetches a fresh token and listens again (a revoked account cannot).
TEST_F(ServiceFixture, AnExpiredTokenEndsTheListenStreamUnauthenticated) {
  service_.commit(
      json::array({set_write(kDb, "users/u1", {{"factory_id", "F1"}}),
                   set_write(kDb, "factory_configs/F1", {{"n", 0}})}));
  const std::string sid =
      open("Listen", {add_doc(2, "factory_configs/F1")}, "brief-u1");
  auto b = back("Listen", sid, 0, "0");
  ASSERT_FALSE(arrays(b->body).empty());
  b->body.clear();
  // The token's end was fixed when it was checked during the handshake, so waiting twice its life
  // puts the next commit after it.
  std::this_thread::sleep_for(2 * kBrief);
  service_.commit(
      json::array({merge_write(kDb, "factory_configs/F1", {{"n", 1}})}));
  // The listener gets the error in place of the changed document. Unlike the loss of one target,
  // this ends the whole stream, and the status is unauthenticated and not permission denied.
  const auto pushed = arrays(b->body);
  ASSERT_EQ(pushed.size(), 1u) << b->body;
  EXPECT_EQ(pushed[0][1][0]["error"]["status"], "UNAUTHENTICATED");
  b->body.clear();
  // After the error the stream is over, so this change is not sent to it.
  service_.commit(
      json::array({merge_write(kDb, "factory_configs/F1", {{"n", 2}})}));
  EXPECT_EQ(b->body, "");
}

// Copying a document recurses once per level: a write may not build one deeper
// than JSON input may be, by a long field path or by what it puts there.
TEST_F(ServiceFixture, WritesThatWouldNestTooDeeplyAreRefusedBothWays) {
  // Builds a path of the given number of segments, all named "a": three segments give "a.a.a".
  const auto repeated = [](std::size_t segments) {
    std::string path = "a";
    for (std::size_t i = 1; i < segments; ++i)
      path += ".a";
    return path;
  };
  // A wrap adds three levels of JSON, for "mapValue", "fields" and "a", so 80 wraps make 240
  // levels. That is below 256 on its own, and a path of 20 segments adds about 60 more, so just
  // the two together go past the limit.
  json deep = integer_value(1);
  for (int i = 0; i < 80; ++i)
    deep = json{{"mapValue", {{"fields", {{"a", deep}}}}}};
  const auto transform = [&](const std::string &path, const json &how) {
    json t = how;
    t["fieldPath"] = path;
    return json{{"transform",
                 {{"document", kRoot + "/users/u1/notes/n1"},
                  {"fieldTransforms", {t}}}}};
  };
  const json increment = {{"increment", integer_value(1)}};
  struct Case {
    const char *what;
    json write;
    const char *refusal; // none: stored
  };
  // The accepted case has to stay last: the refused ones check that the note does not exist, and
  // it is the one that creates it. It also shows that 20 segments are still allowed where 21 are
  // not.
  const std::vector<Case> cases = {
      {"a transform path of 20,000 segments",
       transform(repeated(20000), increment), "at most 20 segments"},
      {"a mask path of 21 segments",
       {{"update",
         {{"name", kRoot + "/users/u1/notes/n1"}, {"fields", json::object()}}},
        {"updateMask", {{"fieldPaths", {repeated(21)}}}}},
       "at most 20 segments"},
      {"a value 240 levels deep put 60 levels down",
       transform(repeated(20),
                 {{"appendMissingElements", {{"values", {deep}}}}}),
       "nest deeper than 256 levels"},
      {"a transform path of 20 segments", transform(repeated(20), increment),
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const json commit = {{"writes", {c.write}}};
    // The same write goes in twice, over REST and over a write stream, since both ways have to
    // refuse it with the same explanation. In the accepted case the second one increments the
    // number again.
    auto rest = service_.rest("POST", kDb + "/documents:commit", commit.dump(),
                              "Bearer ok-u1");
    const std::string wsid = open("Write", {{{"database", kDb}}});
    auto wb = back("Write", wsid, 0, "0");
    post("Write", wsid, 1, {commit});
    const json channel = arrays(wb->body).back()[1][0];
    if (!c.refusal) {
      EXPECT_EQ(rest.status, 200) << rest.body;
      EXPECT_TRUE(channel.contains("commitTime")) << channel.dump();
      // The increment's path did not exist, so the maps along all 20 segments were created on the
      // way to it.
      EXPECT_TRUE(get_field(store_.get("users/u1/notes/n1")->fields,
                            parse_field_path(repeated(20))));
      continue;
    }
    EXPECT_EQ(rest.status, 400);
    EXPECT_NE(
        json::parse(rest.body)["error"]["message"].get<std::string>().find(
            c.refusal),
        std::string::npos)
        << rest.body;
    EXPECT_EQ(channel["error"]["status"], "INVALID_ARGUMENT");
    EXPECT_NE(channel["error"]["message"].get<std::string>().find(c.refusal),
              std::string::npos)
        << channel.dump();
    // Neither way may leave a part of the document behind, not even the outer maps of a path that
    // was refused.
    EXPECT_FALSE(store_.get("users/u1/notes/n1"));
  }
}

TEST(ServiceLimits, NewSessionsPastACallersShareOrTheTotalAreRefused) {
  MemoryBackend store;
  DocstoreService::Options options;
  // The total is less than twice the share of a caller, so a few handshakes are enough to reach
  // both limits.
  options.max_sessions = 5;
  options.max_sessions_per_caller = 3;
  DocstoreService service(
      store,
      [](const std::string &token) -> std::optional<Caller> {
        return Caller{token, json::object()};
      },
      options);
  const auto handshake = [&](const std::string &uid) {
    return service.channel({"POST",
                            "Listen",
                            {{"database", kDb}},
                            channel_body(0, {add_doc(2, "users/" + uid)}, uid)},
                           nullptr);
  };
  struct Step {
    const char *uid;
    int status;
  };
  // The first caller takes its three and gets 429 for the fourth, though the total has room. The
  // second takes two, which makes five. The third has none yet but finds the service full, which
  // is 503: the status tells a client whether its own sessions or the total are the reason.
  for (const Step &step : std::vector<Step>{{"u1", 200},
                                            {"u1", 200},
                                            {"u1", 200},
                                            {"u1", 429},
                                            {"u2", 200},
                                            {"u2", 200},
                                            {"u3", 503}}) {
    auto reply = handshake(step.uid);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, step.status) << step.uid << ": " << reply->body;
    if (step.status != 200) {
      EXPECT_GT(reply->body.size(), 20u) << "a sentence";
    }
  }
  // The two refused handshakes left no session behind, so the count equals the number of accepted
  // ones.
  EXPECT_EQ(service.session_count(), 5u);
}

TEST(ServiceLimits, ABackChannelAcknowledgingWhatWasNeverSentIsAnsweredAtOnce) {
  MemoryBackend store;
  DocstoreService service(store, anyone_is_u1, DocstoreService::Options{});
  const std::string sid = open_listen(service);
  auto early = std::make_shared<FakeBack>();
  // The session has sent a handful of arrays, so 1000 cannot be a true acknowledgement. Accepting
  // it would mean dropping arrays the client has not seen, or holding the poll for numbers far
  // ahead.
  auto refused = open_back(service, sid, 1000, "1", early);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_NE(refused->body.find("never sent"), std::string::npos);
  // The session itself goes on.
  auto poll = std::make_shared<FakeBack>();
  // The refused number acknowledged nothing: a poll from 0 still gets the arrays that were waiting
  // and ends at once, as a long poll with data does.
  EXPECT_FALSE(open_back(service, sid, 0, "1", poll));
  EXPECT_TRUE(poll->finished);
  EXPECT_FALSE(arrays(poll->body).empty());
}
