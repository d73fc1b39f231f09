// One native window as the shell's code sees it. Sizes and positions are
// physical pixels unless a name says logical. Each operation answers whether it
// worked (or nothing when a question could not be answered).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuvo::webshell {

struct MonitorInfo {
  std::uint32_t width = 0, height = 0;  // physical
  std::int32_t x = 0, y = 0;            // physical
  double scale = 1.0;                   // logical to physical
  std::string name{};                   // the model or connector name; may be empty
  // The part not taken by panels and docks; the whole area when none is known.
  std::int32_t work_x = 0, work_y = 0;
  std::uint32_t work_width = 0, work_height = 0;
};

struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual bool set_title(const std::string& title) = 0;
  virtual bool show() = 0;
  virtual bool hide() = 0;
  virtual bool unminimize() = 0;
  virtual bool set_focus() = 0;
  virtual bool set_fullscreen(bool on) = 0;

  virtual std::optional<bool> is_visible() = 0;
  virtual std::optional<bool> is_minimized() = 0;
  virtual std::optional<bool> is_maximized() = 0;
  virtual std::optional<bool> is_fullscreen() = 0;

  virtual std::optional<PhysicalPosition> outer_position() = 0;
  virtual std::optional<PhysicalSize> inner_size() = 0;
  virtual bool set_min_size_logical(double width, double height) = 0;
  virtual bool set_size_logical(double width, double height) = 0;
  virtual bool set_outer_position(PhysicalPosition position) = 0;
  virtual std::optional<MonitorInfo> current_monitor() = 0;
  virtual std::optional<MonitorInfo> primary_monitor() = 0;
  virtual std::vector<MonitorInfo> available_monitors() = 0;

  virtual std::optional<bool> is_focused() = 0;
  virtual std::optional<double> scale_factor() = 0;
  virtual bool set_inner_size(PhysicalSize size) = 0;
  virtual bool minimize() = 0;
  virtual bool maximize() = 0;
  virtual bool unmaximize() = 0;
  // Asks the window to close as the user's close button would: the close
  // handlers decide (the main window hides to the tray).
  virtual bool request_close() = 0;
  // Lets the user move the window with the pointer button that is held now.
  virtual bool start_dragging() = 0;

  // Places the macOS title-bar buttons; a backend without them does nothing.
  virtual void place_title_bar_buttons(int first_left, int extra_height) = 0;
};

enum class WindowEventKind { resized, moved, close_requested, focus_changed, other };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::other;
  bool focused = false;  // focus_changed: whether the window gained focus
  bool close_prevented = false;  // set by a close handler to keep the window
  void prevent_close() { close_prevented = true; }
};

}  // namespace zuvo::webshell
