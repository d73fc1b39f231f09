/*
 * Drives the updater's commands from feed check to replaced executable, using generated key pairs,
 * a temporary directory and an in-memory transport. The fixture signs a package, publishes the
 * signature in the fake feed and builds a command set whose settings point into that directory.
 * Tests change the feed, the package or the announced length, call check, and pass the returned
 * rid on to download and install. The signature is fixed at check time, so a change to the feed
 * has to come before that call.
 */
#include "plugins/updater/updater_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "plugins/testing/command_call.h"
#include "plugins/updater/minisign.h"

namespace zuvo::updater {
namespace {

namespace fs = std::filesystem;
using plugins::testing::answer;
using plugins::testing::call;

// Keeps events in order of arrival, so a test can look at the first, the last and the sum of those
// between. Both forms of emit end up in one list, and the target given to emit_to is dropped.
struct RecordedEvents final : webshell::EventSink {
  void emit(const std::string &event, const nlohmann::json &payload) override {
    seen.push_back({event, payload});
  }
  void emit_to(const std::string &, const std::string &event,
               const nlohmann::json &payload) override {
    emit(event, payload);
  }
  std::vector<std::pair<std::string, nlohmann::json>> seen;
};

// Serves one feed and one package from memory; a download can be held open
// half-way so that a second call arrives while the first runs.
struct FakeTransport final : Transport {
  // Notes the address before answering, which lets a test see what the placeholders became. The
  // size limit is not applied here.
  FetchResult fetch(const std::string &url, std::size_t) override {
    asked.push_back(url);
    return feed;
  }
  FetchResult stream(const std::string &url,
                     const StreamReceiver &receiver) override {
    asked.push_back(url);
    receiver.start(announced);
    // With the fixture's package of 100013 bytes the halves are 50006 and 50007, so the receiver
    // has to add up more than one chunk.
    const std::size_t half = package.size() / 2;
    receiver.chunk(package.data(), half);
    // Runs on the same thread between the two chunks, so whatever it calls happens while the outer
    // download is still unfinished.
    if (mid_download)
      mid_download();
    receiver.chunk(package.data() + half, package.size() - half);
    // All bytes have been delivered even when cut_short is set, so that case tests the flag alone
    // and not the byte count.
    return {200, {}, {}, cut_short};
  }
  // Status 204 stands for no update, until publish puts a feed in its place.
  FetchResult feed{204, {}, {}, false};
  std::string package;
  std::optional<std::uint64_t> announced;
  bool cut_short = false;
  std::function<void()> mid_download;
  std::vector<std::string> asked;
};

// Reads in binary so that contents compare byte for byte. A file that can't be opened gives an
// empty string.
std::string read(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own directory contents, key pair and signed release. SetUp may be called
// again within a test to return files, transport and feed to this starting state.
struct UpdaterCommandsTest : ::testing::Test {
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the path, which is why leftovers are removed first.
    root = fs::temp_directory_path() /
           ("zuvo-updater-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "app");
    // The temporary stream closes at the end of this statement, so the text is on file before a
    // test reads it.
    std::ofstream(root / "app" / "zuvo") << "old executable";
    // A new transport drops what an earlier round changed, such as cut_short or the announced
    // length.
    transport = std::make_shared<FakeTransport>();
    transport->package = std::string(100000, 'p') + "version 1.0.7";
    transport->announced = transport->package.size();
    publish(transport->package, "1.0.7", key);
  }
  void TearDown() override { fs::remove_all(root); }

  // Signs the given package but doesn't hand it to the transport, so signature and served bytes
  // can be made to differ. The feed entry names 1.0.7 whatever signed_version says: signing for
  // 1.0.5 gives an offer whose signed comment contradicts it.
  void publish(const std::string &package, const std::string &signed_version,
               const KeyPair &with) {
    StreamingDigest d;
    d.add(package.data(), package.size());
    const auto sig = signature_text(sign_digest(
        with, d.finish(), "timestamp:1 file:zuvo version:" + signed_version));
    const nlohmann::json feed = {
        {"version", "1.0.7"},
        {"notes", "Faster reports."},
        {"pub_date", "2026-12-17T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", "https://releases.zuvo.example/zuvo-1.0.7"},
            {"signature", sig}}}}}};
    transport->feed = {200, feed.dump(), {}, false};
  }

  // The commands keep the transport that is current at this call, so a set built before another
  // SetUp would go on using the old one. The running version is one step below the published
  // 1.0.7, which makes the release count as newer.
  webshell::CommandSet set() {
    const auto pub = public_key_text(key);
    UpdaterSettings s{
        {"https://releases.zuvo.example/{{target}}-{{arch}}.json"},
        to_base64(reinterpret_cast<const std::uint8_t *>(pub.data()),
                  pub.size()),
        "1.0.6",
        "linux",
        "x86_64",
        {},
        root / "cache",
        root / "app" / "zuvo"};
    return make_updater_commands(main, events, resources, std::move(s),
                                 transport);
  }

  // The cache directory is first made by a download. Until then it may be missing, and iterating
  // over it would throw, so a missing directory counts as empty.
  std::vector<fs::path> cached() const {
    std::vector<fs::path> files;
    if (fs::exists(root / "cache"))
      for (const auto &e : fs::directory_iterator(root / "cache"))
        files.push_back(e.path());
    return files;
  }

  fs::path root;
  // Made while the fixture is constructed, because SetUp already needs it to sign the release.
  KeyPair key = generate_key_pair();
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  plugins::testing::QueuedMainThread main;
  RecordedEvents events;
  // Destroyed after TearDown has removed the directory. An update still held then tries to unlink
  // a file that is gone, which has no effect.
  webshell::ResourceTable resources;
};

