// Shared between the GTK backend's files; nothing outside gtk/ includes it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gobject_ptr.h"
#include "webshell/backend.h"

namespace zuvo::webshell::gtk {

std::string error_text(GError* error);  // frees the error

// Maps "CmdOrCtrl+Shift+F" to a GTK key and modifiers; false when it cannot.
bool parse_accelerator(const std::string& text, guint& key, GdkModifierType& mods);

class GtkMenuModel final : public NativeMenu {
 public:
  GtkMenuModel(const std::vector<MenuItemSpec>& items, std::function<void(const std::string&)> on_activate);
  std::shared_ptr<MenuItemHandle> item(std::string_view id) override;
  GtkMenu* widget() const { return menu_.get(); }

 private:
  GPtr<GtkMenu> menu_;
  std::map<std::string, GtkWidget*, std::less<>> items_;
};

std::unique_ptr<DialogService> make_dialog_service(std::function<GtkWindow*()> parent);
std::unique_ptr<OpenerService> make_opener_service();
std::unique_ptr<PrintService> make_print_service(MainThread& main);
// `app_name` is asked at the first notification, once the configuration is known.
std::unique_ptr<NotificationService> make_notification_service(std::function<std::string()> app_name);

}  // namespace zuvo::webshell::gtk
