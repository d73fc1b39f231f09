/*
 * Checks the window commands through their command set, with a fake window standing in for a real
 * one. Each test sets the fake's fields, calls commands by name and compares the JSON or the
 * sentence that comes back; the tests of controls and refusals also look at the fake's state and
 * log. The fixture is built anew for each test, so a changed size, flag or log does not carry
 * over.
 */
#include <gtest/gtest.h>

#include "plugins/testing/command_call.h"
#include "plugins/window/window_commands.h"
#include "webshell/fake/fake_backend.h"

namespace zuvo::window {
namespace {

using plugins::testing::answer;
using nlohmann::json;

class WindowCommandsTest : public ::testing::Test {
 protected:
  webshell::fake::FakeWindow main{"main"};
  // Read by the lookup below at each call, so clearing it makes the window vanish between two
  // commands.
  bool open = true;
  webshell::CommandSet set = make_window_commands(
      [this](std::string_view label) -> webshell::Window* { return open && label == "main" ? &main : nullptr; });
};

TEST_F(WindowCommandsTest, GeometryAnswersInThePagesShapes) {
  // The scale of 2 must leave these numbers alone: the page gets physical pixels, so 2960 is not
  // halved to 1480.
  main.size = webshell::PhysicalSize{2960, 1880};
  main.position = webshell::PhysicalPosition{-40, 12};
  main.scale = 2.0;
  EXPECT_EQ(answer(set, "inner_size").json(), (json{{"width", 2960}, {"height", 1880}}));
  EXPECT_EQ(answer(set, "outer_position").json(), (json{{"x", -40}, {"y", 12}}));
  EXPECT_EQ(answer(set, "scale_factor").json(), 2.0);

  // The values run size, position, scale, name, then work area position and size; a strip of 64
  // pixels at the top leaves 2160 - 64 = 2096.
  webshell::MonitorInfo m{3840, 2160, 0, 0, 2.0, "DELL U2720Q", 0, 64, 3840, 2096};
  webshell::MonitorInfo bare{1920, 1080, 3840, 0, 1.0, "", 0, 0, 0, 0};
  main.monitor = m;
  main.monitors = {m, bare};
  const json current = answer(set, "current_monitor").json();
  EXPECT_EQ(current["name"], "DELL U2720Q");
  EXPECT_EQ(current["size"], (json{{"width", 3840}, {"height", 2160}}));
  EXPECT_EQ(current["workArea"]["position"], (json{{"x", 0}, {"y", 64}}));
  EXPECT_EQ(current["workArea"]["size"], (json{{"width", 3840}, {"height", 2096}}));
  EXPECT_EQ(current["scaleFactor"], 2.0);
  const json all = answer(set, "available_monitors").json();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[1]["name"].is_null());
  EXPECT_EQ(all[1]["workArea"], (json{{"position", {{"x", 3840}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1080}}}}))
      << "without a known work area the whole monitor is usable";
  // Having no current monitor is an answer of null, not a refusal.
  main.monitor.reset();
  EXPECT_TRUE(answer(set, "current_monitor").json().is_null());
}

TEST_F(WindowCommandsTest, ControlsReachTheWindow) {
  // A fractional width is accepted and rounded, 1480.4 to 1480.
  ASSERT_TRUE(answer(set, "set_size", {{"width", 1480.4}, {"height", 940}}).ok());
  EXPECT_EQ(main.size->width, 1480u);
  ASSERT_TRUE(answer(set, "set_position", {{"x", -8}, {"y", 30}}).ok());
  EXPECT_EQ(main.position->x, -8);
  ASSERT_TRUE(answer(set, "toggle_maximize").ok());
  EXPECT_TRUE(main.maximized);
  ASSERT_TRUE(answer(set, "toggle_maximize").ok());
  EXPECT_FALSE(main.maximized);
  ASSERT_TRUE(answer(set, "set_fullscreen", {{"fullscreen", true}}).ok());
  EXPECT_TRUE(main.fullscreen);
  for (const char* c : {"minimize", "unminimize", "show", "set_focus", "hide", "close", "start_dragging"})
    ASSERT_TRUE(answer(set, c).ok()) << c;
  // Compared as a whole, so order and absence count too: set_position has no entry, and the state
  // that the toggle reads leaves none.
  EXPECT_EQ(main.log, (std::vector<std::string>{"size", "maximize", "unmaximize", "fullscreen", "minimize", "unminimize",
                                                "show", "focus", "hide", "close", "drag"}));
}

TEST_F(WindowCommandsTest, RefusalsAreSentences) {
  struct Case {
    const char* command;
    json args;
    const char* words;
  } cases[] = {
      {"set_size", {{"width", 0}, {"height", 600}}, "between 1 and 32768"},
      {"set_size", {{"width", 1e9}, {"height", 600}}, "between 1 and 32768"},
      {"set_size", {{"width", "800"}, {"height", 600}}, "argument width"},
      {"set_size", {{"height", 600}}, "argument width"},
      {"set_position", {{"x", 200000}, {"y", 0}}, "within 100000 pixels"},
      {"set_fullscreen", {{"fullscreen", 1}}, "argument fullscreen"},
  };
  // The wording tells which check refused: a number out of range gets the command's own sentence,
  // while a missing value or a wrong JSON type, such as 1 for a boolean, gets one that names the
  // argument.
  for (const auto& c : cases) {
    const auto reply = answer(set, c.command, c.args);
    ASSERT_FALSE(reply.ok()) << c.command << " " << c.args;
    EXPECT_NE(reply.sentence().find(c.words), std::string::npos) << reply.sentence();
  }
  EXPECT_TRUE(main.log.empty()) << "nothing reached the window";

  main.ok = false;
  EXPECT_EQ(answer(set, "minimize").sentence(), "The window could not be minimised.");
  main.size.reset();
  EXPECT_EQ(answer(set, "inner_size").sentence(), "The window's size could not be read.");
  // The lookup comes before the handler, so this sentence wins although the fake is still set to
  // fail.
  open = false;
  EXPECT_EQ(answer(set, "is_visible").sentence(), "This window is not open any more.");
}

}  // namespace
}  // namespace zuvo::window
