/*
 * Tests the window's fitting arithmetic, its first showing and the close rule. The table test
 * calls `plan_fit` with plain numbers, while the others drive a fake window through `ShellFixture`
 * and look at what was recorded on it. Delayed work is held by the fake backend until
 * `fire_delayed`, so the full-screen hide can be observed before and after its delay without
 * waiting.
 */
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace zuvo::shell {
namespace {
using testing::ShellFixture;
using webshell::MonitorInfo;
using webshell::PhysicalPosition;
using webshell::PhysicalSize;

// Inputs are physical and expected sizes logical. In the first case 2960 x 1880 at scale 2 is 1480
// x 940, cut to 1353 x 810. That width covers 2706 physical pixels, so x can be at most 2880 -
// 2706 = 174 and 200 moves there, while y = 100 is within its limit of 180 and stays. "tiny
// window" is 300 logical pixels wide, below the 320 at which fitting starts.
TEST(Fitting, ExamplesAndSkipCases) {
  struct Case {
    const char* name;
    MonitorInfo monitor;
    PhysicalPosition outer;
    PhysicalSize inner;
    bool fits;
    std::pair<double, double> min_size;
    std::optional<std::pair<double, double>> size;
    std::optional<PhysicalPosition> position;
  } cases[] = {
      {"retina 1440x900", {2880, 1800, 0, 0, 2.0}, {200, 100}, {2960, 1880}, true, {1200, 700}, {{1353, 810}}, {{174, 100}}},
      {"1280x800", {1280, 800, 0, 0, 1.0}, {0, 0}, {1480, 940}, true, {1200, 700}, {{1203, 720}}, {{0, 0}}},
      {"narrow 1170", {1170, 1000, 0, 0, 1.0}, {50, 20}, {1480, 940}, true, {1099, 700}, {{1099, 900}}, {{50, 20}}},
      {"fits already", {2560, 1440, 0, 0, 1.0}, {300, 200}, {1480, 940}, true, {1200, 700}, std::nullopt, std::nullopt},
      {"second monitor", {1280, 800, 1920, -100, 1.0}, {3000, 600}, {1480, 940}, true, {1200, 700}, {{1203, 720}}, {{1997, -20}}},
      {"off-screen marker", {2880, 1800, 0, 0, 2.0}, {-32000, -32000}, {2960, 1880}, false, {}, {}, {}},
      {"tiny window", {2880, 1800, 0, 0, 2.0}, {0, 0}, {600, 300}, false, {}, {}, {}},
      {"zero monitor", {0, 1800, 0, 0, 2.0}, {0, 0}, {2960, 1880}, false, {}, {}, {}},
      {"bad scale", {2880, 1800, 0, 0, 0.0}, {0, 0}, {2960, 1880}, false, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const auto plan = plan_fit(c.monitor, c.outer, c.inner);
    // Fatal on a mismatch, because the checks below dereference the plan.
    ASSERT_EQ(plan.has_value(), c.fits) << c.name;
    if (!plan) continue;
    EXPECT_EQ(*plan->min_size, c.min_size) << c.name;
    EXPECT_EQ(plan->new_size, c.size) << c.name;
    EXPECT_EQ(plan->position.has_value(), c.position.has_value()) << c.name;
    if (plan->position && c.position) {
      EXPECT_EQ(plan->position->x, c.position->x) << c.name;
      EXPECT_EQ(plan->position->y, c.position->y) << c.name;
    }
  }
}

// One state is set per round on a monitor of 1280 x 800, the size that makes the next test shrink
// the fixture's window. An untouched window therefore comes from the state and not from a window
// that already fits.
TEST(Fitting, MaximisedMinimisedOrFullScreenWindowsAreLeftAlone) {
  for (int which = 0; which < 3; ++which) {
    ShellFixture f;
    auto& w = f.main();
    w.monitor = MonitorInfo{1280, 800, 0, 0, 1.0};
    (which == 0 ? w.maximized : which == 1 ? w.minimized : w.fullscreen) = true;
    fit_to_screen(w);
    EXPECT_FALSE(w.min_size) << which;
    EXPECT_FALSE(w.logical_size) << which;
  }
}

TEST(Fitting, UsesThePrimaryMonitorWhenTheWindowHasNone) {
  ShellFixture f;
  auto& w = f.main();
  // Setting `primary` alone exercises the fallback; 94 percent of 1280 and 90 percent of 800 give
  // the expected 1203 x 720.
  w.primary = MonitorInfo{1280, 800, 0, 0, 1.0};
  fit_to_screen(w);
  EXPECT_EQ(w.logical_size, (std::pair<double, double>{1203, 720}));
}

// The flag must match exactly: another letter case or an added "=1" leaves the window shown.
TEST(MainWindow, ShownUnlessLaunchedAtLogin) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"zuvo"}, {"zuvo", "--autostart"}, {"zuvo", "--Autostart"},
                                                                {"zuvo", "--autostart=1"}}) {
    ShellFixture f;
    set_up_main_window(*f.app, args);
    EXPECT_EQ(f.main().title, "Zuvo Vizedov Arozov");
    // The size test comes first so that `args[1]` is not read when there is just the program name.
    EXPECT_EQ(f.main().visible, args.size() == 1 || args[1] != "--autostart") << args.back();
  }
}

