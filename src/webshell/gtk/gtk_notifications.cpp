/*
 * Sends desktop notifications through libnotify. Both notify and available take the lock and call
 * ready_locked, which looks for a session bus, initialises the library when needed and asks the
 * server what it supports. Only then does notify build, show and release a notification.
 */
#include <libnotify/notify.h>

#include <filesystem>
#include <mutex>

#include "gtk_internal.h"

namespace zuvo::webshell::gtk {
namespace {

// Without a session bus the library would start one of its own; there is none to ask then.
bool session_bus_present() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  // Falls back to the usual socket in the runtime directory. The error code keeps a missing path
  // from throwing; it simply gives false.
  return runtime && std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec);
}

// libnotify keeps process-wide state; every call goes through one lock.
class LibnotifyService final : public NotificationService {
 public:
  explicit LibnotifyService(std::function<std::string()> app_name) : app_name_(std::move(app_name)) {}
  ~LibnotifyService() override {
    std::lock_guard lock(mutex_);
    if (notify_is_initted()) notify_uninit();
  }

  bool available() override {
    std::lock_guard lock(mutex_);
    return ready_locked();
  }

  Outcome notify(const std::string& title, const std::string& body) override {
    std::lock_guard lock(mutex_);
    if (!ready_locked()) return Outcome::failure("no notification service is running on this desktop");
    // A server that reads markup would take the page's "<" for a tag.
    gchar* shown_body = markup_ ? g_markup_escape_text(body.c_str(), -1) : g_strdup(body.c_str());
    NotifyNotification* n = notify_notification_new(title.c_str(), shown_body, nullptr);
    g_free(shown_body);
    GError* error = nullptr;
    const gboolean ok = notify_notification_show(n, &error);
    g_object_unref(n);
    return ok ? Outcome::success() : Outcome::failure(error_text(error));
  }

 private:
  // The caller must hold mutex_. The server is asked again on each call, so one that starts or is
  // replaced later is noticed.
  bool ready_locked() {
    if (!session_bus_present()) return false;
    // The name is asked for only while the library is not initialised; after a failure the next
    // call tries again.
    if (!notify_is_initted() && !notify_init(app_name_().c_str())) return false;
    gchar *name = nullptr, *vendor = nullptr, *version = nullptr, *protocol = nullptr;
    if (!notify_get_server_info(&name, &vendor, &version, &protocol)) return false;
    g_free(name);
    g_free(vendor);
    g_free(version);
    g_free(protocol);
    // Reset first, so a server without the capability, or an empty list, gets the body as plain
    // text.
    markup_ = false;
    GList* caps = notify_get_server_caps();
    for (GList* c = caps; c; c = c->next)
      if (g_strcmp0(static_cast<const char*>(c->data), "body-markup") == 0) markup_ = true;
    g_list_free_full(caps, g_free);
    return true;
  }

  std::mutex mutex_;
  std::function<std::string()> app_name_;
  bool markup_ = false;
};

}  // namespace

std::unique_ptr<NotificationService> make_notification_service(std::function<std::string()> app_name) {
  return std::make_unique<LibnotifyService>(std::move(app_name));
}

}  // namespace zuvo::webshell::gtk
