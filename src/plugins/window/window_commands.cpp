/*
 * Builds the set of commands with which a page reads and controls its own window. Each command is
 * a small handler wrapped by on_window, which finds the calling window by its label at the time of
 * the call and answers with a sentence when there is none. Queries turn an optional reading into
 * JSON or an error; controls turn the window's success flag into an empty value or an error.
 * Numbers from the page pass through pixels before they are converted to integers.
 */
#include "window_commands.h"

#include <cmath>
#include <optional>

namespace zuvo::window {
namespace {

using webshell::ArgKind;
using webshell::CommandCall;
using webshell::CommandReply;
using webshell::Window;
using nlohmann::json;

// Larger than any screen, small enough that no toolkit overflows on it.
constexpr double kLargestExtent = 32768;
// Applies in both directions, since a window on a monitor left of or above the main one has
// negative coordinates.
constexpr double kFarthestPosition = 100000;

const char* const kNotOpen = "This window is not open any more.";

// Each inner list holds pairs that start with a string, which is what makes the JSON library build
// objects here and not arrays.
json rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  return {{"position", {{"x", x}, {"y", y}}}, {"size", {{"width", width}, {"height", height}}}};
}

// Only an absent reading is an error: a present false or 0 is passed on as a value. `what` is put
// into the sentence, so it must read well after "The window's".
template <class T>
CommandReply answer(const std::optional<T>& value, const char* what) {
  if (!value) return CommandReply::error(std::string("The window's ") + what + " could not be read.");
  return CommandReply::value(*value);
}

// `action` must be a past participle that completes the sentence, as "moved" gives "The window
// could not be moved."
CommandReply done(bool ok, const char* action) {
  return ok ? CommandReply::value() : CommandReply::error(std::string("The window could not be ") + action + ".");
}

// Whole pixels within `limit`; the page's numbers come from its own arithmetic.
std::optional<double> pixels(const json& v, double low, double high) {
  // Throws when the value is not a number, so callers declare the argument as ArgKind::number.
  const double d = v.get<double>();
  // The range is tested before rounding: a width of 0.6 is refused although it would round to 1,
  // and 32768.4 is refused too. As the limits are whole numbers, rounding cannot carry an accepted
  // value past them. NaN needs the finite test, because both comparisons are false for it.
  if (!std::isfinite(d) || d < low || d > high) return std::nullopt;
  // Halves go away from zero, so 10.5 becomes 11 and -8.5 becomes -9.
  return std::round(d);
}

// Holds the lookup only while the list of commands is built. Each command takes its own copy, so
// the commands stay usable after this object is gone.
class Commands {
 public:
  explicit Commands(WindowLookup lookup) : lookup_(std::move(lookup)) {}

  // A command on the calling window; `fn` gets the window and the call.
  webshell::Command on_window(std::string name, std::vector<webshell::ArgSpec> args,
                              std::function<CommandReply(Window&, const CommandCall&)> fn) const {
    // Every window command is bound to the main thread here, in one place, so a new command made
    // through on_window gets the same thread.
    return webshell::sync_command(std::move(name), std::move(args), webshell::CommandThread::main,
                                  [lookup = lookup_, fn = std::move(fn)](const CommandCall& call) {
                                    // Looked up afresh on each call and not kept, because the
                                    // window may have closed since the last command and a stored
                                    // pointer would dangle.
                                    Window* w = lookup(call.window);
                                    return w ? fn(*w, call) : CommandReply::error(kNotOpen);
                                  });
  }

