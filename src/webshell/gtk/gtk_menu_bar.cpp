/*
 * Turns submenu descriptions into a GTK menu bar inside a window and carries out its items.
 * check_menu_bar rejects unusable accelerators beforehand; install_menu_bar then makes the entries
 * through build_item, which ties an ItemContext to each widget. A click reaches activate, which
 * acts on the window or web view or forwards the id to the host, while an accelerator key goes
 * straight to forward. The bar starts hidden, and toggle_on_alt switches it on and off.
 */
#include "gtk_menu_bar.h"

#include <gdk/gdkkeysyms.h>

#include <map>

#include "gtk_internal.h"

namespace zuvo::webshell::gtk {
namespace {

// The window and the about text are borrowed and must outlive the item; the spec is a copy, so the
// caller's list may go first.
struct ItemContext {
  GtkShellWindow* window;
  const AboutInfo* about;
  MenuItemSpec spec;
};

void forward(const ItemContext& c) {
  if (BackendHost* host = c.window->owner().host()) host->on_menu(c.spec.id);
}

void activate(ItemContext* c) {
  GtkWindow* w = c->window->gtk_window();
  WebKitWebView* v = c->window->view();
  switch (c->spec.standard) {
    case StandardItem::none: forward(*c); break;
    case StandardItem::about: {
      const AboutInfo& a = *c->about;
      // The application icon is set on the window only, not as the default an empty logo would use.
      gtk_show_about_dialog(w, "program-name", a.name.c_str(), "version", a.version.c_str(), "comments", a.comment.c_str(),
                            "copyright", a.notice.c_str(), "logo", gtk_window_get_icon(w), nullptr);
      break;
    }
    case StandardItem::hide: gtk_widget_hide(GTK_WIDGET(w)); break;
    case StandardItem::undo: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_UNDO); break;
    case StandardItem::redo: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_REDO); break;
    case StandardItem::cut: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_CUT); break;
    case StandardItem::copy: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_COPY); break;
    case StandardItem::paste: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_PASTE); break;
    case StandardItem::select_all: webkit_web_view_execute_editing_command(v, WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    // An unknown state counts as not full screen, so the item then asks for full screen. Zoom
    // below treats an unknown state the same way and maximizes.
    case StandardItem::fullscreen: c->window->set_fullscreen(!c->window->is_fullscreen().value_or(false)); break;
    case StandardItem::minimize: gtk_window_iconify(w); break;
    case StandardItem::zoom: c->window->is_maximized().value_or(false) ? gtk_window_unmaximize(w) : gtk_window_maximize(w); break;
    // Goes through the delete event like the title bar's button, so a handler can still keep the
    // window open; destroying the widget would not ask.
    case StandardItem::close_window: gtk_window_close(w); break;
    // install_menu_bar leaves these two out of the bar, so the cases only complete the switch.
    case StandardItem::hide_others:
    case StandardItem::show_all: break;
  }
}

