/*
 * Puts one web view in a GTK window and links both to the owner's host: widget signals become
 * window events for the host, and calls on the window become GTK requests. Construction connects
 * the handlers but neither shows the window nor loads the page; show() and load() do that. Sizes
 * and positions cross between GTK's logical pixels and the interface's physical ones through the
 * scale factor. Navigation is held to app addresses, and the end of the web process leads to a
 * reload or to a bar offering one. Teardown starts from the destructor or from the widget, with
 * window_ set to null so it runs once.
 */
#include "gtk_window.h"

#include <algorithm>

#include "first_paint_probe.h"
#include "gtk_app_scheme.h"
#include "webshell/log.h"
#include "webshell/url_rules.h"

namespace zuvo::webshell::gtk {
namespace {

// GDK gives geometry and work area in logical pixels, so each value is multiplied by the monitor's
// own scale: 1920 x 1080 at scale 2 becomes 3840 x 2160. A null monitor gives no value, which lets
// callers pass on a failed lookup unchecked, and a monitor without a model name gets an empty one.
std::optional<MonitorInfo> monitor_info(GdkMonitor* m) {
  if (!m) return std::nullopt;
  GdkRectangle r;
  gdk_monitor_get_geometry(m, &r);
  GdkRectangle work;
  gdk_monitor_get_workarea(m, &work);
  const int s = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  return MonitorInfo{std::uint32_t(r.width * s), std::uint32_t(r.height * s), r.x * s, r.y * s, double(s),
                     model ? model : "", work.x * s, work.y * s, std::uint32_t(work.width * s),
                     std::uint32_t(work.height * s)};
}

}  // namespace

GtkShellWindow::GtkShellWindow(WindowOwner& owner, const WindowConfig& config, WebKitWebContext* context, bool automation)
    : owner_(owner), config_(config) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_decorated(window_, config.decorations);
  if (config.min_width > 0 || config.min_height > 0) set_min_size_logical(config.min_width, config.min_height);

  // Scripts and bridge go on the content manager before the view is made from it, so they are in
  // place for the first page. The view keeps its own reference; this one is dropped at the end of
  // the constructor.
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  for (const auto& script : owner.app_config().init_scripts) {
    // Runs in the top frame only, before the page's own scripts; the two null lists leave it
    // unrestricted by address.
    g_autoptr(WebKitUserScript) s = webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, s);
  }
  // view_ is still null during this call, so the bridge may keep the window but can't use its view
  // yet.
  connect_script_bridge(content, *this);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  // Colour channels from 0 to 255 become GDK's 0 to 1, so 51 gives 0.2; alpha stays at 1 to keep
  // the view opaque.
  const GdkRGBA background{config.background.r / 255.0, config.background.g / 255.0, config.background.b / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &background);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // Only the variable's presence counts: even an empty value or "0" turns on the developer tools
  // and console output.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("ZUVO_SHELL_DEBUG") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("ZUVO_SHELL_DEBUG") != nullptr);
  // Compositing through a software GL driver burns several cores redrawing the whole window
  // for any animation, and its painting threads are where the web process was seen to crash.
  if (owner.software_gl()) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  connect_view_signals();

  box_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // Packed at the end and expanding, so the view takes the space left over and a bar packed at the
  // start later sits above it.
  gtk_box_pack_end(box_, GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(box_));
  // Shows the box and its contents but not the window, which stays hidden until show().
  gtk_widget_show_all(GTK_WIDGET(box_));
  connect_window_signals();
}

// The handlers come off before the widget is destroyed; otherwise its "destroy" handler would
// delete this object a second time. When that handler is what started the deletion, window_ is
// already null and nothing is left to do here.
GtkShellWindow::~GtkShellWindow() {
  if (window_) {
    GtkWidget* w = GTK_WIDGET(window_);
    g_signal_handlers_disconnect_by_data(w, this);
    window_ = nullptr;
    gtk_widget_destroy(w);
  }
}

// The page never navigates the window away from the embedded front end, and
// never opens a second web view: a new-window request for an https address
// goes to the system browser, any other is dropped.
void GtkShellWindow::connect_view_signals() {
  // Returning TRUE tells WebKit the decision has been made here, FALSE leaves it to WebKit's
  // default. Responses and about:blank take the default, app addresses are accepted with the
  // autoplay policy, and other navigations are ignored and logged.
  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                       static_cast<GtkShellWindow*>(self)->open_outside(action);
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                     auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     if (is_app_address(uri)) {
                       use_app_page_policies(decision);
                       return TRUE;
                     }
                     if (uri == "about:blank") return FALSE;
                     log_debug("navigation refused: " + uri);
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   this);
  // Returning null gives WebKit no view to open the page in, so the request ends with the
  // hand-over to open_outside().
  g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
                     static_cast<GtkShellWindow*>(self)->open_outside(action);
                     return nullptr;
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                     static_cast<GtkShellWindow*>(self)->on_web_process_terminated(reason);
                   }),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkShellWindow*>(self)->start_page_ready_probe();
                   }),
                   this);
}

