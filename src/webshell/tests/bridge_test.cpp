/*
 * Drives the command bridge from request to reply, with a fake backend as the main thread and a
 * worker pool beside it. The fixture registers one bare command and the set "files"; the bare
 * command and "save" count their runs, so a test can tell a refusal from a call that reached its
 * handler. Tests send requests through call(), which drains the main thread's queue until a reply
 * arrives. They cover permissions, argument checks, byte transfer, reply threads and double
 * registration.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "webshell/bridge.h"
#include "webshell/fake/fake_backend.h"

namespace zuvo::webshell {
namespace {

class BridgeTest : public ::testing::Test {
 protected:
  // The two flags of an entry are local_only and inert. "scope-app-index" is listed but inert, and
  // "unimplemented" is permitted but has no command behind it, so the tests can tell "not allowed"
  // from "not found".
  BridgeTest()
      : permissions({{"plugin:files|save", {"main"}, true, false},
                     {"plugin:files|slow", {"main"}, true, false},
                     {"plugin:files|scope-app-index", {"main"}, true, true},
                     {"plugin:files|unimplemented", {"main"}, true, false}}),
        bridge(permissions, main, workers) {
    // Registered without a set and absent from the permission list above.
    bridge.set_bare_commands({sync_command("set_fleet_summary", {{"summary", ArgKind::string}}, CommandThread::main,
                                           [this](const CommandCall& c) {
                                             ++runs;
                                             return CommandReply::value(c.args["summary"]);
                                           })});
    CommandSet files{"files", {}, {}};
    // The extra true makes "note" optional: when the page leaves it out, the handler sees null.
    files.commands.push_back(sync_command(
        "save",
        {{"session", ArgKind::string}, {"count", ArgKind::integer}, {"note", ArgKind::string, true},
         {"bytes", ArgKind::bytes}},
        CommandThread::main, [this](const CommandCall& c) {
          ++runs;
          // Returns the arguments and the byte count apart, so a test can see that bytes reach the
          // handler through c.bytes and not among the arguments.
          return CommandReply::value({{"args", c.args}, {"size", c.bytes ? c.bytes->size() : 0}});
        }));
    // Answers twice on purpose; the page must get only the first answer.
    files.commands.push_back(Command{"slow", {}, CommandThread::worker, [this](CommandCall, Responder respond) {
                                       worker_thread = std::this_thread::get_id();
                                       respond(CommandReply::value("first"));
                                       respond(CommandReply::value("second"));
                                     }});
    bridge.add_set(std::move(files));
  }

  // Sends one call and answers the page's reply after the main thread ran.
  std::optional<CommandReply> call(std::string command, std::string args, bool local = true, std::string window = "main",
                                   std::shared_ptr<const Bytes> bytes = nullptr) {
    std::optional<CommandReply> reply;
    bridge.handle({window, local, std::move(command), std::move(args), std::move(bytes)},
                  [&](CommandReply r) {
                    reply_thread = std::this_thread::get_id();
                    ++replies;
                    reply = std::move(r);
                  });
    // Replies arrive through the main thread's queue, so this thread has to drain it while a
    // worker may still be busy. After 200 rounds of 5 ms, about one second, the call gives up and
    // returns an empty optional.
    for (int i = 0; i < 200 && !reply; ++i) {
      main.drain();
      if (!reply) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return reply;
  }

  // The bridge is built from the three members before it, so it must stay declared after them; it
  // is then also destroyed before them.
  PermissionList permissions;
  fake::FakeBackend main;
  WorkerPool workers;
  Bridge bridge;
  int runs = 0, replies = 0;
  std::thread::id worker_thread, reply_thread;
};

TEST_F(BridgeTest, AllowedCallRunsAndAnswers) {
  auto r = call("plugin:files|save", R"({"session":"s1","count":3,"bytes":[1,2,3],"extra":{"ignored":true}})");
  ASSERT_TRUE(r && r->ok()) << (r ? r->sentence() : "no reply");
  // Exact equality shows three things at once: the undeclared "extra" is dropped, the missing
  // "note" becomes null, and "bytes" is taken out of the arguments.
  EXPECT_EQ(r->json()["args"], (nlohmann::json{{"session", "s1"}, {"count", 3}, {"note", nullptr}}));
  EXPECT_EQ(r->json()["size"], 3);
}

TEST_F(BridgeTest, RefusedCallsNeverRun) {
  // The cases vary one condition at a time: an unlisted command, a wrong window, non-local
  // content, an inert entry. A bare name or a permitted command without a handler is "not found"
  // instead.
  struct Case {
    const char* command;
    bool local;
    const char* window;
    const char* sentence;
  } cases[] = {
      {"plugin:files|delete", true, "main", "The command plugin:files|delete is not allowed for this page."},
      {"plugin:files|save", true, "report", "The command plugin:files|save is not allowed for this page."},
      {"plugin:files|save", false, "main", "The command plugin:files|save is not allowed for this page."},
      {"plugin:files|scope-app-index", true, "main", "The command plugin:files|scope-app-index is not allowed for this page."},
      {"set_fleet_summary", false, "main", "The command set_fleet_summary is not allowed for this page."},
      {"set_title", true, "main", "The command set_title was not found."},
      {"plugin:files|unimplemented", true, "main", "The command plugin:files|unimplemented was not found."},
      {"plugin:", true, "main", "The command plugin: is not allowed for this page."},
  };
  for (const auto& c : cases) {
    // These arguments satisfy both "save" and the bare command, so no refusal can be blamed on a
    // bad argument.
    auto r = call(c.command, R"({"summary":"x","session":"s","count":1,"bytes":[]})", c.local, c.window);
    ASSERT_TRUE(r) << c.command;
    EXPECT_FALSE(r->ok()) << c.command;
    EXPECT_EQ(r->sentence(), c.sentence);
  }
  // Checked once after the loop, since the counter covers all the cases.
  EXPECT_EQ(runs, 0);
}

TEST_F(BridgeTest, BareShellCommandSkipsTheListButNotTheLocalRule) {
  // This call is local; the refusal of the same command for non-local content is one of the cases
  // above.
  auto r = call("set_fleet_summary", R"({"summary":"12 running"})");
  ASSERT_TRUE(r && r->ok());
  EXPECT_EQ(r->json(), "12 running");
}

TEST_F(BridgeTest, BadArgumentsAnswerASentenceNamingTheArgument) {
  // 100,000 nested arrays: a parser that recurses once per level could exhaust the stack, so the
  // depth has to be refused with a sentence.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // 8 << 20 is 8 MiB of text. The complaint must be about "count", which shows that the long
  // string itself was read and accepted.
  const std::string huge = R"({"session":")" + std::string(8 << 20, 'x') + R"(","count":"1","bytes":[]})";
  // Where the arguments form an object, just one of them is wrong or missing, so the expected
  // sentence does not depend on the order of the checks.
  struct Case {
    std::string args;
    std::string sentence;
  } cases[] = {
      {R"({"count":1,"bytes":[]})", "The command save needs the argument session as text."},
      {R"({"session":5,"count":1,"bytes":[]})", "The argument session of save must be text."},
      {R"({"session":"s","count":1.5,"bytes":[]})", "The argument count of save must be a whole number."},
      {R"({"session":"s","count":"1","bytes":[]})", "The argument count of save must be a whole number."},
      {R"({"session":"s","count":1,"note":7,"bytes":[]})", "The argument note of save must be text."},
      {R"({"session":"s","count":1})", "The command save needs the argument bytes as bytes (a Uint8Array)."},
      {R"({"session":"s","count":1,"bytes":[1,256]})",
       "The argument bytes of save must hold bytes (whole numbers from 0 to 255), at most 128 MiB."},
      {R"({"session":"s","count":1,"bytes":[-1]})",
       "The argument bytes of save must hold bytes (whole numbers from 0 to 255), at most 128 MiB."},
      {R"({"session":"s","count":1,"bytes":"AAEC"})", "The command save needs the argument bytes as bytes (a Uint8Array)."},
      {"[1,2]", "The arguments of save must be an object of named values."},
      {"\"text\"", "The arguments of save must be an object of named values."},
      {"42", "The arguments of save must be an object of named values."},
      {"{\"session\":", "The arguments of save could not be read."},
      {"\xff\xfe", "The arguments of save could not be read."},
      {deep, "The arguments of save are nested too deeply to be read."},
      {huge, "The argument count of save must be a whole number."},
  };
  for (const auto& c : cases) {
    auto r = call("plugin:files|save", c.args);
    // Only the first 60 characters are printed, as two of the cases are very long.
    ASSERT_TRUE(r) << c.args.substr(0, 60);
    EXPECT_FALSE(r->ok()) << c.args.substr(0, 60);
    EXPECT_EQ(r->sentence(), c.sentence) << c.args.substr(0, 60);
  }
  EXPECT_EQ(runs, 0);
}

TEST_F(BridgeTest, TypedArrayBytesArriveWithoutJson) {
  // 5 << 20 is 5,242,880 bytes, handed over beside the JSON text, which has no "bytes" member; the
  // declared argument must be filled from there.
  auto bytes = std::make_shared<const Bytes>(Bytes(5 << 20, 0x25));
  auto r = call("plugin:files|save", R"({"session":"s","count":1})", true, "main", bytes);
  ASSERT_TRUE(r && r->ok()) << r->sentence();
  EXPECT_EQ(r->json()["size"], 5 << 20);
}

TEST_F(BridgeTest, WorkerCommandsAnswerOnceOnTheMainThread) {
  auto r = call("plugin:files|slow", "{}");
  ASSERT_TRUE(r && r->ok());
  EXPECT_EQ(r->json(), "first");
  // The handler ran on another thread, while the reply came on the one that drains the queue,
  // which plays the main thread here.
  EXPECT_NE(worker_thread, std::this_thread::get_id());
  EXPECT_EQ(reply_thread, std::this_thread::get_id());
  // Delivers anything still queued, so a second reply waiting there would raise the count to 2.
  main.drain();
  EXPECT_EQ(replies, 1);
}

TEST_F(BridgeTest, RegisteringASetTwiceIsRefused) {
  // The fixture has already added "files"; this set is empty, so the repeated name alone must
  // cause the refusal.
  EXPECT_THROW(bridge.add_set(CommandSet{"files", {}, {}}), std::logic_error);
}

}  // namespace
}  // namespace zuvo::webshell