// Follows one update through all its steps and checks the side effects of each: the feed address
// asked for, the events, the cached file's mode and the executable's new content.
TEST_F(UpdaterCommandsTest, ChecksDownloadsAndInstallsAGenuineUpdate) {
  const auto commands = set();
  const auto offered = answer(commands, "check");
  ASSERT_TRUE(offered.ok()) << offered.sentence();
  EXPECT_EQ(transport->asked.front(),
            "https://releases.zuvo.example/linux-x86_64.json");
  EXPECT_EQ(offered.json()["version"], "1.0.7");
  EXPECT_EQ(offered.json()["currentVersion"], "1.0.6");
  EXPECT_EQ(offered.json()["body"], "Faster reports.");
  const auto rid = offered.json()["rid"].get<int>();

  const auto downloaded =
      answer(commands, "download", {{"rid", rid}}, nullptr, &main);
  ASSERT_TRUE(downloaded.ok()) << downloaded.sentence();
  // Started, at least one Progress and Finished. Even a download shorter than the progress gap
  // gives a Progress event, because the remaining bytes are reported after the stream ends.
  ASSERT_GE(events.seen.size(), 3u);
  EXPECT_EQ(events.seen.front().second["event"], "Started");
  EXPECT_EQ(events.seen.front().second["data"]["contentLength"],
            transport->package.size());
  EXPECT_EQ(events.seen.back().second["event"], "Finished");
  // How many Progress events there are depends on timing, so only the sum of their chunk lengths
  // is compared.
  std::uint64_t reported = 0;
  for (const auto &[name, payload] : events.seen) {
    EXPECT_EQ(name, "updater://download");
    EXPECT_EQ(payload["rid"], rid);
    if (payload["event"] == "Progress")
      reported += payload["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(reported, transport->package.size());
  ASSERT_EQ(cached().size(), 1u);
  // The mode must be exactly 0600; the mask leaves out the bits beyond perms::all.
  EXPECT_EQ(fs::status(cached()[0]).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const auto installed = answer(commands, "install", {{"rid", rid}});
  ASSERT_TRUE(installed.ok()) << installed.sentence();
  EXPECT_EQ(read(root / "app" / "zuvo"), transport->package);

  // Closing the update lets go of its file.
  EXPECT_TRUE(resources.close(webshell::ResourceTable::Rid(rid)));
  // The table held the last share of the update, so closing it runs the destructor that unlinks
  // the package.
  EXPECT_TRUE(cached().empty());
}

// An empty answer and an unreadable feed both reach the page as null, meaning no update. Only a
// failed exchange becomes an error, and its sentence is passed on.
TEST_F(UpdaterCommandsTest, NoFeedEntryIsNoUpdate) {
  const auto commands = set();
  transport->feed = {204, {}, {}, false};
  EXPECT_TRUE(answer(commands, "check").json().is_null());
  transport->feed = {200, "{not json", {}, false};
  EXPECT_TRUE(answer(commands, "check").json().is_null());
  transport->feed = {0,
                     {},
                     "The update server could not be reached over the network "
                     "connection (refused).",
                     false};
  const auto failed = answer(commands, "check");
  EXPECT_FALSE(failed.ok());
  EXPECT_NE(failed.sentence().find("network"), std::string::npos);
}

// Each case spoils one thing, then expects the exact sentence, an empty cache and an untouched
// executable.
TEST_F(UpdaterCommandsTest, RefusedDownloadsKeepNothingAndLeaveTheAppAlone) {
  struct Case {
    const char *name;
    std::function<void(UpdaterCommandsTest &)> arrange;
    std::string sentence;
  };
  const Case cases[] = {
      {"another key",
       [](UpdaterCommandsTest &t) {
         t.publish(t.transport->package, "1.0.7", generate_key_pair());
       },
       "The update's signature does not match, so it was not kept."},
      {"a package signed for another version",
       [](UpdaterCommandsTest &t) {
         t.publish(t.transport->package, "1.0.5", t.key);
       },
       "This update package is not for a newer version, so nothing was "
       "installed."},
      {"a flipped byte",
       [](UpdaterCommandsTest &t) { t.transport->package[10] ^= 1; },
       "The update's signature does not match, so it was not kept."},
      {"shorter than announced",
       [](UpdaterCommandsTest &t) {
         // Announces 100014 bytes while 100013 arrive. The signature would still match, so the
         // length check alone has to refuse it.
         t.transport->announced = *t.transport->announced + 1;
       },
       "The download was cut short or corrupt, so it was not kept."},
      {"a cut connection",
       [](UpdaterCommandsTest &t) { t.transport->cut_short = true; },
       "The download was cut short or corrupt, so it was not kept."},
  };
  for (const auto &c : cases) {
    // Must come before arrange, which alters the state built here, and before set, which takes
    // over the new transport.
    SetUp();
    c.arrange(*this);
    const auto commands = set();
    const auto rid = answer(commands, "check").json()["rid"].get<int>();
    const auto downloaded =
        answer(commands, "download", {{"rid", rid}}, nullptr, &main);
    EXPECT_FALSE(downloaded.ok()) << c.name;
    EXPECT_EQ(downloaded.sentence(), c.sentence) << c.name;
    EXPECT_TRUE(cached().empty()) << c.name;
    // A refused download leaves the held update without a package, so install has nothing to work
    // with and must fail.
    const auto installed = answer(commands, "install", {{"rid", rid}});
    EXPECT_FALSE(installed.ok()) << c.name;
    EXPECT_EQ(read(root / "app" / "zuvo"), "old executable") << c.name;
  }
}

// Starts a second download from inside the first. The second must wait, get the first one's
// result, and cause no further request for the package.
TEST_F(UpdaterCommandsTest, ASecondDownloadCallJoinsTheFirst) {
  const auto commands = set();
  const auto rid = answer(commands, "check").json()["rid"].get<int>();
  std::optional<webshell::CommandReply> joined;
  for (const auto &c : commands.commands)
    if (c.name == "download") {
      transport->mid_download = [&] {
        transport->mid_download = nullptr;
        c.handler({{{"rid", rid}}, nullptr, "main"},
                  [&](webshell::CommandReply r) { joined = std::move(r); });
        // The first download is only half done, so the joined call can't have been answered yet.
        EXPECT_FALSE(joined);
      };
    }
  const auto first = answer(commands, "download", {{"rid", rid}});
  ASSERT_TRUE(first.ok()) << first.sentence();
  ASSERT_TRUE(joined);
  EXPECT_TRUE(joined->ok());
  // The check asked for the feed at a different address, so this counts package requests alone.
  EXPECT_EQ(std::count(transport->asked.begin(), transport->asked.end(),
                       "https://releases.zuvo.example/zuvo-1.0.7"),
            1);
}

TEST_F(UpdaterCommandsTest, AnUnknownOrClosedUpdateIsRefused) {
  const auto commands = set();
  const auto rid = answer(commands, "check").json()["rid"].get<int>();
  resources.close(webshell::ResourceTable::Rid(rid));
  EXPECT_EQ(answer(commands, "download", {{"rid", rid}}).sentence(),
            "That update is no longer held here; check for updates again.");
  // The number 99 is in range but was not handed out, so the lookup fails; -1 is turned away
  // before the table is asked.
  EXPECT_FALSE(answer(commands, "install", {{"rid", 99}}).ok());
  EXPECT_FALSE(answer(commands, "install", {{"rid", -1}}).ok());
}

// The target is left unset because its default is already "linux".
TEST(UpdaterSettings, FeedAddressFillsThePlaceholders) {
  UpdaterSettings s;
  s.arch = "x86_64";
  s.running_version = "1.0.6";
  EXPECT_EQ(
      feed_address(
          "https://r.example/{{target}}-{{arch}}.json?v={{current_version}}",
          s),
      "https://r.example/linux-x86_64.json?v=1.0.6");
}

} // namespace
} // namespace zuvo::updater