// The app's own page may start sound without a click, so the alert chime at night is heard on a
// floor where nobody has touched the window since it opened.
void GtkShellWindow::use_app_page_policies(WebKitPolicyDecision* decision) {
  g_autoptr(WebKitWebsitePolicies) policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  webkit_policy_decision_use_with_policies(decision, policies);
}

void GtkShellWindow::connect_window_signals() {
  // The host can set close_prevented during notify(). TRUE then stops GTK and keeps the window;
  // FALSE lets GTK destroy the widget, which leads to the "destroy" handler below.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     WindowEvent event{WindowEventKind::close_requested};
                     static_cast<GtkShellWindow*>(self)->notify(event);
                     return event.close_prevented ? TRUE : FALSE;
                   }),
                   this);
  // is_minimized(), is_maximized() and is_fullscreen() answer from this stored state, so they
  // change when the event arrives, not when the request is made.
  g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) -> gboolean {
                     static_cast<GtkShellWindow*>(self)->state_ = e->new_window_state;
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, gpointer self) -> gboolean {
                     auto* w = static_cast<GtkShellWindow*>(self);
                     // One configure event can carry a resize, a move, both or neither, so each is
                     // compared with the last values seen. Those are updated before notify(), so a
                     // nested configure event with the same values isn't reported again.
                     if (e->width != w->last_width_ || e->height != w->last_height_) {
                       w->last_width_ = e->width;
                       w->last_height_ = e->height;
                       WindowEvent event{WindowEventKind::resized};
                       w->notify(event);
                     }
                     gint x = 0;
                     gint y = 0;
                     // Asks GTK instead of using the event's coordinates, so moves are judged by
                     // the same position that outer_position() reports.
                     gtk_window_get_position(w->window_, &x, &y);
                     if (x != w->last_x_ || y != w->last_y_) {
                       w->last_x_ = x;
                       w->last_y_ = y;
                       WindowEvent event{WindowEventKind::moved};
                       w->notify(event);
                     }
                     return FALSE;
                   }),
                   this);
  for (const char* signal : {"focus-in-event", "focus-out-event"}) {
    g_signal_connect(window_, signal, G_CALLBACK(+[](GtkWidget*, GdkEventFocus* e, gpointer self) -> gboolean {
                       WindowEvent event{WindowEventKind::focus_changed};
                       event.focused = e->in != 0;
                       static_cast<GtkShellWindow*>(self)->notify(event);
                       return FALSE;
                     }),
                     this);
  }
  // The order matters: window_ is cleared so the destructor leaves the dying widget alone, the
  // owner drops its pointer while the object still exists, and only then is it deleted. Nothing
  // may touch w afterwards.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* w = static_cast<GtkShellWindow*>(self);
                     w->window_ = nullptr;
                     w->owner_.window_destroyed(w);
                     delete w;
                   }),
                   this);
}

// The event is passed by reference so the host's answer gets back to the caller; without a host it
// stays as the caller built it.
void GtkShellWindow::notify(WindowEvent& event) {
  if (owner_.host()) owner_.host()->on_window_event(*this, event);
}

bool GtkShellWindow::set_title(const std::string& title) {
  gtk_window_set_title(window_, title.c_str());
  return true;
}

bool GtkShellWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  return true;
}

bool GtkShellWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return true;
}

bool GtkShellWindow::unminimize() {
  gtk_window_deiconify(window_);
  return true;
}

bool GtkShellWindow::set_focus() {
  gtk_window_present(window_);
  return true;
}

// True means the request was sent. The window manager carries it out later and may decline, so
// is_fullscreen() can still give the old answer right after this call.
bool GtkShellWindow::set_fullscreen(bool on) {
  on ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_);
  return true;
}

std::optional<bool> GtkShellWindow::is_visible() { return gtk_widget_get_visible(GTK_WIDGET(window_)); }

std::optional<PhysicalPosition> GtkShellWindow::outer_position() {
  gint x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  const int s = scale();
  return PhysicalPosition{x * s, y * s};
}

std::optional<PhysicalSize> GtkShellWindow::inner_size() {
  gint w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  const int s = scale();
  return PhysicalSize{std::uint32_t(w * s), std::uint32_t(h * s)};
}

bool GtkShellWindow::set_min_size_logical(double width, double height) {
  GdkGeometry hints{};
  hints.min_width = int(width);
  hints.min_height = int(height);
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  return true;
}

bool GtkShellWindow::set_size_logical(double width, double height) {
  gtk_window_resize(window_, int(width), int(height));
  return true;
}

// Integer division drops what the scale can't express: x = 301 at scale 2 moves to 150, which
// outer_position() reads back as 300.
bool GtkShellWindow::set_outer_position(PhysicalPosition p) {
  const int s = scale();
  gtk_window_move(window_, p.x / s, p.y / s);
  return true;
}

