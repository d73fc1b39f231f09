// One top-level GTK window holding the web view that shows the front end.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webshell/backend.h"
#include "webshell/page_recovery.h"

namespace zuvo::webshell::gtk {

class GtkShellWindow;

// What a window asks of the backend that made it.
class WindowOwner {
 public:
  virtual BackendHost* host() const = 0;
  virtual const AppConfig& app_config() const = 0;
  virtual bool reports_page_ready() const = 0;
  // True where the display's GL driver draws in software (no GPU compositing then).
  virtual bool software_gl() const = 0;
  virtual OpenerService& opener() = 0;
  // The widget is gone; the owner drops `window` without deleting it again.
  virtual void window_destroyed(GtkShellWindow* window) = 0;

 protected:
  ~WindowOwner() = default;
};

// Deletes itself when its widget is destroyed, after telling the owner.
class GtkShellWindow final : public Window {
 public:
  GtkShellWindow(WindowOwner& owner, const WindowConfig& config, WebKitWebContext* context, bool automation);
  ~GtkShellWindow() override;

  const std::string& label() const override { return config_.label; }
  bool set_title(const std::string& title) override;
  bool show() override;
  bool hide() override;
  bool unminimize() override;
  bool set_focus() override;
  bool set_fullscreen(bool on) override;
  std::optional<bool> is_visible() override;
  std::optional<bool> is_minimized() override { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; }
  std::optional<bool> is_maximized() override { return (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0; }
  std::optional<bool> is_fullscreen() override { return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0; }
  std::optional<PhysicalPosition> outer_position() override;
  std::optional<PhysicalSize> inner_size() override;
  bool set_min_size_logical(double width, double height) override;
  bool set_size_logical(double width, double height) override;
  bool set_outer_position(PhysicalPosition p) override;
  std::optional<MonitorInfo> current_monitor() override;
  std::optional<MonitorInfo> primary_monitor() override;
  std::vector<MonitorInfo> available_monitors() override;
  std::optional<bool> is_focused() override;
  std::optional<double> scale_factor() override { return double(scale()); }
  bool set_inner_size(PhysicalSize size) override;
  bool minimize() override;
  bool maximize() override;
  bool unmaximize() override;
  bool request_close() override;
  bool start_dragging() override;
  void place_title_bar_buttons(int, int) override {}  // GTK draws its own title bar

  WindowOwner& owner() const { return owner_; }
  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return window_; }
  GtkBox* box() const { return box_; }
  bool shows_local_content() const;
  void load();

 private:
  void connect_view_signals();
  void connect_window_signals();
  void notify(WindowEvent& event);
  void start_page_ready_probe();
  void open_outside(WebKitNavigationAction* action);
  void on_web_process_terminated(WebKitWebProcessTerminationReason reason);
  void show_page_stopped();
  static void use_app_page_policies(WebKitPolicyDecision* decision);
  int scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

  WindowOwner& owner_;
  WindowConfig config_;
  GtkWindow* window_ = nullptr;
  GtkBox* box_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkWindowState state_ = GdkWindowState(0);
  int last_width_ = 0, last_height_ = 0;
  int last_x_ = 0, last_y_ = 0;
  bool probe_started_ = false;
  PageRecovery recovery_;
  GtkWidget* page_stopped_bar_ = nullptr;  // owned by box_
};

// Hands the page's script messages to the owner's host and returns its reply.
void connect_script_bridge(WebKitUserContentManager* content, GtkShellWindow& window);

}  // namespace zuvo::webshell::gtk
