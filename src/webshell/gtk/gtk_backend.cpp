/*
 * Runs the shell on GTK: make_gtk_backend initialises the toolkit, create_windows builds one web
 * context and a window per configured entry, and run blocks in the GTK main loop until exit quits
 * it. The host, configuration and context are null before create_windows, so calls that need them
 * must follow it. Windows sit in a map by label, and "main" serves as dialog parent, holder of the
 * menu bar and automation view. When a widget is destroyed, window_destroyed drops its entry, and
 * the last one to go ends the loop. Menu and tray activations travel back to the host as ids.
 */
#include "gtk_backend.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "gl_renderer.h"
#include "gtk_app_scheme.h"
#include "gtk_internal.h"
#include "gtk_menu_bar.h"
#include "gtk_tray.h"
#include "gtk_window.h"
#include "webshell/answered_dialogs.h"
#include "webshell/log.h"
#include "webshell/page_recovery.h"

namespace zuvo::webshell::gtk {
namespace {

// Only the exact kind "cache" selects the cache base; any other value falls to the data base. The
// path is only composed here, not created.
std::string data_dir(const std::string& package, const char* kind) {
  const char* base = std::string_view(kind) == "cache" ? g_get_user_cache_dir() : g_get_user_data_dir();
  return (std::filesystem::path(base) / package).string();
}

// Runs a posted piece of work once from a main-loop source.
gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Removal makes GLib call drop_work, which frees the function; keeping the source would run the
  // work again on later passes.
  return G_SOURCE_REMOVE;
}

// Also runs when a source is removed before it ever fired, so unstarted work is freed too.
void drop_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

class GtkBackend final : public Backend, public WindowOwner {
 public:
  explicit GtkBackend(GtkBackendOptions options) : options_(options) {
    // The parent is given as a lookup because no window exists yet while the constructor runs.
    dialogs_ = make_dialog_service([this]() -> GtkWindow* {
      auto it = windows_.find("main");
      return it == windows_.end() ? nullptr : it->second->gtk_window();
    });
    // The replacement needs both the variable and automation; an empty value still counts as set,
    // since only null is tested.
    if (const char* answer = std::getenv(kTestDialogAnswerVariable); answer && options_.automation) {
      dialogs_ = std::make_unique<AnsweredDialogs>(*this, answer);
    }
    opener_ = make_opener_service();
    print_ = make_print_service(*this);
  }

  // Windows go first, while every other member still exists. Left to member destruction, about_,
  // declared after windows_, would be gone before the menu bar that points to it.
  ~GtkBackend() override { windows_.clear(); }

  void post(std::function<void()> work) override {
    // GLib accepts a new source from any thread, and the work then runs in the main loop's thread.
    // The default priority puts it level with ordinary events; the usual idle priority would hold
    // it back behind redraws.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)), drop_work);
  }

  void post_delayed(std::chrono::milliseconds delay, std::function<void()> work) override {
    // The count is converted to an unsigned 32-bit number of milliseconds, so the delay must not
    // be negative: -1 would turn into about 49 days.
    g_timeout_add_full(G_PRIORITY_DEFAULT, guint(delay.count()), run_once, new std::function<void()>(std::move(work)),
                       drop_work);
  }