  std::vector<webshell::Command> all() const {
    // Shared by two command names below, which therefore behave alike. The state is read first,
    // since it decides both the direction and the word for a failure.
    auto toggle = [](Window& w, const CommandCall&) {
      const auto maximized = w.is_maximized();
      // An unknown state is refused; choosing a direction without it could do the opposite of what
      // the user asked for.
      if (!maximized) return CommandReply::error("The window's state could not be read.");
      return done(*maximized ? w.unmaximize() : w.maximize(), *maximized ? "restored" : "maximised");
    };
    return {
        on_window("inner_size", {}, [](Window& w, const CommandCall&) {
          const auto size = w.inner_size();
          if (!size) return CommandReply::error("The window's size could not be read.");
          return CommandReply::value({{"width", size->width}, {"height", size->height}});
        }),
        on_window("outer_position", {}, [](Window& w, const CommandCall&) {
          const auto p = w.outer_position();
          if (!p) return CommandReply::error("The window's position could not be read.");
          return CommandReply::value({{"x", p->x}, {"y", p->y}});
        }),
        on_window("scale_factor", {}, [](Window& w, const CommandCall&) { return answer(w.scale_factor(), "scale"); }),
        on_window("is_visible", {}, [](Window& w, const CommandCall&) { return answer(w.is_visible(), "visibility"); }),
        on_window("is_minimized", {}, [](Window& w, const CommandCall&) { return answer(w.is_minimized(), "state"); }),
        on_window("is_maximized", {}, [](Window& w, const CommandCall&) { return answer(w.is_maximized(), "state"); }),
        on_window("is_fullscreen", {}, [](Window& w, const CommandCall&) { return answer(w.is_fullscreen(), "state"); }),
        on_window("is_focused", {}, [](Window& w, const CommandCall&) { return answer(w.is_focused(), "focus"); }),
        on_window("current_monitor", {}, [](Window& w, const CommandCall&) {
          const auto m = w.current_monitor();
          // No monitor is a valid answer and reaches the page as null, unlike a failed reading of
          // size or position, which is an error.
          return CommandReply::value(m ? monitor_json(*m) : json(nullptr));
        }),
        on_window("primary_monitor", {}, [](Window& w, const CommandCall&) {
          const auto m = w.primary_monitor();
          return CommandReply::value(m ? monitor_json(*m) : json(nullptr));
        }),
        on_window("available_monitors", {}, [](Window& w, const CommandCall&) {
          // Made an array explicitly so that a window with no monitors answers [] and not null,
          // which a default JSON value would give.
          json list = json::array();
          for (const auto& m : w.available_monitors()) list.push_back(monitor_json(m));
          return CommandReply::value(list);
        }),
        on_window("set_size", {{"width", ArgKind::number}, {"height", ArgKind::number}},
                  [](Window& w, const CommandCall& c) {
                    const auto width = pixels(c.args["width"], 1, kLargestExtent);
                    const auto height = pixels(c.args["height"], 1, kLargestExtent);
                    // Both sides are converted before either is judged, and the window is touched
                    // only when both are good, so a bad height cannot leave a half-applied size.
                    if (!width || !height)
                      return CommandReply::error("The window size must be between 1 and 32768 pixels each way.");
                    // The casts are exact: both values are whole and between 1 and 32768 by now.
                    return done(w.set_inner_size({std::uint32_t(*width), std::uint32_t(*height)}), "resized");
                  }),
        on_window("set_position", {{"x", ArgKind::number}, {"y", ArgKind::number}},
                  [](Window& w, const CommandCall& c) {
                    const auto x = pixels(c.args["x"], -kFarthestPosition, kFarthestPosition);
                    const auto y = pixels(c.args["y"], -kFarthestPosition, kFarthestPosition);
                    if (!x || !y)
                      return CommandReply::error("The window position must be within 100000 pixels of the screen's corner.");
                    // Signed on purpose: -8 is a valid coordinate, and the limit of 100000 fits
                    // easily in 32 bits.
                    return done(w.set_outer_position({std::int32_t(*x), std::int32_t(*y)}), "moved");
                  }),
        on_window("set_fullscreen", {{"fullscreen", ArgKind::boolean}},
                  [](Window& w, const CommandCall& c) {
                    return done(w.set_fullscreen(c.args["fullscreen"].get<bool>()), "switched to or from full screen");
                  }),
        on_window("minimize", {}, [](Window& w, const CommandCall&) { return done(w.minimize(), "minimised"); }),
        on_window("maximize", {}, [](Window& w, const CommandCall&) { return done(w.maximize(), "maximised"); }),
        on_window("unminimize", {}, [](Window& w, const CommandCall&) { return done(w.unminimize(), "restored"); }),
        on_window("toggle_maximize", {}, toggle),
        on_window("internal_toggle_maximize", {}, toggle),
        on_window("show", {}, [](Window& w, const CommandCall&) { return done(w.show(), "shown"); }),
        on_window("hide", {}, [](Window& w, const CommandCall&) { return done(w.hide(), "hidden"); }),
        on_window("set_focus", {}, [](Window& w, const CommandCall&) { return done(w.set_focus(), "brought forward"); }),
        on_window("close", {}, [](Window& w, const CommandCall&) { return done(w.request_close(), "closed"); }),
        on_window("start_dragging", {}, [](Window& w, const CommandCall&) { return done(w.start_dragging(), "dragged"); }),
    };
  }

 private:
  // Copied into each command by on_window, so whatever the function refers to must live as long as
  // the command set.
  WindowLookup lookup_;
};

}  // namespace

// The monitor's own rectangle forms the base object, and the name, scale and work area are added
// to it. An empty name becomes null, so the page can tell an unnamed monitor from a named one.
json monitor_json(const webshell::MonitorInfo& m) {
  // Both extents must be positive; a work area with one zero side counts as unknown, and the whole
  // monitor is reported instead. A 1920 by 1080 monitor at x 3840 with a work area of zeros
  // answers position 3840, 0 and size 1920 by 1080.
  const bool has_work_area = m.work_width > 0 && m.work_height > 0;
  json out = rect(m.x, m.y, m.width, m.height);
  out["name"] = m.name.empty() ? json(nullptr) : json(m.name);
  out["scaleFactor"] = m.scale;
  out["workArea"] = has_work_area ? rect(m.work_x, m.work_y, m.work_width, m.work_height) : rect(m.x, m.y, m.width, m.height);
  return out;
}

// The builder is a temporary, which is fine because the commands own copies of the lookup.
webshell::CommandSet make_window_commands(WindowLookup lookup) {
  return webshell::CommandSet{"window", Commands(std::move(lookup)).all(), {}};
}

}  // namespace zuvo::window
