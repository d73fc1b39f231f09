/*
 * Drives real sessions over a fake connection, with a real store, tree and identity in a temporary
 * directory. Requests go in as JSON text and the recorded frames are read back, so framing,
 * dispatch, permission checks and pushes are tested together. The fixture provides user u1, an
 * owner with gateway G1, and a tree in which live/G1/rev is 41. Tree writes push before they
 * return, so a test can inspect the frames directly after a write, without waiting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "auth/staff_visits.hpp"
#include "common/crypto.hpp"
#include "docstore/values.hpp"
#include "livedb/session.hpp"

namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Records what the session does to its socket. Closing only notes the code, so a session keeps
// accepting messages afterwards.
struct FakeConnection : lc::server::WsConnection {
  std::vector<std::string> frames;
  // Empty means the session has not closed the connection; otherwise it holds the last code given.
  std::optional<std::uint16_t> closed;
  void send_text(std::string text) override {
    frames.push_back(std::move(text));
  }
  void close(std::uint16_t code) override { closed = code; }
  // Emptying the list makes each call return only what was sent since the last one. Frames are
  // parsed one by one, so this suits messages short enough to go out unsplit.
  std::vector<json> take() {
    std::vector<json> out;
    for (auto &f : frames)
      out.push_back(json::parse(f));
    frames.clear();
    return out;
  }
};

class SessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    lc::crypto::init();
    // The process id and test name keep tests that run at the same time out of each other's
    // directory.
    dir_ = fs::temp_directory_path() /
           ("lc-session-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    store_ = std::make_unique<lc::store::Store>(dir_ / "s.sqlite", clock_);
    tree_ = std::make_unique<lc::livedb::Tree>(*store_, clock_);
    users_ = std::make_unique<lc::auth::Users>(*store_);
    identity_ = std::make_unique<lc::auth::Identity>(*users_, clock_,
                                                     std::string(32, 'k'));
    user_ = users_->create("o@example.com", "pw-123456", "O",
                           clock_.now_ms() - 5000, "u1");
    store_->write_documents([](lc::store::DocumentBatch &b) {
      b.set("users/u1", lc::docstore::fields_from_plain(
                            {{"role", "owner"}, {"gateway_ids", {"G1"}}}));
    });
    tree_->set("live/G1/rev", 41);
    conn_ = std::make_shared<FakeConnection>();
    session_ = std::make_shared<lc::livedb::RealtimeSession>(
        *tree_, *store_, *identity_, clock_, conn_, "127.0.0.1:1");
    // The handshake this sends stays in the recorded frames, so tests that count messages call
    // take() first.
    session_->on_open();
  }
  void TearDown() override {
    // Some tests have already closed the session; the repeated call has no effect. The session is
    // released before the tree it refers to.
    session_->on_close();
    session_.reset();
    tree_.reset();
    fs::remove_all(dir_);
  }
  // Goes through on_message as text, so the frame assembler and parser are exercised as well as
  // the handler.
  void request(int r, const std::string &a, json b) {
    session_->on_message(
        json({{"t", "d"}, {"d", {{"r", r}, {"a", a}, {"b", std::move(b)}}}})
            .dump());
  }
  std::string token() {
    return identity_->issue_id_token(user_, "password", clock_.now_ms() / 1000);
  }
  // Pushes carry no "r", so they read as -1 and are skipped. Without a matching reply the result
  // is null, and a status comparison on it then fails.
  static json reply_of(const std::vector<json> &msgs, int r) {
    for (const auto &m : msgs)
      if (m["d"].value("r", -1) == r)
        return m["d"]["b"];
    return nullptr;
  }

  // Members are destroyed in reverse order, so the clock and store declared first outlive the
  // objects built on references to them.
  lc::Clock clock_{5000};
  fs::path dir_;
  std::unique_ptr<lc::store::Store> store_;
  std::unique_ptr<lc::livedb::Tree> tree_;
  std::unique_ptr<lc::auth::Users> users_;
  std::unique_ptr<lc::auth::Identity> identity_;
  lc::auth::UserRecord user_;
  std::shared_ptr<FakeConnection> conn_;
  std::shared_ptr<lc::livedb::RealtimeSession> session_;
};

TEST_F(SessionTest, HandshakeCarriesTheServerClock) {
  const auto msgs = conn_->take();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0]["t"], "c");
  EXPECT_EQ(msgs[0]["d"]["t"], "h");
  // The handshake was sent during SetUp, so the clock has moved on a little by now; 100 ms allows
  // for that.
  EXPECT_NEAR(msgs[0]["d"]["d"]["ts"].get<double>(),
              static_cast<double>(clock_.now_ms()), 100.0);
  EXPECT_EQ(msgs[0]["d"]["d"]["v"], "5");
}

TEST_F(SessionTest, ListensNeedAuthAndPushDataBeforeOk) {
  conn_->take();
  // No one has signed in yet, so even an existing path is refused.
  request(1, "q", {{"p", "/live/G1"}, {"h", ""}});
  EXPECT_EQ(reply_of(conn_->take(), 1)["s"], "permission_denied");
  request(2, "auth", {{"cred", "junk"}});
  EXPECT_EQ(reply_of(conn_->take(), 2)["s"], "invalid_token");
  request(3, "auth", {{"cred", token()}});
  const auto authed = reply_of(conn_->take(), 3);
  EXPECT_EQ(authed["s"], "ok");
  EXPECT_EQ(authed["d"]["auth"]["sub"], "u1");

  request(4, "q",
          {{"p", "/live/G1"}, {"h", ""}, {"q", json::object()}, {"t", 7}});
  // Exactly two messages, in this order: the current value with the listen's tag, then the "ok".
  auto msgs = conn_->take();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0]["d"]["a"], "d");
  EXPECT_EQ(msgs[0]["d"]["b"]["d"], json({{"rev", 41}}));
  EXPECT_EQ(msgs[0]["d"]["b"]["t"], 7);
  EXPECT_EQ(msgs[1]["d"]["b"]["s"], "ok");
  request(5, "q", {{"p", "/live/G1/missing"}, {"h", ""}});
  msgs = conn_->take();
  EXPECT_EQ(msgs[0]["d"]["b"]["d"],
            nullptr); // an empty path is pushed as null explicitly

  // Two listens are open, on /live/G1 and on /live/G1/missing. Only the first covers rev, so a
  // single push is expected, and its path is that of the changed child.
  tree_->set("live/G1/rev", 42);
  msgs = conn_->take();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0]["d"]["b"]["p"], "/live/G1/rev");
  EXPECT_EQ(msgs[0]["d"]["b"]["d"], 42);

  // The unlisten is silent and takes the tagged listen away, so the first message read below comes
  // from "unauth" cancelling the other one.
  request(6, "n", {{"p", "/live/G1"}, {"t", 7}});
  request(7, "unauth", json::object());
  msgs = conn_->take();
  EXPECT_EQ(msgs[0]["d"]["a"], "c"); // the remaining listen is revoked
  EXPECT_EQ(msgs[0]["d"]["b"]["p"], "/live/G1/missing");
  tree_->set("live/G1/rev", 43);
  EXPECT_TRUE(conn_->take().empty()); // no listen is left to push to
}

TEST_F(SessionTest, WritesAreCheckedAndEchoedToOwnListeners) {
  request(1, "auth", {{"cred", token()}});
  request(2, "q", {{"p", "/users/u1"}, {"h", ""}});
  conn_->take();
  // The keys cover a nested path and a server timestamp. The own listen is told before the reply,
  // so "ok" has to come last; how many pushes precede it is left open.
  request(3, "m",
          {{"p", "/users/u1"},
           {"d", {{"prefs/x", 1}, {"y", {{".sv", "timestamp"}}}}}});
  auto msgs = conn_->take();
  ASSERT_GE(msgs.size(), 2u);
  EXPECT_EQ(msgs.back()["d"]["b"]["s"], "ok");
  EXPECT_EQ(tree_->get("users/u1/prefs/x"), 1);
  // u1 may read this path through its gateway, but reading does not include writing.
  request(4, "p", {{"p", "/live/G1/rev"}, {"d", 0}});
  EXPECT_EQ(reply_of(conn_->take(), 4)["s"], "permission_denied");
  // One permitted and one forbidden child in a single merge: the whole request must be refused.
  request(5, "m", {{"p", "/users"}, {"d", {{"u1/ok", 1}, {"u2/evil", 1}}}});
  EXPECT_EQ(reply_of(conn_->take(), 5)["s"], "permission_denied");
  EXPECT_EQ(tree_->get("users/u2"), nullptr);
  request(6, "g", {{"p", "/live/G1/rev"}, {"q", json::object()}});
  EXPECT_EQ(reply_of(conn_->take(), 6)["d"], 41);
  // The write is only queued at this point; closing the session carries it out.
  request(7, "o", {{"p", "/users/u1/online"}, {"d", false}});
  session_->on_close();
  EXPECT_EQ(tree_->get("users/u1/online"), false);
}

// The live feed and anything named like the gateways' telemetry are the cloud's
// to write: owner, member, another factory's user and an anonymous socket are
// all refused.
TEST_F(SessionTest, NoClientWritesTheGatewaysFeed) {
  const auto member = users_->create("m@example.com", "pw-123456", "M",
                                     clock_.now_ms() - 5000, "u2");
  const auto stranger = users_->create("s@example.com", "pw-123456", "S",
                                       clock_.now_ms() - 5000, "u3");
  store_->write_documents([](lc::store::DocumentBatch &b) {
    b.set("users/u2",
          lc::docstore::fields_from_plain({{"role", "manager"},
                                           {"factory_id", "f1"},
                                           {"gateway_ids", {"G1"}}}));
    b.set("users/u3",
          lc::docstore::fields_from_plain({{"role", "owner"},
                                           {"factory_id", "f2"},
                                           {"gateway_ids", {"G9"}}}));
  });
  struct Write {
    const char *action;
    const char *path;
    json data;
  };
  // The merge on "/live" hides the gateway in its key, so it shows that child paths are checked
  // and not just the base path. The last entry targets G9, which is the stranger's own gateway and
  // still not writable.
  const std::vector<Write> writes = {
      {"p", "/live/G1/rev", 0},
      {"p", "/live/G1", {{"t", 1}}},
      {"m", "/live/G1", {{"accepted_ingest_revision", 9}}},
      {"m", "/live", {{"G1/rev", 1}}},
      {"p", "/device_telemetry/G1/slave_wipe_locks", {{"N1", true}}},
      {"p", "/live/G9/rev", 1},
  };
  const std::vector<std::pair<const char *, const lc::auth::UserRecord *>>
      callers = {{"owner", &user_},
                 {"member", &member},
                 {"stranger", &stranger},
                 {"anonymous", nullptr}};
  // Each caller gets a separate connection and session, so no sign-in carries over to the next.
  for (const auto &[who, record] : callers) {
    auto conn = std::make_shared<FakeConnection>();
    auto session = std::make_shared<lc::livedb::RealtimeSession>(
        *tree_, *store_, *identity_, clock_, conn, "127.0.0.1:2");
    session->on_open();
    auto send = [&](int r, const std::string &a, const json &b) {
      session->on_message(
          json({{"t", "d"}, {"d", {{"r", r}, {"a", a}, {"b", b}}}}).dump());
      return reply_of(conn->take(), r);
    };
    // The anonymous caller has no record and sends its writes without signing in.
    if (record) {
      ASSERT_EQ(send(1, "auth",
                     {{"cred",
                       identity_->issue_id_token(
                           *record, "password", clock_.now_ms() / 1000)}})["s"],
                "ok");
    }
    // Request number 1 went to the sign-in, so the writes count from 2 and each reply can be told
    // apart.
    int r = 2;
    for (const Write &w : writes)
      EXPECT_EQ(send(r++, w.action, {{"p", w.path}, {"d", w.data}})["s"],
                "permission_denied")
          << who << " " << w.action << " " << w.path;
    session->on_close();
  }
  // The replies alone do not prove that nothing was stored, so the tree is compared with its
  // starting state.
  EXPECT_EQ(tree_->get("live/G1"), json({{"rev", 41}}));
  EXPECT_EQ(tree_->get("device_telemetry"), nullptr);
  EXPECT_EQ(tree_->get("live/G9"), nullptr);
}

TEST_F(SessionTest, ExpiredTokensAreRevokedWithAc) {
  // This clock runs two hours behind, so a token issued by it is already past its lifetime on the
  // session's clock. Both identities get the same 32-character string, which leaves age as the
  // only thing wrong with the token.
  lc::Clock past(-2 * 3600 * 1000);
  lc::auth::Identity old_identity(*users_, past, std::string(32, 'k'));
  // A token older than this time is refused as revoked, which gives the same status. Zero rules
  // that out, so the test really covers expiry.
  user_.valid_since_s = 0;
  users_->save(user_);
  request(1, "auth",
          {{"cred", old_identity.issue_id_token(user_, "password",
                                                past.now_ms() / 1000)}});
  EXPECT_EQ(reply_of(conn_->take(), 1)["s"], "expired_token");
}

TEST_F(SessionTest, JunkNeverCrashesAndNeverGetsABareNumberBack) {
  // The fixed seed produces the same junk on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<std::string> junk = {
      "",
      "0",
      "3",
      "{",
      "[]",
      "null",
      "{\"t\":\"d\"}",
      "{\"t\":\"d\",\"d\":[]}",
      "{\"t\":\"d\",\"d\":{\"r\":\"x\",\"a\":\"q\"}}",
      "{\"t\":\"d\",\"d\":{\"r\":1,\"a\":5,\"b\":{}}}",
      "{\"t\":\"d\",\"d\":{\"r\":1,\"a\":\"q\",\"b\":{\"p\":5}}}",
      "{\"t\":\"d\",\"d\":{\"r\":1,\"a\":\"p\",\"b\":{\"p\":\"/a/.b\"}}}",
      "{\"t\":\"d\",\"d\":{\"r\":1,\"a\":\"zz\",\"b\":{}}}",
      "{\"t\":\"c\",\"d\":{\"t\":\"p\",\"d\":{}}}"};
  // Adds 200 strings of 0 to 79 characters drawn from JSON punctuation and the letters the
  // protocol uses, which gets closer to valid messages than random bytes would.
  for (int i = 0; i < 200; ++i) {
    std::string s(static_cast<std::size_t>(rng() % 80), '\0');
    // The index runs to 21, which is the literal's closing zero byte, so NUL characters turn up in
    // the junk too.
    for (auto &c : s)
      c = "{}[]\":,0123abtdrpq/\\ "[rng() % 22];
    junk.push_back(s);
  }
  // One session takes all the junk in turn, so state left by one piece, such as a started fragment
  // count, meets the next.
  for (const auto &j : junk)
    EXPECT_NO_THROW(session_->on_message(j)) << j;
  // The SDK reads a frame of up to six characters that is a number as a count of fragments to
  // follow, so no reply may look like one.
  for (const auto &f : conn_->frames) {
    EXPECT_FALSE(f.size() <= 6 && !f.empty() &&
                 std::isdigit(static_cast<unsigned char>(f[0])))
        << f;
  }
}

TEST_F(SessionTest, HostileMessagesCloseTheConnection) {
  const auto nested = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  // Opens three objects and stops at the value of "d"; the "}}}" added by the cases closes them
  // again.
  const std::string write_head =
      R"({"t":"d","d":{"r":1,"a":"p","b":{"p":"/x","d":)";
  struct Case {
    const char *name;
    std::vector<std::string> frames;
    std::optional<std::uint16_t> code;
  };
  // 1007 is expected when the text does not parse to an object and 1009 when it outgrows the
  // assembler. In the fragment case "2" announces two parts: the first fills the limit exactly and
  // the two characters of the second exceed it. At 200 levels the message is still handled; the
  // write is refused for its path, but the connection stays open.
  const std::vector<Case> cases = {
      {"a deeply nested write", {write_head + nested(200000) + "}}}"}, 1007},
      {"a deeply nested array", {nested(200000)}, 1007},
      {"not JSON", {"{\"t\":"}, 1007},
      {"fragments past the bound",
       {"2", std::string(lc::livedb::kMaxMessageChars, ' '), "{}"},
       1009},
      {"a request nested as deep as allowed",
       {write_head + nested(200) + "}}}"},
       std::nullopt},
  };
  for (const auto &c : cases) {
    auto conn = std::make_shared<FakeConnection>();
    // A fresh session per case keeps one close code or half-read message from affecting the next.
    auto session = std::make_shared<lc::livedb::RealtimeSession>(
        *tree_, *store_, *identity_, clock_, conn, "127.0.0.1:1");
    session->on_open();
    for (const auto &f : c.frames)
      session->on_message(f);
    EXPECT_EQ(conn->closed, c.code) << c.name;
    session->on_close();
  }
}

} // namespace

// A listener is checked against its caller's standing at each push: once the
// account is disabled or revoked, the token has run out or the user left the
// gateway's factory, its listens are cancelled and nothing more is pushed.
TEST_F(SessionTest, PushesStopWhenTheCallersStandingEnds) {
  struct Case {
    const char *name;
    std::function<void()> change;
    const char *auth_revoked; // the "ac" status, or none
    // The visit's age at sign-in, for a staff visit's token.
    std::optional<std::int64_t> visit_age_ms = std::nullopt;
  };
  const auto close_visit = [this] {
    // Changes the visit's row directly, which raises no account or document event. The session can
    // only notice by looking the visit up when it pushes.
    store_->transact([](lc::store::Database &db) {
      db.prepare("UPDATE staff_visits SET closed_at_ms = 1").run();
    });
  };
  const std::vector<Case> cases = {
      {"disabled",
       [this] {
         // Saving the user raises the account event that marks the session for verification.
         user_.disabled = true;
         users_->save(user_);
       },
       "invalid_token"},
      {"revoked",
       [this] {
         // One second ahead of now, so the token issued moments ago falls before it and counts as
         // revoked.
         user_.valid_since_s = clock_.now_ms() / 1000 + 1;
         users_->save(user_);
       },
       "expired_token"},
      {"left the factory",
       [this] {
         // The account and token stay good and only G1 is gone from the list, so the listen is
         // cancelled but no "ac" is expected.
         store_->write_documents([](lc::store::DocumentBatch &b) {
           b.set("users/u1", lc::docstore::fields_from_plain(
                                 {{"role", "owner"}, {"gateway_ids", {"G2"}}}));
         });
       },
       nullptr},
      {"token ran out",
       [this] {
         // Moves the clock five seconds past a token's lifetime without waiting.
         clock_.set_skew_ms(clock_.skew_ms() +
                            (lc::auth::kIdTokenSeconds + 5) * 1000);
       },
       "expired_token"},
      {"staff visit closed", close_visit, "invalid_token", 0},
      {"staff visit past its hours",
       [this] { clock_.set_skew_ms(clock_.skew_ms() + 2000); }, "invalid_token",
       lc::auth::kStaffVisitLimitMs - 1000},
  };
  // The changes are lasting, so each case rebuilds the fixture; the framework itself does that
  // only once per test.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::string cred = token();
    // The token names visit v1, whose start is set back by the case's age. For the visit past its
    // hours that is one second short of the limit, so sign-in works; moving the clock by 2000 ms
    // then puts it about one second over.
    if (c.visit_age_ms) {
      store_->ensure_schema(lc::auth::kStaffVisitSchema);
      store_->transact([&](lc::store::Database &db) {
        auto st = db.prepare("INSERT INTO staff_visits(id, owner_uid, "
                             "staff_uid, staff_email, since_ms) "
                             "VALUES('v1', 'u1', 's1', 's@example.com', ?)");
        st.bind(1, clock_.now_ms() - *c.visit_age_ms);
        st.run();
      });
      cred = identity_->issue_id_token(
          user_, "custom", clock_.now_ms() / 1000,
          {{"zuvo_staff_uid", "s1"}, {"zuvo_staff_visit", "v1"}});
    }
    request(1, "auth", {{"cred", cred}});
    request(2, "q", {{"p", "/live/G1"}, {"h", ""}});
    conn_->take();
    // Shows that the listen works before the change; without this, silence afterwards would prove
    // nothing.
    tree_->set("live/G1/rev", 42);
    ASSERT_EQ(conn_->take().size(), 1u); // still in good standing

    c.change();
    // This write triggers the recheck: the push must turn into a cancellation, and the value 43
    // must not appear.
    tree_->set("live/G1/rev", 43);
    const auto msgs = conn_->take();
    bool cancelled = false, revoked = false;
    for (const auto &m : msgs) {
      const auto &d = m["d"];
      EXPECT_FALSE(d.value("a", "") == "d" && d["b"]["d"] == 43)
          << "pushed after the standing ended: " << m.dump();
      if (d.value("a", "") == "c" && d["b"]["p"] == "/live/G1")
        cancelled = true;
      if (d.value("a", "") == "ac") {
        revoked = true;
        if (c.auth_revoked) {
          EXPECT_EQ(d["b"]["s"], c.auth_revoked);
        }
      }
    }
    EXPECT_TRUE(cancelled);
    // Works both ways: the "ac" must arrive where a status is given and must be absent where it is
    // null.
    EXPECT_EQ(revoked, c.auth_revoked != nullptr);
    // The cancellation is sent once. A further write must produce no message at all.
    tree_->set("live/G1/rev", 44);
    EXPECT_TRUE(conn_->take().empty());
  }
}
