#include "gtk_backend.h"

#include <gdk/gdkkeysyms.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libsoup/soup.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "gtk_internal.h"
#include "webshell/answered_dialogs.h"
#include "webshell/app_protocol.h"
#include "webshell/log.h"
#include "webshell/url_rules.h"

namespace zuvo::webshell::gtk {
namespace {

constexpr const char* kScheme = "zuvo";
constexpr const char* kOrigin = "zuvo://localhost";
constexpr const char* kHandler = "zuvo";

std::string data_dir(const std::string& package, const char* kind) {
  const char* base = std::string_view(kind) == "cache" ? g_get_user_cache_dir() : g_get_user_data_dir();
  return (std::filesystem::path(base) / package).string();
}

class GtkBackend;

class GtkShellWindow final : public Window {
 public:
  GtkShellWindow(GtkBackend& backend, const WindowConfig& config, WebKitWebContext* context, bool automation);
  ~GtkShellWindow() override;

  const std::string& label() const override { return config_.label; }
  bool set_title(const std::string& title) override {
    gtk_window_set_title(window_, title.c_str());
    return true;
  }
  bool show() override {
    gtk_widget_show(GTK_WIDGET(window_));
    return true;
  }
  bool hide() override {
    gtk_widget_hide(GTK_WIDGET(window_));
    return true;
  }
  bool unminimize() override {
    gtk_window_deiconify(window_);
    return true;
  }
  bool set_focus() override {
    gtk_window_present(window_);
    return true;
  }
  bool set_fullscreen(bool on) override {
    on ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_);
    return true;
  }
  std::optional<bool> is_visible() override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
  std::optional<bool> is_minimized() override { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; }
  std::optional<bool> is_maximized() override { return (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0; }
  std::optional<bool> is_fullscreen() override { return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0; }

  std::optional<PhysicalPosition> outer_position() override {
    gint x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    const int s = scale();
    return PhysicalPosition{x * s, y * s};
  }
  std::optional<PhysicalSize> inner_size() override {
    gint w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    const int s = scale();
    return PhysicalSize{std::uint32_t(w * s), std::uint32_t(h * s)};
  }
  bool set_min_size_logical(double width, double height) override {
    GdkGeometry hints{};
    hints.min_width = int(width);
    hints.min_height = int(height);
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    return true;
  }
  bool set_size_logical(double width, double height) override {
    gtk_window_resize(window_, int(width), int(height));
    return true;
  }
  bool set_outer_position(PhysicalPosition p) override {
    const int s = scale();
    gtk_window_move(window_, p.x / s, p.y / s);
    return true;
  }
  std::optional<MonitorInfo> current_monitor() override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return std::nullopt;
    return monitor_info(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk));
  }
  std::optional<MonitorInfo> primary_monitor() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    return monitor_info(m);
  }
  std::vector<MonitorInfo> available_monitors() override {
    std::vector<MonitorInfo> out;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
      if (auto m = monitor_info(gdk_display_get_monitor(display, i))) out.push_back(*m);
    return out;
  }
  std::optional<bool> is_focused() override { return gtk_window_is_active(window_) != FALSE; }
  std::optional<double> scale_factor() override { return double(scale()); }
  bool set_inner_size(PhysicalSize size) override {
    const int s = scale();
    gtk_window_resize(window_, std::max(1, int(size.width) / s), std::max(1, int(size.height) / s));
    return true;
  }
  bool minimize() override {
    gtk_window_iconify(window_);
    return true;
  }
  bool maximize() override {
    gtk_window_maximize(window_);
    return true;
  }
  bool unmaximize() override {
    gtk_window_unmaximize(window_);
    return true;
  }
  bool request_close() override {
    gtk_window_close(window_);
    return true;
  }
  // The window manager moves the window from where the pointer is now; the page
  // calls this on a press inside a drag region, so the button is still down.
  bool start_dragging() override {
    if (!gtk_widget_get_visible(GTK_WIDGET(window_))) return false;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return false;
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    return true;
  }
  void place_title_bar_buttons(int, int) override {}  // GTK draws its own title bar

  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return window_; }
  GtkBox* box() const { return box_; }
  bool shows_local_content() const {
    const gchar* uri = webkit_web_view_get_uri(view_);
    return uri && std::string_view(uri).starts_with(std::string(kScheme) + "://");
  }
  void load() {
    const std::string url = config_.url.find("://") != std::string::npos ? config_.url : std::string(kOrigin) + "/" + config_.url;
    webkit_web_view_load_uri(view_, url.c_str());
  }
  void start_page_ready_probe();
  OpenerService& backend_opener();
  void open_outside(WebKitNavigationAction* action) {
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !is_https_address(uri)) {
      log_debug(std::string("new window refused: ") + (uri ? uri : ""));
      return;
    }
    const Outcome opened = backend_opener().open_url(uri);
    if (!opened.ok) log_error(std::string("the address could not be opened in the browser: ") + opened.error);
  }

 private:
  static std::optional<MonitorInfo> monitor_info(GdkMonitor* m) {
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
  int scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

  GtkBackend& backend_;
  WindowConfig config_;
 public:
  GtkBackend& backend() { return backend_; }

 private:
  GtkWindow* window_ = nullptr;
  GtkBox* box_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkWindowState state_ = GdkWindowState(0);
  int last_width_ = 0, last_height_ = 0;
  int last_x_ = 0, last_y_ = 0;
  bool probe_started_ = false;

  friend class GtkBackend;
};