GtkWidget* build_item(const MenuItemSpec& spec, ItemContext context, GtkAccelGroup* accels) {
  static const std::map<StandardItem, const char*> standard_text{
      {StandardItem::hide, "Hide"},           {StandardItem::undo, "Undo"},        {StandardItem::redo, "Redo"},
      {StandardItem::cut, "Cut"},             {StandardItem::copy, "Copy"},        {StandardItem::paste, "Paste"},
      {StandardItem::select_all, "Select All"}, {StandardItem::fullscreen, "Enter Full Screen"},
      {StandardItem::minimize, "Minimize"},   {StandardItem::zoom, "Zoom"},        {StandardItem::close_window, "Close Window"}};
  std::string text = spec.text;
  // A text in the spec wins and the table fills in only an empty one. The about item has no entry
  // there, so it needs a text of its own.
  if (text.empty() && standard_text.contains(spec.standard)) text = standard_text.at(spec.standard);
  GtkWidget* item = gtk_menu_item_new_with_label(text.c_str());
  auto* ctx = new ItemContext(std::move(context));
  // Swapping puts ctx first, which is the only argument activate takes.
  g_signal_connect_data(item, "activate", G_CALLBACK(activate), ctx, nullptr, GConnectFlags(G_CONNECT_SWAPPED));
  // From here the item owns the context and deletes it when it goes. The signal handler and the
  // accelerator closure below borrow the same pointer, so neither may fire after the item is gone.
  g_object_set_data_full(G_OBJECT(item), "zuvo-menu-ctx", ctx, +[](gpointer c) { delete static_cast<ItemContext*>(c); });
  guint key = 0;
  GdkModifierType mods{};
  if (!spec.accelerator.empty() && parse_accelerator(spec.accelerator, key, mods)) {
    // A closure on the group, not on the item: it fires while the bar is hidden.
    GClosure* closure = g_cclosure_new_swap(G_CALLBACK(+[](ItemContext* c) -> gboolean {
                                              forward(*c);
                                              // Tells GTK that the key was handled, so it looks
                                              // for no other accelerator.
                                              return TRUE;
                                            }),
                                            ctx, nullptr);
    gtk_accel_group_connect(accels, key, mods, GTK_ACCEL_VISIBLE, closure);
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    // Only draws the shortcut beside the text; the key itself works through the group.
    if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
  return item;
}

// The web view hands a key the page left alone back to the window, so one press
// can arrive twice: the second copy (same key, same time) must not hide the bar again.
void toggle_on_alt(GtkWindow* window, GtkWidget* bar) {
  // Belongs to the signal connection, whose destroy notify deletes it together with the handler.
  struct AltToggle {
    GtkWidget* bar;
    guint32 last_time = 0;
  };
  g_signal_connect_data(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer t) -> gboolean {
                          auto* toggle = static_cast<AltToggle*>(t);
                          // The state holds the modifiers from before this press, so a plain Alt
                          // arrives with none, while Alt pressed with Ctrl or Shift held is
                          // refused. The mask leaves out Caps Lock and Num Lock, which would
                          // otherwise block the toggle.
                          if ((e->keyval != GDK_KEY_Alt_L && e->keyval != GDK_KEY_Alt_R) ||
                              (e->state & gtk_accelerator_get_default_mod_mask()) != 0 || e->time == toggle->last_time)
                            return FALSE;
                          toggle->last_time = e->time;
                          gtk_widget_set_visible(toggle->bar, !gtk_widget_get_visible(toggle->bar));
                          // Reporting the key as unhandled lets Alt travel on to the page even
                          // when it toggled the bar.
                          return FALSE;
                        }),
                        new AltToggle{bar}, +[](gpointer t, GClosure*) { delete static_cast<AltToggle*>(t); }, GConnectFlags(0));
}

}  // namespace

void check_menu_bar(const std::vector<SubmenuSpec>& submenus) {
  for (const auto& sub : submenus)
    for (const auto& item : sub.items) {
      guint key;
      GdkModifierType mods;
      // The parsed key is thrown away; the point is to fail before any widget exists. "Meta+Q"
      // throws, because parse_accelerator knows no such modifier, while an empty accelerator
      // passes.
      if (!item.accelerator.empty() && !parse_accelerator(item.accelerator, key, mods))
        throw std::runtime_error("the accelerator " + item.accelerator + " of " + item.id + " is not understood");
    }
}

void install_menu_bar(GtkShellWindow& window, const std::vector<SubmenuSpec>& submenus, const AboutInfo& about) {
  GtkWidget* bar = gtk_menu_bar_new();
  g_autoptr(GtkAccelGroup) accels = gtk_accel_group_new();
  // The window takes its own reference, so the group survives the release of the local one at the
  // end of this function.
  gtk_window_add_accel_group(window.gtk_window(), accels);
  for (const auto& sub : submenus) {
    GtkWidget* top = gtk_menu_item_new_with_label(sub.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accels);
    for (const auto& spec : sub.items) {
      if (spec.kind == MenuItemSpec::Kind::separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        continue;
      }
      if (spec.standard == StandardItem::hide_others || spec.standard == StandardItem::show_all) continue;
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_item(spec, ItemContext{&window, &about, spec}, accels));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  // The order matters. Showing everything first makes the items visible, the flag then keeps a
  // later show_all on the window from revealing the bar, and hiding affects the bar alone. With
  // the flag set first, show_all would skip the bar and its items.
  gtk_widget_show_all(bar);
  gtk_widget_set_no_show_all(bar, TRUE);
  gtk_widget_hide(bar);
  gtk_box_pack_start(window.box(), bar, FALSE, FALSE, 0);
  toggle_on_alt(window.gtk_window(), bar);
}

}  // namespace zuvo::webshell::gtk