  void create_windows(const BackendSetup& setup) override {
    // Only addresses are kept, so the host and the configuration must stay alive for as long as
    // the backend uses them.
    host_ = &setup.host;
    config_ = &setup.config;
    protocol_ = std::make_unique<AppProtocol>(setup.assets, setup.config.policy);
    default_icon_ = setup.default_icon_rgba;

    g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir(setup.config.identity.package_name, "data").c_str(), "base-cache-directory",
        data_dir(setup.config.identity.package_name, "cache").c_str(), nullptr);
    context_ = GPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager));
    register_app_scheme(context_.get(), *protocol_);
    const std::string renderer = display_gl_renderer();
    software_gl_ = is_software_renderer(renderer);
    log_debug("GL renderer: " + (renderer.empty() ? std::string("none") : renderer) +
              (software_gl_ ? " (software: no GPU compositing)" : ""));
    report_startup_step("web-context");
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
      // Takes only 128 by 128 RGBA pixels, which is 65536 bytes; with another size no icon is set
      // here. The pixbuf points into default_icon_ without copying, so the vector must not change
      // while a window shows it.
      if (!default_icon_.empty() && default_icon_.size() == 128 * 128 * 4) {
        g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_data(default_icon_.data(), GDK_COLORSPACE_RGB, TRUE, 8, 128, 128,
                                                             128 * 4, nullptr, nullptr);
        gtk_window_set_icon(window->gtk_window(), icon);
      }
      window->load();
      report_startup_step("load-started");
      if (w.visible) window->show();
      // Until this point find does not see the window, not even during load and show. Labels must
      // be unique: a second window with the same label is not kept.
      windows_.emplace(w.label, std::move(window));
    }
  }

  Window* window(std::string_view label) override { return find(label); }

  int run() override {
    // Without a window the loop is not entered, because window_destroyed, which ends it after the
    // last window, would never be called.
    if (!windows_.empty()) gtk_main();
    return exit_code_;
  }

  void exit(int code) override {
    exit_code_ = code;
    // gtk_main_quit needs a running loop, hence the level test; the code stored above is kept for
    // run to return either way.
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  // No callback is passed, so the script's result and its errors are dropped. An unknown label is
  // ignored.
  void evaluate_script(std::string_view label, const std::string& script) override {
    if (GtkShellWindow* w = find(label))
      webkit_web_view_evaluate_javascript(w->view(), script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
  }

  std::unique_ptr<NativeMenu> build_menu(const std::vector<MenuItemSpec>& items) override {
    // host_ is read at each activation, so a menu built before create_windows works once the host
    // is known.
    return std::make_unique<GtkMenuModel>(items, [this](const std::string& id) {
      if (host_) host_->on_menu(id);
    });
  }

  std::shared_ptr<TrayIcon> create_tray(const TrayIconSpec& spec, std::unique_ptr<NativeMenu> menu) override {
    // The id is copied into the callback because spec may be gone by the time the tray is clicked.
    auto tray = make_tray(spec, std::move(menu), tray_images_, default_icon_, [this, id = spec.activate_id] {
      if (host_) host_->on_menu(id);
    });
    trays_[spec.id] = tray;
    return tray;
  }

  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override {
    auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : it->second;
  }

  void build_menu_bar(const std::vector<SubmenuSpec>& submenus, const AboutInfo& about) override {
    // Checked before anything is stored: when this throws, the bar built earlier stays in force.
    check_menu_bar(submenus);
    menu_bar_ = submenus;
    about_ = about;
    menu_bar_built_ = true;
  }

  void install_menu_bar() override {
    if (!menu_bar_built_) throw std::runtime_error("no menu bar was built");
    GtkShellWindow* main = find("main");
    if (!main) throw std::runtime_error("there is no main window to hold the menu bar");
    gtk::install_menu_bar(*main, menu_bar_, about_);
  }

  DialogService& dialogs() override { return *dialogs_; }
  OpenerService& opener() override { return *opener_; }
  PrintService& print() override { return *print_; }
  NotificationService& notifications() override {
    std::call_once(notifications_made_, [this] {
      notifications_ = make_notification_service([this] { return product_name_or_default(config_ ? config_->identity : Identity{}); });
    });
    return *notifications_;
  }

  BackendHost* host() const override { return host_; }
  const AppConfig& app_config() const override { return *config_; }
  bool reports_page_ready() const override { return options_.report_page_ready; }
  bool software_gl() const override { return software_gl_; }
  void window_destroyed(GtkShellWindow* w) override {
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if (it->second.get() != w) continue;
      // Giving up the pointer keeps erase from running the window's destructor on a destroyed
      // widget.
      it->second.release();  // the widget is already gone
      windows_.erase(it);
      break;
    }
    if (windows_.empty()) {
      if (host_) host_->on_run_event(RunEvent::exit_requested);
      // The stored code is passed back in, so a value set by an earlier exit(3) is not reset to 0.
      exit(exit_code_);
    }
  }

 private:
  GtkShellWindow* find(std::string_view label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  void on_automation(WebKitAutomationSession* session) {
    g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
    webkit_application_info_set_name(info, config_->identity.package_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    // The driver asks for a new view and gets the existing one of "main", so it drives the page
    // already on show.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                       GtkShellWindow* main = static_cast<GtkBackend*>(self)->find("main");
                       return main ? main->view() : nullptr;
                     }),
                     this);
  }

  GtkBackendOptions options_;
  BackendHost* host_ = nullptr;
  const AppConfig* config_ = nullptr;
  // Declared before context_ so that it is destroyed after it, as the registered scheme requires.
  std::unique_ptr<AppProtocol> protocol_;
  std::vector<std::uint8_t> default_icon_;
  GPtr<WebKitWebContext> context_;
  std::map<std::string, std::unique_ptr<GtkShellWindow>, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<TrayIcon>, std::less<>> trays_;
  TrayImageFolder tray_images_;
  std::unique_ptr<DialogService> dialogs_;
  std::unique_ptr<OpenerService> opener_;
  std::unique_ptr<PrintService> print_;
  std::once_flag notifications_made_;
  std::unique_ptr<NotificationService> notifications_;
  std::vector<SubmenuSpec> menu_bar_;
  AboutInfo about_;
  bool menu_bar_built_ = false;
  bool software_gl_ = false;
  int exit_code_ = 0;
};

}  // namespace

std::unique_ptr<Backend> make_gtk_backend(GtkBackendOptions options) {
  // Must come before any other GTK call; it ends the process when no display can be opened.
  gtk_init(nullptr, nullptr);
  report_startup_step("gtk");
  return std::make_unique<GtkBackend>(options);
}

}  // namespace zuvo::webshell::gtk
