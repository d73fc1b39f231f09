/*
 * Checks the menu bar's contents, the two ways its set-up can fail, and what a chosen menu id does
 * to the window and the page. Each test makes its own ShellFixture, so log, scripts and flags
 * start fresh. Ids go into handle_menu, which either acts in the shell or turns the id into a
 * script for the page. The tests read the outcome from the fake backend's records. The last test
 * skips the fixture and checks the script text alone.
 */
#include <gtest/gtest.h>

#include "identity.h"
#include "shell_fixture.h"

namespace zuvo::shell {
namespace {
using testing::ShellFixture;

TEST(MenuBar, FiveSubmenusWithTheirIdsAndAccelerators) {
  ShellFixture f;
  const auto bar = menu_bar(f.app->config());
  ASSERT_EQ(bar.size(), 5u);
  std::vector<std::string> titles;
  for (const auto& s : bar) titles.push_back(s.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Zuvo Vizedov Arozov", "Edit", "View", "Window", "Help"}));

  std::vector<std::string> items;
  // Flattens the submenus into one list in display order. Rows with an empty id are skipped, so
  // the About row is compared separately below.
  for (const auto& s : bar)
    for (const auto& i : s.items)
      if (!i.id.empty()) items.push_back(i.id + "|" + i.text + "|" + i.accelerator);
  // A vector comparison fixes order and duplicates as well as content: view:settings is expected
  // twice, once with the comma shortcut and once with 9.
  EXPECT_EQ(items, (std::vector<std::string>{
                       "check-updates|Check for Updates\u2026|", "view:settings|Settings\u2026|CmdOrCtrl+,",
                       "quit|Quit Zuvo Vizedov Arozov|CmdOrCtrl+Q", "search|Search machines and screens\u2026|CmdOrCtrl+K",
                       "view:live|Live floor|CmdOrCtrl+1", "view:fleet|Machines|CmdOrCtrl+2",
                       "view:alerts|Alerts|CmdOrCtrl+3", "view:orders|Orders|CmdOrCtrl+4",
                       "view:workers|Workers|CmdOrCtrl+5", "view:maintenance|Maintenance|CmdOrCtrl+6",
                       "view:reports|Reports|CmdOrCtrl+7", "view:performance|Performance|CmdOrCtrl+8",
                       "view:settings|Settings|CmdOrCtrl+9", "tv|Floor display|Shift+CmdOrCtrl+F",
                       "zoom-in|Bigger|CmdOrCtrl+=", "zoom-out|Smaller|CmdOrCtrl+-", "zoom-reset|Actual size|CmdOrCtrl+0",
                       "theme|Switch light and dark|Shift+CmdOrCtrl+L", "shortcuts|Keyboard shortcuts|",
                       "tour|Replay the walkthrough|"}));
  EXPECT_EQ(bar[0].items[0].text, "About Zuvo Vizedov Arozov");
  const auto about = about_info(f.app->config());
  EXPECT_EQ(about.comment, heading_line(f.app->config()));
  EXPECT_EQ(about.version, "1.0.6");
}

TEST(MenuBar, FailuresAreLinesOnStandardError) {
  // Each pass fills just one of the two failure fields, because building and installing report
  // with different words.
  for (bool build_fails : {true, false}) {
    ShellFixture f;
    (build_fails ? f.backend.menu_build_failure : f.backend.menu_install_failure) = "no display";
    ::testing::internal::CaptureStderr();
    build_menu_bar(*f.app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              build_fails ? "menu bar could not be built: no display\n"
                          : "menu bar unavailable, continuing without it: no display\n");
  }
}

TEST(HandleMenu, RelayedIdsRevealFirstThenReachThePage) {
  for (const char* id : {"view:settings", "check-updates", "update", "tour", "zoom-in"}) {
    ShellFixture f;
    // Starting minimized makes the unminimize step show up in the log, so the whole reveal order
    // can be compared.
    f.main().minimized = true;
    handle_menu(*f.app, id);
    EXPECT_EQ(f.main().log, (std::vector<std::string>{"unminimize", "show", "focus"})) << id;
    ASSERT_EQ(f.emitted().size(), 1u);
    EXPECT_EQ(f.emitted()[0], webshell::event_dispatch_script("zuvo://menu", std::string(id)));
  }
}

TEST(HandleMenu, OpenRevealsAndQuitExitsWithoutEmitting) {
  ShellFixture f;
  handle_menu(*f.app, "open");
  EXPECT_TRUE(f.main().visible);
  EXPECT_TRUE(f.emitted().empty());
  // Opening must leave the quit flag alone. The fixture cleared it, so a true value here could
  // only come from handling "open".
  EXPECT_FALSE(quitting());
  handle_menu(*f.app, "quit");
  EXPECT_TRUE(quitting());
  EXPECT_TRUE(f.backend.exited);
  EXPECT_EQ(f.backend.exit_code, 0);
  EXPECT_TRUE(f.emitted().empty());
}

TEST(Events, PayloadIsSafeJsonInTheScript) {
  // The quote must be escaped to stay inside the string literal, and U+2028 is written as an
  // escape because older JavaScript treats it as a line end. The closing script tag passes through
  // unchanged.
  EXPECT_EQ(webshell::event_dispatch_script("zuvo://menu", "a\"</script>\u2028"),
            "window.__ZUVO_SHELL_DISPATCH__ && window.__ZUVO_SHELL_DISPATCH__(\"zuvo://menu\", "
            "\"a\\\"</script>\\u2028\");");
}

}  // namespace
}  // namespace zuvo::shell
