/*
 * Fits the main window to its monitor, shows it, and turns a close into a hide while the tray icon
 * exists. `fit_to_screen` reads the window's state, hands the numbers to `plan_fit`, which touches
 * no window, and applies the resulting plan step by step. Positions are physical pixels and
 * planned sizes are logical, so the scale comes in wherever the two meet. `reveal` and the
 * full-screen close share `hide_generation`: both raise it, which makes an earlier delayed hide
 * stale.
 */
#include "main_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "identity.h"
#include "shell_flags.h"

namespace zuvo::shell {
namespace {

constexpr double kMinFitWidth = 320, kMinFitHeight = 200;
constexpr double kWidthShare = 0.94, kHeightShare = 0.90;
constexpr double kMinCapWidth = 1200, kMinCapHeight = 700;
constexpr int kButtonsLeft = 18, kButtonsExtraHeight = 17;
constexpr std::int32_t kOffScreen = -32000;
constexpr auto kFullscreenExitDelay = std::chrono::milliseconds(800);

// A delayed hide from full screen goes ahead only if no reveal came in between.
std::uint64_t hide_generation = 0;

// Moves one coordinate so that the window's far edge stays on the monitor. With origin 1920,
// extent 1280, scale 1 and size 1203 the last allowed start is 1997, so 3000 becomes 1997.
std::int32_t clamp_axis(std::int32_t current, std::int32_t origin, std::uint32_t extent, double scale, double logical) {
  const auto span = std::int32_t(std::lround(scale * logical));
  // The max keeps the upper bound from falling below `origin` when the span exceeds the monitor;
  // std::clamp is undefined with reversed bounds.
  const std::int32_t far = std::max(origin, std::int32_t(origin + std::int32_t(extent) - span));
  return std::clamp(current, origin, far);
}

}  // namespace

std::optional<FitPlan> plan_fit(const webshell::MonitorInfo& monitor, webshell::PhysicalPosition outer,
                                webshell::PhysicalSize inner) {
  const double mw = monitor.width, mh = monitor.height, scale = monitor.scale;
  if (!std::isnormal(mw) || mw <= 0 || !std::isnormal(mh) || mh <= 0 || !std::isfinite(scale) || scale <= 0)
    return std::nullopt;
  if (outer.x == kOffScreen && outer.y == kOffScreen) return std::nullopt;
  const double width = inner.width / scale, height = inner.height / scale;
  if (width < kMinFitWidth || height < kMinFitHeight) return std::nullopt;

  // 2880 physical pixels at scale 2 are 1440 logical, and 94 percent of that rounds down to 1353.
  const double avail_w = std::max(1.0, std::floor(mw / scale * kWidthShare));
  const double avail_h = std::max(1.0, std::floor(mh / scale * kHeightShare));
  FitPlan plan;
  // The minimum is capped by the available area, so a monitor 1170 wide at scale 1 gets 1099
  // instead of 1200.
  plan.min_size = std::pair{std::min(avail_w, kMinCapWidth), std::min(avail_h, kMinCapHeight)};
  if (width <= avail_w && height <= avail_h) return plan;
  const double new_w = std::min(width, avail_w), new_h = std::min(height, avail_h);
  plan.new_size = std::pair{new_w, new_h};
  plan.position = webshell::PhysicalPosition{clamp_axis(outer.x, monitor.x, monitor.width, scale, new_w),
                                             clamp_axis(outer.y, monitor.y, monitor.height, scale, new_h)};
  return plan;
}

void fit_to_screen(webshell::Window& window) {
  auto monitor = window.current_monitor();
  if (!monitor) monitor = window.primary_monitor();
  if (!monitor) return;
  const auto minimized = window.is_minimized(), fullscreen = window.is_fullscreen(), maximized = window.is_maximized();
  // A query that gives no answer stops the fitting just as a true one does.
  if (!minimized || !fullscreen || !maximized || *minimized || *fullscreen || *maximized) return;
  const auto outer = window.outer_position();
  if (!outer) return;
  const auto inner = window.inner_size();
  if (!inner) return;
  const auto plan = plan_fit(*monitor, *outer, *inner);
  if (!plan) return;
  // `plan_fit` sets `min_size` in every plan it returns and sets `new_size` and `position`
  // together; the dereferences here rely on that.
  if (!window.set_min_size_logical(plan->min_size->first, plan->min_size->second)) return;
  if (!plan->new_size) return;
  if (!window.set_size_logical(plan->new_size->first, plan->new_size->second)) return;
  window.set_outer_position(*plan->position);
}

bool launched_at_login(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--autostart") != args.end();
}

void set_up_main_window(webshell::App& app, const std::vector<std::string>& args) {
  webshell::Window* window = app.window(kMainWindow);
  if (!window) return;
  window->set_title(product_name(app.config()));
  fit_to_screen(*window);
  if (!launched_at_login(args)) window->show();
  window->place_title_bar_buttons(kButtonsLeft, kButtonsExtraHeight);
}

void reveal(webshell::App& app) {
  ++hide_generation;
  webshell::Window* window = app.window(kMainWindow);
  if (!window) return;
  window->unminimize();
  window->show();
  window->set_focus();
}

void on_window_event(webshell::App& app, webshell::Window& window, webshell::WindowEvent& event) {
  if (window.label() != kMainWindow) return;
  switch (event.kind) {
    case webshell::WindowEventKind::resized:
      window.place_title_bar_buttons(kButtonsLeft, kButtonsExtraHeight);
      return;
    case webshell::WindowEventKind::close_requested: {
      // Without a tray icon a hidden window would have no icon to bring it back, so the close goes
      // ahead.
      if (quitting() || !tray_ready()) return;
      event.prevent_close();
      if (window.is_fullscreen().value_or(false)) {
        window.set_fullscreen(false);
        const std::uint64_t generation = ++hide_generation;
        app.backend().post_delayed(kFullscreenExitDelay, [&app, generation] {
          if (generation != hide_generation) return;
          if (auto* w = app.window(kMainWindow)) w->hide();
        });
      } else {
        window.hide();
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace zuvo::shell
