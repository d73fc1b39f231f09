#include <gtest/gtest.h>

#include "plugins/notification/notification_commands.h"
#include "plugins/testing/command_call.h"
#include "webshell/fake/fake_backend.h"

namespace zuvo::notification {
namespace {

using plugins::testing::answer;
using Shown = std::vector<std::pair<std::string, std::string>>;

TEST(NotificationCommands, WithAServerPermissionIsGrantedAndNotifyShows) {
  webshell::fake::FakeNotifications desktop;
  const auto set = make_notification_commands(desktop);
  EXPECT_EQ(answer(set, "is_permission_granted").json(), true);
  EXPECT_EQ(answer(set, "request_permission").json(), "granted");
  ASSERT_TRUE(answer(set, "notify", {{"title", "K-07 stopped"}, {"body", "Stopped for 12 min\x07 <b>now</b>"}}).ok());
  ASSERT_TRUE(answer(set, "notify", {{"title", "Roll done"}}).ok()) << "the body may be left out";
  EXPECT_EQ(desktop.shown, (Shown{{"K-07 stopped", "Stopped for 12 min <b>now</b>"}, {"Roll done", ""}}));
}

TEST(NotificationCommands, WithoutAServerPermissionReadsAsNotGranted) {
  webshell::fake::FakeNotifications desktop;
  desktop.server = false;
  const auto set = make_notification_commands(desktop);
  EXPECT_EQ(answer(set, "is_permission_granted").json(), false);
  EXPECT_EQ(answer(set, "request_permission").json(), "denied");
  EXPECT_EQ(answer(set, "notify", {{"title", "x"}}).sentence(), "Desktop notifications are not available on this computer.");
}

TEST(NotificationCommands, BadRequestsAreRefusedBeforeTheDesktopIsAsked) {
  webshell::fake::FakeNotifications desktop;
  const auto set = make_notification_commands(desktop);
  EXPECT_EQ(answer(set, "notify", {{"title", "\x01\x02"}}).sentence(), "A notification needs a title.");
  EXPECT_EQ(answer(set, "notify", {{"title", std::string(300, 'a')}}).sentence(), "This notification is too long to show.");
  EXPECT_FALSE(answer(set, "notify", {{"body", "no title"}}).ok());
  EXPECT_FALSE(answer(set, "notify", {{"title", "t"}, {"body", 4}}).ok());
  EXPECT_TRUE(desktop.shown.empty());
}

}  // namespace
}  // namespace zuvo::notification