class GtkTray final : public TrayIcon {
 public:
  GtkTray(AppIndicator* indicator, std::unique_ptr<NativeMenu> menu)
      : indicator_(GPtr<AppIndicator>::adopt(indicator)), menu_(std::move(menu)) {}
  bool set_menu(std::unique_ptr<NativeMenu> menu) override {
    auto* gtk_menu = dynamic_cast<GtkMenuModel*>(menu.get());
    if (!gtk_menu) return false;
    app_indicator_set_menu(indicator_.get(), gtk_menu->widget());
    menu_ = std::move(menu);  // the previous menu is released
    return true;
  }
  // AppIndicator has no tooltip; its title is what hosts show on hover.
  bool set_tooltip(const std::string& tooltip) override {
    app_indicator_set_title(indicator_.get(), tooltip.c_str());
    return true;
  }
  bool set_title(const std::optional<std::string>& title) override {
    app_indicator_set_label(indicator_.get(), title ? title->c_str() : "", "●");
    return true;
  }

 private:
  GPtr<AppIndicator> indicator_;
  std::unique_ptr<NativeMenu> menu_;
};

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(GtkBackendOptions options) : options_(options) {
    dialogs_ = make_dialog_service([this]() -> GtkWindow* {
      auto it = windows_.find("main");
      return it == windows_.end() ? nullptr : it->second->gtk_window();
    });
    if (const char* answer = std::getenv(kTestDialogAnswerVariable); answer && options_.automation) {
      dialogs_ = std::make_unique<AnsweredDialogs>(*this, answer);
    }
    opener_ = make_opener_service();
    print_ = make_print_service(*this);
  }

  ~GtkBackend() override {
    windows_.clear();
    if (tray_dir_) std::filesystem::remove_all(*tray_dir_);
  }

  void post(std::function<void()> work) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void post_delayed(std::chrono::milliseconds delay, std::function<void()> work) override {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(delay.count()),
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void create_windows(const BackendSetup& setup) override {
    host_ = &setup.host;
    config_ = &setup.config;
    protocol_ = std::make_unique<AppProtocol>(setup.assets, setup.config.policy);
    default_icon_ = setup.default_icon_rgba;

    auto* manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir(setup.config.identity.package_name, "data").c_str(), "base-cache-directory",
        data_dir(setup.config.identity.package_name, "cache").c_str(), nullptr);
    context_ = GPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager));
    g_object_unref(manager);
    webkit_web_context_register_uri_scheme(
        context_.get(), kScheme,
        +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkBackend*>(self)->serve(request); }, this,
        nullptr);
    auto* security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context_.get(), TRUE);
      g_signal_connect(context_.get(), "automation-started",
                       G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                         static_cast<GtkBackend*>(self)->on_automation(session);
                       }),
                       this);
    }

    for (const auto& w : setup.config.windows) {
      auto window = std::make_unique<GtkShellWindow>(*this, w, context_.get(), options_.automation);
      if (!default_icon_.empty() && default_icon_.size() == 128 * 128 * 4) {
        GdkPixbuf* icon = gdk_pixbuf_new_from_data(default_icon_.data(), GDK_COLORSPACE_RGB, TRUE, 8, 128, 128, 128 * 4,
                                                   nullptr, nullptr);
        gtk_window_set_icon(window->gtk_window(), icon);
        g_object_unref(icon);
      }
      window->load();
      if (w.visible) window->show();
      windows_.emplace(w.label, std::move(window));
    }
  }

  Window* window(std::string_view label) override {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  int run() override {
    if (!windows_.empty()) gtk_main();
    return exit_code_;
  }

  void exit(int code) override {
    exit_code_ = code;
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  void evaluate_script(std::string_view label, const std::string& script) override {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    webkit_web_view_evaluate_javascript(it->second->view(), script.c_str(), gssize(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  std::unique_ptr<NativeMenu> build_menu(const std::vector<MenuItemSpec>& items) override {
    return std::make_unique<GtkMenuModel>(items, [this](const std::string& id) {
      if (host_) host_->on_menu(id);
    });
  }

  std::shared_ptr<TrayIcon> create_tray(const TrayIconSpec& spec, std::unique_ptr<NativeMenu> menu) override {
    require_tray_host();
    auto* gtk_menu = dynamic_cast<GtkMenuModel*>(menu.get());
    if (!gtk_menu) throw std::runtime_error("the tray menu was not built by this backend");
    const std::string icon_dir = write_tray_icon(spec);
    AppIndicator* indicator = app_indicator_new_with_path(spec.id.c_str(), "zuvo-tray",
                                                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir.c_str());
    if (!indicator) throw std::runtime_error("the status-bar icon could not be created");
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    app_indicator_set_menu(indicator, gtk_menu->widget());
    app_indicator_set_title(indicator, spec.tooltip.c_str());
    auto tray = std::make_shared<GtkTray>(indicator, std::move(menu));
    trays_[spec.id] = tray;
    return tray;
  }

  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override {
    auto it = trays_.find(std::string(id));
    return it == trays_.end() ? nullptr : it->second;
  }

  void build_menu_bar(const std::vector<SubmenuSpec>& submenus, const AboutInfo& about) override;
  void install_menu_bar() override;

  DialogService& dialogs() override { return *dialogs_; }
  OpenerService& opener() override { return *opener_; }
  PrintService& print() override { return *print_; }
  NotificationService& notifications() override {
    std::call_once(notifications_made_, [this] {
      notifications_ = make_notification_service([this] { return product_name_or_default(config_ ? config_->identity : Identity{}); });
    });
    return *notifications_;
  }

  BackendHost* host() const { return host_; }
  const AppConfig* config() const { return config_; }
  bool reports_page_ready() const { return options_.report_page_ready; }
  GtkShellWindow* find_window(GtkWidget* w) {
    for (auto& [label, win] : windows_)
      if (GTK_WIDGET(win->gtk_window()) == w) return win.get();
    return nullptr;
  }
  void window_destroyed(GtkShellWindow* w) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if (it->second.get() != w) continue;
      it->second.release();  // the widget is already gone
      windows_.erase(it);
      break;
    }
    if (windows_.empty()) {
      if (host_) host_->on_run_event(RunEvent::exit_requested);
      exit(exit_code_);
    }
  }

 private:
  void serve(WebKitURISchemeRequest* request) {
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    // zuvo://localhost/<path>?query#fragment: the raw, still percent-encoded path.
    std::string path = uri.substr(std::min(uri.size(), uri.find('/', std::string(kScheme).size() + 3)));
    path = path.substr(0, path.find_first_of("?#"));
    AssetResponse r = protocol_->serve(path);
    if (!r.found) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s was not found", path.c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(r.body.size()));
    webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    soup_message_headers_append(headers, "Content-Type", r.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  void on_automation(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, config_->identity.package_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                       auto* backend = static_cast<GtkBackend*>(self);
                       auto it = backend->windows_.find("main");
                       return it == backend->windows_.end() ? nullptr : it->second->view();
                     }),
                     this);
  }

  // A tray shows only where a status-notifier host listens on the session bus.
  static void require_tray_host() {
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) throw std::runtime_error("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) throw std::runtime_error("no session bus: " + error_text(error));
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) throw std::runtime_error("the session bus did not answer: " + error_text(error));
    gboolean has_owner = FALSE;
    g_variant_get(reply, "(b)", &has_owner);
    g_variant_unref(reply);
    if (!has_owner) throw std::runtime_error("no status-notifier host is running on the session bus");
  }

  // The template image where it decodes, else the application icon in colour.
  std::string write_tray_icon(const TrayIconSpec& spec) {
    if (!tray_dir_) {
      gchar* dir = g_dir_make_tmp("zuvo-tray-XXXXXX", nullptr);
      if (!dir) throw std::runtime_error("no folder for the tray image could be created");
      tray_dir_ = dir;
      g_free(dir);
    }
    const auto file = std::filesystem::path(*tray_dir_) / "zuvo-tray.png";
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    const bool decodes = loader && gdk_pixbuf_loader_write(loader, spec.template_png.data(), spec.template_png.size(), nullptr) &&
                         gdk_pixbuf_loader_close(loader, nullptr) && gdk_pixbuf_loader_get_pixbuf(loader);
    if (loader) g_object_unref(loader);
    if (decodes) {
      std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(spec.template_png.data()),
                                                   std::streamsize(spec.template_png.size()));
    } else if (default_icon_.size() == 128 * 128 * 4) {
      GdkPixbuf* icon = gdk_pixbuf_new_from_data(default_icon_.data(), GDK_COLORSPACE_RGB, TRUE, 8, 128, 128, 128 * 4,
                                                 nullptr, nullptr);
      gdk_pixbuf_save(icon, file.c_str(), "png", nullptr, nullptr);
      g_object_unref(icon);
    }
    return *tray_dir_;
  }

  GtkBackendOptions options_;
  BackendHost* host_ = nullptr;
  const AppConfig* config_ = nullptr;
  std::unique_ptr<AppProtocol> protocol_;
  std::vector<std::uint8_t> default_icon_;
  GPtr<WebKitWebContext> context_;
  std::map<std::string, std::unique_ptr<GtkShellWindow>, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<GtkTray>> trays_;
  std::optional<std::string> tray_dir_;
  std::unique_ptr<DialogService> dialogs_;
  std::unique_ptr<OpenerService> opener_;
  std::unique_ptr<PrintService> print_;
  std::once_flag notifications_made_;
  std::unique_ptr<NotificationService> notifications_;
  std::vector<SubmenuSpec> menu_bar_;
  AboutInfo about_;
  bool menu_bar_built_ = false;
  int exit_code_ = 0;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<GtkShellWindow*>(data);
  auto* backend = &window->backend();
  IpcRequest request;
  request.window = window->label();
  request.local = window->shows_local_content();
  auto text_property = [message](const char* name) {
    std::string out;
    JSCValue* v = jsc_value_object_get_property(message, name);
    if (v && jsc_value_is_string(v)) {
      gchar* s = jsc_value_to_string(v);
      out = s;
      g_free(s);
    }
    if (v) g_object_unref(v);
    return out;
  };
  if (jsc_value_is_object(message)) {
    request.command = text_property("command");
    request.args_json = text_property("args");
    JSCValue* bytes = jsc_value_object_get_property(message, "bytes");
    if (bytes && jsc_value_is_string(bytes)) {
      gchar* text = jsc_value_to_string(bytes);
      gsize length = 0;
      guchar* data = g_base64_decode(text, &length);
      request.bytes = std::make_shared<const Bytes>(data, data + length);
      g_free(data);
      g_free(text);
    }
    if (bytes) g_object_unref(bytes);
  }
  webkit_script_message_reply_ref(reply);
  JSCContext* context = jsc_value_get_context(message);
  g_object_ref(context);
  auto answer = [reply, context](CommandReply r) {
    nlohmann::json envelope = r.ok() ? nlohmann::json{{"ok", true}, {"value", r.json()}}
                                     : nlohmann::json{{"ok", false}, {"error", r.sentence()}};
    JSCValue* value = jsc_value_new_string(context, envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
  if (!backend->host()) {
    answer(CommandReply::error("The shell is not ready yet."));
    return TRUE;
  }
  backend->host()->on_ipc(std::move(request), std::move(answer));
  return TRUE;
}

OpenerService& GtkShellWindow::backend_opener() { return backend_.opener(); }

GtkShellWindow::GtkShellWindow(GtkBackend& backend, const WindowConfig& config, WebKitWebContext* context, bool automation)
    : backend_(backend), config_(config) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_decorated(window_, config.decorations);
  if (config.min_width > 0 || config.min_height > 0) set_min_size_logical(config.min_width, config.min_height);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const auto& script : backend.config()->init_scripts) {
    WebKitUserScript* s = webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, s);
    webkit_user_script_unref(s);
  }
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kHandler).c_str(),
                   G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  const GdkRGBA background{config.background.r / 255.0, config.background.g / 255.0, config.background.b / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &background);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("ZUVO_SHELL_DEBUG") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("ZUVO_SHELL_DEBUG") != nullptr);

  // The page never navigates the window away from the embedded front end, and
  // never opens a second web view: a new-window request for an https address
  // goes to the system browser, any other is dropped.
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
                     if (uri.starts_with(std::string(kScheme) + "://") || uri == "about:blank") return FALSE;
                     log_debug("navigation refused: " + uri);
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
                     static_cast<GtkShellWindow*>(self)->open_outside(action);
                     return nullptr;
                   }),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkShellWindow*>(self)->start_page_ready_probe();
                   }),
                   this);

  box_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_end(box_, GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(box_));
  gtk_widget_show_all(GTK_WIDGET(box_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* w = static_cast<GtkShellWindow*>(self);
                     WindowEvent event{WindowEventKind::close_requested};
                     if (w->backend_.host()) w->backend_.host()->on_window_event(*w, event);
                     return event.close_prevented ? TRUE : FALSE;
                   }),
                   this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) -> gboolean {
                     static_cast<GtkShellWindow*>(self)->state_ = e->new_window_state;
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, gpointer self) -> gboolean {
                     auto* w = static_cast<GtkShellWindow*>(self);
                     if (e->width != w->last_width_ || e->height != w->last_height_) {
                       w->last_width_ = e->width;
                       w->last_height_ = e->height;
                       WindowEvent event{WindowEventKind::resized};
                       if (w->backend_.host()) w->backend_.host()->on_window_event(*w, event);
                     }
                     gint x = 0;
                     gint y = 0;
                     gtk_window_get_position(w->window_, &x, &y);
                     if (x != w->last_x_ || y != w->last_y_) {
                       w->last_x_ = x;
                       w->last_y_ = y;
                       WindowEvent event{WindowEventKind::moved};
                       if (w->backend_.host()) w->backend_.host()->on_window_event(*w, event);
                     }
                     return FALSE;
                   }),
                   this);
  for (const char* signal : {"focus-in-event", "focus-out-event"}) {
    g_signal_connect(window_, signal, G_CALLBACK(+[](GtkWidget*, GdkEventFocus* e, gpointer self) -> gboolean {
                       auto* w = static_cast<GtkShellWindow*>(self);
                       WindowEvent event{WindowEventKind::focus_changed};
                       event.focused = e->in != 0;
                       if (w->backend_.host()) w->backend_.host()->on_window_event(*w, event);
                       return FALSE;
                     }),
                     this);
  }
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* w = static_cast<GtkShellWindow*>(self);
                     w->window_ = nullptr;
                     w->backend_.window_destroyed(w);
                     delete w;
                   }),
                   this);
}