// A window that has not been realized has no GdkWindow yet, and so no monitor to report.
std::optional<MonitorInfo> GtkShellWindow::current_monitor() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return std::nullopt;
  return monitor_info(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk));
}

std::optional<MonitorInfo> GtkShellWindow::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  // Some displays, Wayland ones among them, name no primary monitor; the first one stands in. With
  // no monitors at all, m stays null and the result is empty.
  if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  return monitor_info(m);
}

std::vector<MonitorInfo> GtkShellWindow::available_monitors() {
  std::vector<MonitorInfo> out;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    if (auto m = monitor_info(gdk_display_get_monitor(display, i))) out.push_back(*m);
  return out;
}

std::optional<bool> GtkShellWindow::is_focused() { return gtk_window_is_active(window_) != FALSE; }

bool GtkShellWindow::set_inner_size(PhysicalSize size) {
  const int s = scale();
  // GTK needs sizes above zero, and the division can reach zero: a width of 1 at scale 2 gives 0,
  // raised to 1.
  gtk_window_resize(window_, std::max(1, int(size.width) / s), std::max(1, int(size.height) / s));
  return true;
}

bool GtkShellWindow::minimize() {
  gtk_window_iconify(window_);
  return true;
}

bool GtkShellWindow::maximize() {
  gtk_window_maximize(window_);
  return true;
}

bool GtkShellWindow::unmaximize() {
  gtk_window_unmaximize(window_);
  return true;
}

// Goes through "delete-event" like a click on the close button, so the host can still refuse. True
// doesn't mean the window has closed.
bool GtkShellWindow::request_close() {
  gtk_window_close(window_);
  return true;
}

// The window manager moves the window from where the pointer is now; the page
// calls this on a press inside a drag region, so the button is still down.
bool GtkShellWindow::start_dragging() {
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return false;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  // The drag needs root-window coordinates, which the pointer device gives directly; the page's
  // call brings no GDK event to take them from.
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  return true;
}

// Before the first load the view has no address, which counts as not local.
bool GtkShellWindow::shows_local_content() const {
  const gchar* uri = webkit_web_view_get_uri(view_);
  return uri && is_app_address(uri);
}

void GtkShellWindow::load() { webkit_web_view_load_uri(view_, app_address(config_.url).c_str()); }

void GtkShellWindow::open_outside(WebKitNavigationAction* action) {
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || !is_https_address(uri)) {
    log_debug(std::string("new window refused: ") + (uri ? uri : ""));
    return;
  }
  const Outcome opened = owner_.opener().open_url(uri);
  if (!opened.ok) log_error(std::string("the address could not be opened in the browser: ") + opened.error);
}

// Without an answer the window would keep its last frame for good, taking no input.
void GtkShellWindow::on_web_process_terminated(WebKitWebProcessTerminationReason reason) {
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit"
                                                                         : "was ended on request";
  // Cleared ahead of both outcomes, because the bar's button also reloads the page, only later.
  probe_started_ = false;  // the reloaded page reports its own first frame
  if (recovery_.on_terminated(PageRecovery::Clock::now()) == PageRecoveryStep::ask) {
    log_error(std::string("the page's web process ") + why + " again within a minute; waiting for the user to reload");
    show_page_stopped();
    return;
  }
  log_error(std::string("the page's web process ") + why + "; reloading the page");
  webkit_web_view_reload(view_);
}

// The bar is built on first use and then hidden and shown again, so its handler is connected once
// and the box never holds two.
void GtkShellWindow::show_page_stopped() {
  if (!page_stopped_bar_) {
    // The texts are string views, so they are copied into strings to give GTK the terminated text
    // it expects; the null ends the button list.
    page_stopped_bar_ = gtk_info_bar_new_with_buttons(std::string(kPageReloadButton).c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_info_bar_set_message_type(GTK_INFO_BAR(page_stopped_bar_), GTK_MESSAGE_ERROR);
    GtkWidget* sentence = gtk_label_new(std::string(kPageStoppedSentence).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(sentence), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(page_stopped_bar_))), sentence);
    g_signal_connect(page_stopped_bar_, "response", G_CALLBACK(+[](GtkInfoBar* bar, gint, gpointer self) {
                       gtk_widget_hide(GTK_WIDGET(bar));
                       webkit_web_view_reload(static_cast<GtkShellWindow*>(self)->view_);
                     }),
                     this);
    gtk_box_pack_start(box_, page_stopped_bar_, FALSE, FALSE, 0);
  }
  gtk_widget_show_all(page_stopped_bar_);
}

// A load can finish more than once for the same web process; the flag keeps the probe to one run
// until that process ends.
void GtkShellWindow::start_page_ready_probe() {
  if (!owner_.reports_page_ready() || probe_started_) return;
  probe_started_ = true;
  report_first_paint(view_);
}

}  // namespace zuvo::webshell::gtk
