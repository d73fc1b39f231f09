/*
 * Builds GTK menus from item descriptions and holds the helpers for error texts and accelerators.
 * GtkMenuModel makes one widget per description and records those with an id, so that item can
 * later hand out a handle for relabelling. All items share one callback, and a click passes it the
 * id of its item.
 */
#include <gdk/gdkkeysyms.h>

#include <sstream>

#include "gtk_internal.h"

namespace zuvo::webshell::gtk {

std::string error_text(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Rewrites the text in GTK's own notation and lets GTK parse it: "CmdOrCtrl+Shift+F" becomes
// "<Primary><Shift>f". Modifier names are case-sensitive, and an unknown one fails.
bool parse_accelerator(const std::string& text, guint& key, GdkModifierType& mods) {
  std::string gtk_form;
  std::string part;
  std::istringstream in(text);
  std::vector<std::string> parts;
  while (std::getline(in, part, '+')) parts.push_back(part);
  if (text.ends_with("+")) parts.push_back("+");
  if (parts.empty()) return false;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "CmdOrCtrl" || parts[i] == "Ctrl") gtk_form += "<Primary>";
    else if (parts[i] == "Shift") gtk_form += "<Shift>";
    else if (parts[i] == "Alt") gtk_form += "<Alt>";
    else return false;
  }
  const std::string& k = parts.back();
  static const std::map<std::string, std::string> names{{",", "comma"}, {"=", "equal"}, {"-", "minus"},
                                                        {"+", "plus"},  {".", "period"}, {"/", "slash"}};
  const auto named = names.find(k);
  // Punctuation needs its GTK key name, a single letter is lowered, and longer names such as "F5"
  // pass unchanged.
  if (named != names.end()) gtk_form += named->second;
  else if (k.size() == 1) gtk_form += char(g_ascii_tolower(k[0]));
  else gtk_form += k;
  gtk_accelerator_parse(gtk_form.c_str(), &key, &mods);
  // GTK reports a text it cannot parse by a zero key.
  return key != 0;
}

namespace {

class GtkItemHandle final : public MenuItemHandle {
 public:
  // The handle holds its own reference, so the widget stays valid for set_text even when the menu
  // goes first.
  explicit GtkItemHandle(GtkWidget* item) : item_(GPtr<GtkWidget>::ref(item)) {}
  bool set_text(const std::string& text) override {
    gtk_menu_item_set_label(GTK_MENU_ITEM(item_.get()), text.c_str());
    return true;
  }

 private:
  GPtr<GtkWidget> item_;
};

using Activate = std::function<void(const std::string&)>;

// Owned by one signal connection. The callback is shared, so it lives until the last handler is
// gone.
struct ItemContext {
  std::shared_ptr<Activate> activate;
  std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* c = static_cast<ItemContext*>(data);
  (*c->activate)(c->id);
}

void destroy_item_context(gpointer data, GClosure*) { delete static_cast<ItemContext*>(data); }

}  // namespace

GtkMenuModel::GtkMenuModel(const std::vector<MenuItemSpec>& items, std::function<void(const std::string&)> on_activate)
    : menu_(GPtr<GtkMenu>::sink(GTK_MENU(gtk_menu_new()))) {
  auto shared = std::make_shared<Activate>(std::move(on_activate));
  for (const auto& spec : items) {
    GtkWidget* w = nullptr;
    if (spec.kind == MenuItemSpec::Kind::separator) {
      w = gtk_separator_menu_item_new();
    } else {
      w = gtk_menu_item_new_with_label(spec.text.c_str());
      gtk_widget_set_sensitive(w, spec.enabled);
      if (!spec.id.empty()) {
        // The map only borrows the widget; the menu owns it once appended. With a repeated id the
        // first widget keeps the entry, though both still report that id.
        items_.emplace(spec.id, w);
        g_signal_connect_data(w, "activate", G_CALLBACK(on_item_activate), new ItemContext{shared, spec.id},
                              destroy_item_context, GConnectFlags(0));
      }
    }
    gtk_widget_show(w);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), w);
  }
}

std::shared_ptr<MenuItemHandle> GtkMenuModel::item(std::string_view id) {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : std::make_shared<GtkItemHandle>(it->second);
}

}  // namespace zuvo::webshell::gtk