GtkShellWindow::~GtkShellWindow() {
  if (window_) {
    GtkWidget* w = GTK_WIDGET(window_);
    g_signal_handlers_disconnect_by_data(w, this);
    window_ = nullptr;
    gtk_widget_destroy(w);
  }
}

// For the desktop smoke test: one line on standard output once the front end
// has rendered into #root.
void GtkShellWindow::start_page_ready_probe() {
  if (!backend_.reports_page_ready() || probe_started_) return;
  probe_started_ = true;
  g_timeout_add(200, +[](gpointer self) -> gboolean {
    auto* w = static_cast<GtkShellWindow*>(self);
    static const char* script = "(() => { const r = document.getElementById('root'); return r ? r.childElementCount : -1; })()";
    webkit_web_view_evaluate_javascript(
        w->view_, script, -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer) {
          static bool reported = false;
          JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
          if (v && jsc_value_to_int32(v) > 0 && !reported) {
            reported = true;
            std::printf("ZUVO_SHELL_PAGE_READY\n");
            std::fflush(stdout);
          }
          if (v) g_object_unref(v);
        },
        nullptr);
    return G_SOURCE_CONTINUE;
  }, this);
}

void GtkBackend::build_menu_bar(const std::vector<SubmenuSpec>& submenus, const AboutInfo& about) {
  for (const auto& sub : submenus)
    for (const auto& item : sub.items) {
      guint key;
      GdkModifierType mods;
      if (!item.accelerator.empty() && !parse_accelerator(item.accelerator, key, mods))
        throw std::runtime_error("the accelerator " + item.accelerator + " of " + item.id + " is not understood");
    }
  menu_bar_ = submenus;
  about_ = about;
  menu_bar_built_ = true;
}

