/*
 * Tests the tray from its list of rows to the commands the page uses to change it. The first test
 * compares tray_menu's rows as text; the others create a tray on the fake backend and mostly send
 * commands through the fixture's bridge. Tray state lives in two places, the stored TrayState and
 * the menu on display, and the tests check that they agree after updates and rebuilds. Failure
 * cases confirm that commands still answer when no tray could be made.
 */
#include <gtest/gtest.h>

#include "identity.h"
#include "shell_fixture.h"

namespace zuvo::shell {
namespace {
using testing::ShellFixture;

// Turns rows into short text for comparing: a separator becomes "---" and a disabled row gets "
// (off)", as in "tray:summary=9 running (off)".
std::vector<std::string> rows(const std::vector<webshell::MenuItemSpec>& items) {
  std::vector<std::string> out;
  for (const auto& i : items)
    out.push_back(i.kind == webshell::MenuItemSpec::Kind::separator ? "---" : i.id + "=" + i.text + (i.enabled ? "" : " (off)"));
  return out;
}

TEST(TrayMenu, RowsInOrderWithAndWithoutAnUpdate) {
  ShellFixture f;
  const auto& config = f.app->config();
  const std::string heading = "Zuvo Vizedov Arozov 1.0.6 \u00b7 " + config.revision.substr(0, 8);
  EXPECT_EQ(heading_line(config), heading);
  EXPECT_EQ(rows(tray_menu(config, "", std::nullopt)),
            (std::vector<std::string>{"tray:heading=" + heading + " (off)",
                                      "tray:summary=Connecting to your factory\u2026 (off)", "---",
                                      "open=Open the dashboard", "view:alerts=Alerts", "view:settings=Settings\u2026", "---",
                                      "tour=Replay the walkthrough", "---", "quit=Quit Zuvo Vizedov Arozov"}));
  const auto with_update = rows(tray_menu(config, "12 running \u00b7 2 stopped", std::string("1.0.7")));
  // The ten rows of the plain menu plus the update row. ASSERT stops the test before the indexing
  // below if the count is off.
  ASSERT_EQ(with_update.size(), 11u);
  EXPECT_EQ(with_update[1], "update=Update available \u2014 1.0.7");
  // The update row takes index 1, right after the heading, and moves the summary from there to
  // index 2.
  EXPECT_EQ(with_update[2], "tray:summary=12 running \u00b7 2 stopped (off)");
  for (const auto& item : tray_menu(config, "", std::string("2.0.0"))) EXPECT_TRUE(item.accelerator.empty());
}

TEST(Tray, CreatedWithHeadingTooltipAndSetsTrayReady) {
  ShellFixture f;
  create_tray(*f.app);
  ASSERT_TRUE(f.backend.tray);
  EXPECT_EQ(f.backend.tray_id, "zuvo-tray");
  EXPECT_EQ(f.backend.tray->tooltip, heading_line(f.app->config()) + " \u2014 watching your factory");
  // The title stays unset at creation; it is used for the dot that marks an update.
  EXPECT_FALSE(f.backend.tray->title);
  EXPECT_EQ(f.backend.tray_spec.activate_id, "open");  // a left click reveals the window
  // A PNG starts with one non-text byte and then "PNG", so 'P' is expected at index 1. The size is
  // compared first to keep the index in range.
  EXPECT_EQ(f.backend.tray_spec.template_png.size() > 8 && f.backend.tray_spec.template_png[1] == 'P', true);
  EXPECT_TRUE(tray_ready());
}

TEST(Tray, WithoutATrayHostTheCommandsStillAnswer) {
  ShellFixture f;
  // Has to be set before create_tray, which meets the failure while creating the icon.
  f.backend.tray_failure = "no status-notifier host";
  ::testing::internal::CaptureStderr();
  create_tray(*f.app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tray unavailable, continuing without it: no status-notifier host\n");
  EXPECT_FALSE(tray_ready());
  EXPECT_TRUE(f.call("set_fleet_summary", R"({"summary":"3 running"})").ok());
  EXPECT_TRUE(f.call("set_update_available", R"({"version":"1.0.7"})").ok());
  // The summary is stored even though there is no tray to show it.
  EXPECT_EQ(f.app->state<TrayState>().inner.summary, "3 running");
}

// The page words its close notice on this answer: hidden to the tray, or quit.
TEST(Tray, ThePageCanAskWhetherTheTrayExists) {
  for (const bool host : {true, false}) {
    ShellFixture f;
    if (!host) f.backend.tray_failure = "no status-notifier host";
    ::testing::internal::CaptureStderr();
    create_tray(*f.app);
    ::testing::internal::GetCapturedStderr();
    // The answer follows the flag that create_tray sets on success, so both passes must go through
    // create_tray first.
    const auto reply = f.call("tray_present", "{}");
    ASSERT_TRUE(reply.ok()) << reply.sentence();
    EXPECT_EQ(reply.json(), host) << (host ? "with a tray host" : "without one");
  }
}

TEST(Tray, SummaryUpdatesTheRowAndTheTooltip) {
  ShellFixture f;
  create_tray(*f.app);
  ASSERT_TRUE(f.call("set_fleet_summary", R"({"summary":"12 running"})").ok());
  auto* menu = f.backend.tray->fake_menu();
  EXPECT_EQ(menu->items.at("tray:summary")->text, "12 running");
  EXPECT_EQ(f.backend.tray->tooltip, "Zuvo Vizedov Arozov \u2014 12 running");
  ASSERT_TRUE(f.call("set_fleet_summary", R"({"summary":""})").ok());
  // An empty summary is written to the live row as it is. The "Connecting" text comes from
  // tray_menu, so it shows up when a menu is built.
  EXPECT_EQ(menu->items.at("tray:summary")->text, "");
  EXPECT_EQ(f.backend.tray->tooltip, "Zuvo Vizedov Arozov \u2014 ");
}

TEST(Tray, UpdateRebuildsTheWholeMenuOnlyWhenTheVersionChanges) {
  ShellFixture f;
  create_tray(*f.app);
  auto& tray = *f.backend.tray;
  ASSERT_TRUE(f.call("set_fleet_summary", R"({"summary":"9 running"})").ok());
  ASSERT_TRUE(f.call("set_update_available", R"({"version":"1.0.7"})").ok());
  // Counts replacements; the menu handed over with the icon at creation is not included.
  EXPECT_EQ(tray.menu_installs, 1);
  EXPECT_EQ(tray.title, std::optional<std::string>("\u25cf"));
  EXPECT_EQ(tray.fake_menu()->items.at("update")->text, "Update available \u2014 1.0.7");
  EXPECT_EQ(tray.fake_menu()->items.at("tray:summary")->text, "9 running") << "the summary survives a rebuild";

  ASSERT_TRUE(f.call("set_update_available", R"({"version":"1.0.7"})").ok());
  EXPECT_EQ(tray.menu_installs, 1) << "same version: nothing happens";
  // The title count shows that the second call returned before touching the tray at all, not just
  // before building a menu.
  EXPECT_EQ(tray.title_changes, 1);

  ASSERT_TRUE(f.call("set_fleet_summary", R"({"summary":"8 running"})").ok());
  // Fails if the state still held the row of the replaced menu, since the text would then change
  // on a menu no longer shown.
  EXPECT_EQ(tray.fake_menu()->items.at("tray:summary")->text, "8 running") << "the new menu's row is the one updated";

  // Going from a version to null is a change too: it rebuilds the menu without the update row and
  // clears the title.
  ASSERT_TRUE(f.call("set_update_available", R"({"version":null})").ok());
  EXPECT_EQ(tray.menu_installs, 2);
  EXPECT_FALSE(tray.title);
  EXPECT_FALSE(tray.fake_menu()->items.contains("update"));
  ASSERT_TRUE(f.call("set_update_available", "{}").ok());
  EXPECT_EQ(tray.menu_installs, 2) << "absent equals null";
}

TEST(Tray, EmptySummaryShowsConnectingAgainAfterARebuild) {
  ShellFixture f;
  create_tray(*f.app);
  // Stores an empty summary, which the rebuild caused by the next call turns back into the
  // "Connecting" text.
  ASSERT_TRUE(f.call("set_fleet_summary", R"({"summary":""})").ok());
  ASSERT_TRUE(f.call("set_update_available", R"({"version":"1.1.0"})").ok());
  EXPECT_EQ(f.backend.tray->fake_menu()->items.at("tray:summary")->text, "Connecting to your factory\u2026");
}

// The refusals follow from how shell_commands declares its arguments: summary is required text,
// while version may be absent or null but not a number.
TEST(Tray, BadArgumentsAreRefusedByTheBridge) {
  ShellFixture f;
  EXPECT_EQ(f.call("set_fleet_summary", "{}").sentence(), "The command set_fleet_summary needs the argument summary as text.");
  EXPECT_EQ(f.call("set_update_available", R"({"version":5})").sentence(),
            "The argument version of set_update_available must be text.");
}

}  // namespace
}  // namespace zuvo::shell
