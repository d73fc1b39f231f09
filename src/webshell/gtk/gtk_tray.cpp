#include "gtk_tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <fstream>

#include "gtk_internal.h"

namespace zuvo::webshell::gtk {
namespace {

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

// A tray shows only where a status-notifier host listens on the session bus.
void require_tray_host() {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) throw std::runtime_error("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
  GError* error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) throw std::runtime_error("no session bus: " + error_text(error));
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "NameHasOwner",
                                                          g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                                          G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  if (!reply) throw std::runtime_error("the session bus did not answer: " + error_text(error));
  gboolean has_owner = FALSE;
  g_variant_get(reply, "(b)", &has_owner);
  if (!has_owner) throw std::runtime_error("no status-notifier host is running on the session bus");
}

}  // namespace

TrayImageFolder::~TrayImageFolder() {
  if (dir_) std::filesystem::remove_all(*dir_);
}

std::string TrayImageFolder::write(const TrayIconSpec& spec, const std::vector<std::uint8_t>& fallback_rgba) {
  if (!dir_) {
    g_autofree gchar* dir = g_dir_make_tmp("zuvo-tray-XXXXXX", nullptr);
    if (!dir) throw std::runtime_error("no folder for the tray image could be created");
    dir_ = dir;
  }
  const auto file = std::filesystem::path(*dir_) / "zuvo-tray.png";
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  const bool decodes = loader && gdk_pixbuf_loader_write(loader, spec.template_png.data(), spec.template_png.size(), nullptr) &&
                       gdk_pixbuf_loader_close(loader, nullptr) && gdk_pixbuf_loader_get_pixbuf(loader);
  if (decodes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(spec.template_png.data()),
                                                 std::streamsize(spec.template_png.size()));
  } else if (fallback_rgba.size() == 128 * 128 * 4) {
    g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_data(fallback_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 128, 128,
                                                         128 * 4, nullptr, nullptr);
    gdk_pixbuf_save(icon, file.c_str(), "png", nullptr, nullptr);
  }
  return *dir_;
}

std::shared_ptr<TrayIcon> make_tray(const TrayIconSpec& spec, std::unique_ptr<NativeMenu> menu, TrayImageFolder& images,
                                    const std::vector<std::uint8_t>& fallback_rgba) {
  require_tray_host();
  auto* gtk_menu = dynamic_cast<GtkMenuModel*>(menu.get());
  if (!gtk_menu) throw std::runtime_error("the tray menu was not built by this backend");
  const std::string image_dir = images.write(spec, fallback_rgba);
  AppIndicator* indicator = app_indicator_new_with_path(spec.id.c_str(), "zuvo-tray",
                                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, image_dir.c_str());
  if (!indicator) throw std::runtime_error("the status-bar icon could not be created");
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  app_indicator_set_menu(indicator, gtk_menu->widget());
  app_indicator_set_title(indicator, spec.tooltip.c_str());
  return std::make_shared<GtkTray>(indicator, std::move(menu));
}

}  // namespace zuvo::webshell::gtk