void GtkBackend::install_menu_bar() {
  if (!menu_bar_built_) throw std::runtime_error("no menu bar was built");
  auto it = windows_.find("main");
  if (it == windows_.end()) throw std::runtime_error("there is no main window to hold the menu bar");
  GtkShellWindow* win = it->second.get();
  GtkWidget* bar = gtk_menu_bar_new();
  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_window_add_accel_group(win->gtk_window(), accels);

  struct Ctx {
    GtkBackend* backend;
    GtkShellWindow* window;
    MenuItemSpec spec;
  };
  auto activate = +[](Ctx* c) {
    GtkWindow* w = c->window->gtk_window();
    WebKitWebView* v = c->window->view();
    switch (c->spec.standard) {
      case StandardItem::none:
        if (c->backend->host_) c->backend->host_->on_menu(c->spec.id);
        break;
      case StandardItem::about: {
        const AboutInfo& a = c->backend->about_;
        // The application icon is set on the window only, not as the default an empty logo would use.
        gtk_show_about_dialog(w, "program-name", a.name.c_str(), "version", a.version.c_str(), "comments",
                              a.comment.c_str(), "copyright", a.notice.c_str(), "logo", gtk_window_get_icon(w), nullptr);
        break;
      }
      case StandardItem::hide: gtk_widget_hide(GTK_WIDGET(w)); break;
      case StandardItem::undo: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_UNDO); break;
      case StandardItem::redo: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_REDO); break;
      case StandardItem::cut: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_CUT); break;
      case StandardItem::copy: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_COPY); break;
      case StandardItem::paste: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_PASTE); break;
      case StandardItem::select_all: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
      case StandardItem::fullscreen: c->window->set_fullscreen(!c->window->is_fullscreen().value_or(false)); break;
      case StandardItem::minimize: gtk_window_iconify(w); break;
      case StandardItem::zoom:
        c->window->is_maximized().value_or(false) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
        break;
      case StandardItem::close_window: gtk_window_close(w); break;
      case StandardItem::hide_others:
      case StandardItem::show_all: break;
    }
  };
  static const std::map<StandardItem, const char*> standard_text{
      {StandardItem::hide, "Hide"},           {StandardItem::undo, "Undo"},        {StandardItem::redo, "Redo"},
      {StandardItem::cut, "Cut"},             {StandardItem::copy, "Copy"},        {StandardItem::paste, "Paste"},
      {StandardItem::select_all, "Select All"}, {StandardItem::fullscreen, "Enter Full Screen"},
      {StandardItem::minimize, "Minimize"},   {StandardItem::zoom, "Zoom"},        {StandardItem::close_window, "Close Window"}};

  for (const auto& sub : menu_bar_) {
    GtkWidget* top = gtk_menu_item_new_with_label(sub.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accels);
    for (const auto& spec : sub.items) {
      if (spec.kind == MenuItemSpec::Kind::separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        continue;
      }
      if (spec.standard == StandardItem::hide_others || spec.standard == StandardItem::show_all) continue;
      std::string text = spec.text;
      if (text.empty() && standard_text.contains(spec.standard)) text = standard_text.at(spec.standard);
      GtkWidget* item = gtk_menu_item_new_with_label(text.c_str());
      auto* ctx = new Ctx{this, win, spec};
      g_signal_connect_data(item, "activate", G_CALLBACK(activate), ctx, nullptr, GConnectFlags(G_CONNECT_SWAPPED));
      g_object_set_data_full(G_OBJECT(item), "zuvo-menu-ctx", ctx, +[](gpointer c) { delete static_cast<Ctx*>(c); });
      guint key = 0;
      GdkModifierType mods{};
      if (!spec.accelerator.empty() && parse_accelerator(spec.accelerator, key, mods)) {
        // A closure on the group, not on the item: it fires while the bar is hidden.
        GClosure* closure = g_cclosure_new_swap(G_CALLBACK(+[](Ctx* c) -> gboolean {
                                                  if (c->backend->host_) c->backend->host_->on_menu(c->spec.id);
                                                  return TRUE;
                                                }),
                                                ctx, nullptr);
        gtk_accel_group_connect(accels, key, mods, GTK_ACCEL_VISIBLE, closure);
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
        if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  g_object_unref(accels);
  gtk_widget_show_all(bar);
  gtk_widget_set_no_show_all(bar, TRUE);
  gtk_widget_hide(bar);
  gtk_box_pack_start(win->box(), bar, FALSE, FALSE, 0);
  // Hidden until Alt is pressed, as GTK applications without a global menu do. The
  // web view hands a key the page left alone back to the window, so one press can
  // arrive twice: the second copy (same key, same time) must not hide the bar again.
  struct AltToggle {
    GtkWidget* bar;
    guint32 last_time = 0;
  };
  g_signal_connect_data(win->gtk_window(), "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer t) -> gboolean {
                          auto* toggle = static_cast<AltToggle*>(t);
                          if ((e->keyval != GDK_KEY_Alt_L && e->keyval != GDK_KEY_Alt_R) ||
                              (e->state & gtk_accelerator_get_default_mod_mask()) != 0 || e->time == toggle->last_time)
                            return FALSE;
                          toggle->last_time = e->time;
                          gtk_widget_set_visible(toggle->bar, !gtk_widget_get_visible(toggle->bar));
                          return FALSE;
                        }),
                        new AltToggle{bar}, +[](gpointer t, GClosure*) { delete static_cast<AltToggle*>(t); }, GConnectFlags(0));
}

}  // namespace

std::unique_ptr<Backend> make_gtk_backend(GtkBackendOptions options) {
  gtk_init(nullptr, nullptr);
  return std::make_unique<GtkBackend>(options);
}

}  // namespace zuvo::webshell::gtk