// The rows cover no tray, a tray while quitting, a plain hide, and a hide from full screen.
TEST(CloseRule, HidesWhileTheTrayExistsAndClosesOtherwise) {
  struct Case {
    bool tray, quitting, fullscreen;
    bool prevented;
  } cases[] = {{false, false, false, false}, {true, true, false, false}, {true, false, false, true}, {true, false, true, true}};
  for (const auto& c : cases) {
    ShellFixture f;
    // Both flags are process-wide and outlive a test, so each row stores the two values it needs.
    TRAY_READY.store(c.tray);
    QUITTING.store(c.quitting);
    f.main().visible = true;
    f.main().fullscreen = c.fullscreen;
    webshell::WindowEvent close{webshell::WindowEventKind::close_requested};
    on_window_event(*f.app, f.main(), close);
    EXPECT_EQ(close.close_prevented, c.prevented);
    if (!c.prevented) continue;
    if (!c.fullscreen) {
      EXPECT_FALSE(f.main().visible);
      continue;
    }
    EXPECT_FALSE(f.main().fullscreen);
    EXPECT_TRUE(f.main().visible) << "the hide waits for the full-screen exit";
    // Guards the index on the next line and shows that exactly one hide was scheduled.
    ASSERT_EQ(f.backend.delayed.size(), 1u);
    EXPECT_EQ(f.backend.delayed[0].first, std::chrono::milliseconds(800));
    f.backend.fire_delayed();
    EXPECT_FALSE(f.main().visible);
  }
}

TEST(CloseRule, RevealWithinTheDelayCancelsTheHide) {
  ShellFixture f;
  TRAY_READY.store(true);
  f.main().visible = true;
  f.main().fullscreen = true;
  webshell::WindowEvent close{webshell::WindowEventKind::close_requested};
  on_window_event(*f.app, f.main(), close);
  // Raises the hide count, so the callback fired next holds an old number and leaves the window
  // visible.
  reveal(*f.app);
  f.backend.fire_delayed();
  EXPECT_TRUE(f.main().visible);
}

TEST(CloseRule, OtherWindowsAndEventsAreIgnored) {
  ShellFixture f;
  TRAY_READY.store(true);
  webshell::fake::FakeWindow other("report");
  webshell::WindowEvent close{webshell::WindowEventKind::close_requested};
  // The tray flag is set, so it is the label "report" that lets this close go ahead.
  on_window_event(*f.app, other, close);
  EXPECT_FALSE(close.close_prevented);
  webshell::WindowEvent resized{webshell::WindowEventKind::resized};
  on_window_event(*f.app, f.main(), resized);
  // The full log is compared: a resize places the title bar buttons again and does nothing else
  // that the fake records.
  EXPECT_EQ(f.main().log, (std::vector<std::string>{"buttons"}));
}

}  // namespace
}  // namespace zuvo::shell
