/*
 * Puts a tray icon and its menu on the session bus as two objects that a panel reads and calls.
 * make_tray checks that a watcher is present, writes the icon image, builds the tray, which
 * exports both objects, and only then registers it, so a host finds them in place. The menu stays
 * a GTK menu: its rows are described on request, clicks activate the widgets, and label changes
 * are signalled. The bus and the rows hold the tray as a bare pointer, so its destructor must
 * detach it from both.
 */
#include "gtk_tray.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "gtk_internal.h"

namespace zuvo::webshell::gtk {
namespace {

// The icon speaks the status-notifier protocol itself: a panel's left click
// arrives as Activate, and the tooltip is its own property, which no indicator
// library offers.
const char* const kItemXml =
    R"xml(<node><interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="XAyatanaLabel" type="s" access="read"/>
  <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewToolTip"/>
  <signal name="NewIcon"/>
  <signal name="NewStatus"><arg type="s"/></signal>
  <signal name="XAyatanaNewLabel"><arg type="s"/><arg type="s"/></signal>
</interface></node>)xml";

// The menu's side of the protocol. GDBus checks incoming calls against these signatures before a
// handler runs, so the format strings that unpack and build values below must change together with
// them.
const char* const kMenuXml =
    R"xml(<node><interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
    <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg type="ai" direction="in"/><arg type="as" direction="in"/><arg type="a(ia{sv})" direction="out"/>
  </method>
  <method name="GetProperty">
    <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
  </method>
  <method name="Event">
    <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/><arg type="u" direction="in"/>
  </method>
  <method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
  <method name="AboutToShowGroup">
    <arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
  <signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
</interface></node>)xml";

// Hosts look for an item at this fixed path when it registers by bus name alone.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// Panels learn this path from the item's Menu property.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

GDBusInterfaceInfo* interface_info(const char* xml) {
  // Parsed once and kept for the process: every icon shares them.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  // The interface belongs to the node, so releasing the node would leave the result dangling.
  return node->interfaces[0];
}

// The rows of a GTK menu as dbusmenu items: ids 1.. in order, 0 is the root.
class MenuRows {
 public:
  MenuRows() = default;
  // Takes a snapshot: rows added to the GTK menu later have no id until a menu is installed again.
  // Each row is referenced, so the pointers stay valid even if the menu drops a widget.
  explicit MenuRows(GtkMenu* menu) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* c = children; c; c = c->next) rows_.push_back(GPtr<GtkWidget>::ref(GTK_WIDGET(c->data)));
    g_list_free(children);
  }
  std::size_t size() const { return rows_.size(); }
  // Null for the root and for ids out of range; with three rows, 1 to 3 are valid. The first test
  // matters for 0, which would pass the second and index before the first row.
  GtkWidget* at(gint32 id) const { return id >= 1 && std::size_t(id) <= rows_.size() ? rows_[id - 1].get() : nullptr; }
  // The inverse of at; 0 means that the widget is not among the rows.
  gint32 id_of(GtkWidget* w) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].get() == w) return gint32(i + 1);
    return 0;
  }

  // Properties at their defaults are left out, as dbusmenu asks.
  static GVariant* properties(GtkWidget* w) {
    // The result is a floating value, taken over by whatever builder or call it is put into. A
    // caller that keeps it must sink it, as answer_property does.
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    if (GTK_IS_SEPARATOR_MENU_ITEM(w)) {
      g_variant_builder_add(&b, "{sv}", "type", g_variant_new_string("separator"));
    } else {
      const gchar* label = gtk_menu_item_get_label(GTK_MENU_ITEM(w));
      // A GVariant string cannot be null, so a missing label becomes an empty one.
      g_variant_builder_add(&b, "{sv}", "label", g_variant_new_string(label ? label : ""));
      // Both "enabled" and "visible" default to true in the protocol, so they are sent only when
      // false.
      if (!gtk_widget_get_sensitive(w)) g_variant_builder_add(&b, "{sv}", "enabled", g_variant_new_boolean(FALSE));
    }
    if (!gtk_widget_get_visible(w)) g_variant_builder_add(&b, "{sv}", "visible", g_variant_new_boolean(FALSE));
    return g_variant_builder_end(&b);
  }

  // The menu is one level deep: the root lists all rows as children, and a row is returned with
  // none. The parent must be 0 or a valid id, because properties cannot take the null that at
  // returns otherwise; on_menu_call checks this first.
  GVariant* layout(gint32 parent) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (parent == 0) {
      for (std::size_t i = 0; i < rows_.size(); ++i)
        g_variant_builder_add(&children, "v", node(gint32(i + 1), properties(rows_[i].get()), nullptr));
      GVariantBuilder root;
      g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
      // Tells the panel that the root has children to show.
      g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
      return node(0, g_variant_builder_end(&root), g_variant_builder_end(&children));
    }
    return node(parent, properties(at(parent)), g_variant_builder_end(&children));
  }

 private:
  static GVariant* node(gint32 id, GVariant* props, GVariant* children) {
    // The tuple needs its third member even for a leaf, so null becomes an empty array.
    if (!children) children = g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0);
    return g_variant_new("(i@a{sv}@av)", id, props, children);
  }

  std::vector<GPtr<GtkWidget>> rows_;
};

class SniTray final : public TrayIcon {
 public:
  SniTray(GDBusConnection* bus, const TrayIconSpec& spec, std::string image_dir, std::unique_ptr<NativeMenu> menu,
          std::function<void()> on_activate)
      : bus_(GPtr<GDBusConnection>::ref(bus)),
        id_(spec.id),
        tooltip_(spec.tooltip),
        image_dir_(std::move(image_dir)),
        on_activate_(std::move(on_activate)) {
    // The rows must be in place before the objects are exported, since a panel's calls are
    // answered from them.
    install(std::move(menu));
    // Built with the first tray and reused by later ones.
    static GDBusInterfaceInfo* const item_info = interface_info(kItemXml);
    static GDBusInterfaceInfo* const menu_info = interface_info(kMenuXml);
    // There is no setter because every property in the descriptions is read-only.
    static const GDBusInterfaceVTable item_vtable{on_item_call, on_item_property, nullptr, {}};
    static const GDBusInterfaceVTable menu_vtable{on_menu_call, on_menu_property, nullptr, {}};
    GError* error = nullptr;
    // The call returns 0 on failure. It fails while another tray on the same connection still
    // holds the path, so an old tray must be destroyed before its successor is built.
    item_object_ = g_dbus_connection_register_object(bus, kItemPath, item_info, &item_vtable, this, nullptr, &error);
    if (!item_object_)
      throw std::runtime_error("the tray icon could not be put on the session bus: " + error_text(error));
    menu_object_ = g_dbus_connection_register_object(bus, kMenuPath, menu_info, &menu_vtable, this, nullptr, &error);
    if (!menu_object_)
      throw std::runtime_error("the tray menu could not be put on the session bus: " + error_text(error));
  }
  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;
  ~SniTray() override {
    // An id of 0 stands for something not set up, as with the watch when follow_watcher was not
    // reached.
    if (watch_) g_bus_unwatch_name(watch_);
    if (item_object_) g_dbus_connection_unregister_object(bus_.get(), item_object_);
    if (menu_object_) g_dbus_connection_unregister_object(bus_.get(), menu_object_);
    // The widgets can outlive the tray through other references, and a later label change would
    // then call into freed memory.
    release_rows();
  }

  // A panel that restarts forgets its icons: register again with each new watcher.
  void follow_watcher(std::string bus_name) {
    // Set before the watch starts, because the callback sends this name.
    bus_name_ = std::move(bus_name);
    watch_ = g_bus_watch_name_on_connection(bus_.get(), "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            on_watcher_appeared, nullptr, this, nullptr);
  }

  bool set_menu(std::unique_ptr<NativeMenu> menu) override {
    // A null or foreign menu is refused and the current one stays. This check is what makes the
    // static cast in install valid.
    if (!dynamic_cast<GtkMenuModel*>(menu.get())) return false;
    install(std::move(menu));  // the previous menu is released
    // The revision is raised before it is sent, so the first replacement announces 2 and the next
    // GetLayout reports the same number. The 0 names the root, meaning that the whole layout
    // changed.
    emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", ++revision_, 0));
    return true;
  }
  bool set_tooltip(const std::string& tooltip) override {
    // Stored before the signals go out, because these carry no value and the panel reads the
    // property again. The text serves as both title and tooltip, hence two signals.
    tooltip_ = tooltip;
    emit(kItemPath, kItemInterface, "NewTitle", nullptr);
    emit(kItemPath, kItemInterface, "NewToolTip", nullptr);
    return true;
  }
  bool set_title(const std::optional<std::string>& title) override {
    // No title is the same as an empty label. The text is kept for panels that read the property
    // and also sent with the signal.
    label_ = title.value_or("");
    emit(kItemPath, kItemInterface, "XAyatanaNewLabel", g_variant_new("(ss)", label_.c_str(), "\u25cf"));
    return true;
  }

 private:
  void install(std::unique_ptr<NativeMenu> menu) {
    // Must come first, while rows_ still holds the old widgets; after the assignment below their
    // handlers could no longer be found.
    release_rows();
    menu_ = std::move(menu);
    // The cast is unchecked: make_tray and set_menu have tested the type beforehand.
    rows_ = MenuRows(static_cast<GtkMenuModel*>(menu_.get())->widget());
    // Counts from 1 because at takes menu ids and not vector positions.
    for (std::size_t i = 1; i <= rows_.size(); ++i)
      g_signal_connect(rows_.at(gint32(i)), "notify::label", G_CALLBACK(on_label_changed), this);
  }
  void release_rows() {
    // Matches on this tray as the handler data, so handlers that others put on the rows stay
    // connected.
    for (std::size_t i = 1; i <= rows_.size(); ++i) g_signal_handlers_disconnect_by_data(rows_.at(gint32(i)), this);
  }

  void emit(const char* path, const char* interface, const char* signal, GVariant* args) {
    // No destination is given, so the signal goes to every listener on the bus. A floating args
    // value is consumed here, and null stands for no arguments.
    g_dbus_connection_emit_signal(bus_.get(), nullptr, path, interface, signal, args, nullptr);
  }

  static void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer self) {
    auto* t = static_cast<SniTray*>(self);
    // The first answer is the watcher the icon has just registered with.
    if (!std::exchange(t->watcher_seen_, true)) return;
    // Sent without waiting and without a reply handler, so a slow panel cannot hold up the main
    // loop.
    g_dbus_connection_call(bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                           g_variant_new("(s)", t->bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                           nullptr, nullptr);
  }

  static void on_label_changed(GtkWidget* row, GParamSpec*, gpointer self) {
    auto* tray = static_cast<SniTray*>(self);
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    // Sends the row's whole current set of properties, not just the label.
    g_variant_builder_add(&updated, "(i@a{sv})", tray->rows_.id_of(row), MenuRows::properties(row));
    // The second array would list removed properties, and there are none.
    tray->emit(kMenuPath, kMenuInterface, "ItemsPropertiesUpdated",
               g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                             g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)));
  }

  // A left click on the icon; the other buttons and the wheel do nothing, and
  // the panel opens the menu itself on a secondary click.
  static void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                           GDBusMethodInvocation* invocation, gpointer self) {
    // Answered before the callback runs, so the panel does not wait for the application's work.
    // None of these methods returns a value, so null is enough.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_strcmp0(method, "Activate") == 0) static_cast<SniTray*>(self)->on_activate_();
  }

  static GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                    GError**, gpointer self) {
    const auto* t = static_cast<SniTray*>(self);
    const std::string p = name;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(t->id_.c_str());
    if (p == "Title") return g_variant_new_string(t->tooltip_.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    // Must equal the file name that TrayImageFolder::write uses, without its extension; the panel
    // looks it up in the folder given as IconThemePath.
    if (p == "IconName") return g_variant_new_string("zuvo-tray");
    if (p == "IconThemePath") return g_variant_new_string(t->image_dir_.c_str());
    // The signature holds an icon name, pixmaps, a title and a description; only the title is
    // filled.
    if (p == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           t->tooltip_.c_str(), "");
    if (p == "Menu") return g_variant_new_object_path(kMenuPath);
    // False lets a left click arrive as Activate; true would ask the panel to open the menu
    // instead.
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "XAyatanaLabel") return g_variant_new_string(t->label_.c_str());
    return nullptr;
  }

  static GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                    GError**, gpointer) {
    const std::string p = name;
    if (p == "Version") return g_variant_new_uint32(3);
    if (p == "TextDirection") return g_variant_new_string("ltr");
    if (p == "Status") return g_variant_new_string("normal");
    if (p == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }

  static void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
    auto* t = static_cast<SniTray*>(self);
    const std::string m = method;
    if (m == "GetLayout") {
      gint32 parent = 0;
      g_variant_get_child(params, 0, "i", &parent);
      // The root has no row of its own, so 0 is let through before the lookup.
      if (parent != 0 && !t->rows_.at(parent))
        return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no item %d",
                                                     parent);
      return g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u@(ia{sv}av))", t->revision_, t->rows_.layout(parent)));
    }
    if (m == "GetGroupProperties") return t->answer_group_properties(params, invocation);
    if (m == "GetProperty") return t->answer_property(params, invocation);
    if (m == "Event") {
      gint32 id = 0;
      const gchar* event = nullptr;
      g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
      // Copied because the event text is borrowed from the parameters, which may be freed with the
      // invocation once it has been answered.
      const std::string kind = event;
      // Answered before the click, whose handler may run for long or replace the menu.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (kind == "clicked") t->click(id);
      return;
    }
    if (m == "EventGroup") return t->answer_event_group(params, invocation);
    // False means that the panel need not fetch the layout again; changes are announced by
    // signals.
    if (m == "AboutToShow") return g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    // AboutToShowGroup: nothing needs updating, no id is unknown.
    const auto none = [] { return g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0); };
    // Reached only by AboutToShowGroup, because GDBus itself rejects methods that are not in the
    // description.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", none(), none()));
  }

  void answer_group_properties(GVariant* params, GDBusMethodInvocation* invocation) {
    GVariantIter* ids = nullptr;
    g_variant_get(params, "(aias)", &ids, nullptr);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    // Ids without a row, the root's 0 included, are left out of the answer. With two rows, a
    // request for 1 and 9 returns only 1.
    while (g_variant_iter_next(ids, "i", &id))
      if (GtkWidget* row = rows_.at(id)) g_variant_builder_add(&out, "(i@a{sv})", id, MenuRows::properties(row));
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
  }

  void answer_property(GVariant* params, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(params, "(i&s)", &id, &name);
    GtkWidget* row = rows_.at(id);
    // Sinking turns the floating value into a reference that the automatic pointer can release.
    g_autoptr(GVariant) props = row ? g_variant_ref_sink(MenuRows::properties(row)) : nullptr;
    g_autoptr(GVariant) value = props ? g_variant_lookup_value(props, name, nullptr) : nullptr;
    // Covers both an unknown id and a name that the row's dictionary does not hold.
    if (!value)
      return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                   "item %d has no property %s", id, name);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  }

  void answer_event_group(GVariant* params, GDBusMethodInvocation* invocation) {
    GVariantIter* events = nullptr;
    g_variant_get(params, "(a(isvu))", &events);
    // Clicks are gathered first and run only after the answer, for the same reason as with a
    // single event. With two rows, clicks on 1 and 7 and a hover on 2 give 7 as unknown and one
    // click, on 1.
    std::vector<gint32> clicked;
    GVariantBuilder unknown;
    g_variant_builder_init(&unknown, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const gchar* kind = nullptr;
    while (g_variant_iter_next(events, "(i&svu)", &id, &kind, nullptr, nullptr)) {
      if (!rows_.at(id))
        g_variant_builder_add(&unknown, "i", id);
      else if (g_strcmp0(kind, "clicked") == 0)
        clicked.push_back(id);
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&unknown)));
    // click looks each id up again, because an earlier click in the group may have replaced the
    // menu.
    for (gint32 c : clicked) click(c);
  }

  // Disabled rows and separators are never chosen, whatever a panel sends.
  void click(gint32 id) {
    GtkWidget* row = rows_.at(id);
    // The null test also drops ids that a panel still holds from a longer, earlier menu.
    if (row && !GTK_IS_SEPARATOR_MENU_ITEM(row) && gtk_widget_get_sensitive(row))
      gtk_menu_item_activate(GTK_MENU_ITEM(row));
  }

  GPtr<GDBusConnection> bus_;
  std::string id_, tooltip_, label_, image_dir_;
  std::function<void()> on_activate_;
  std::unique_ptr<NativeMenu> menu_;
  MenuRows rows_;
  // Starts at 1 and grows with each set_menu; panels compare it to tell whether their layout is
  // current.
  guint32 revision_ = 1;
  guint item_object_ = 0, menu_object_ = 0, watch_ = 0;
  std::string bus_name_;
  // Stays true after the first watcher is seen, so each later one leads to a new registration.
  bool watcher_seen_ = false;
};

// A tray shows only where a status-notifier host listens on the session bus.
GPtr<GDBusConnection> tray_bus() {
  // Tested first because GLib might otherwise try to start a bus of its own.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
    throw std::runtime_error("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
  GError* error = nullptr;
  auto bus = GPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) throw std::runtime_error("no session bus: " + error_text(error));
  // Asks the bus daemon and not the watcher, so the question does not start a service. The wait is
  // limited to 2000 milliseconds.
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  if (!reply) throw std::runtime_error("the session bus did not answer: " + error_text(error));
  gboolean has_owner = FALSE;
  g_variant_get(reply, "(b)", &has_owner);
  if (!has_owner) throw std::runtime_error("no status-notifier host is running on the session bus");
  return bus;
}

// Hosts find the icon under a name of its own on the bus.
std::string register_with_watcher(GDBusConnection* bus, const std::string& id) {
  // The process number keeps programs apart and the id names the icon: process 4242 with id "main"
  // gives "org.kde.StatusNotifierItem-4242-main". The id may hold only characters that are valid
  // in a bus name.
  const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + id;
  GError* error = nullptr;
  // The name must be on the bus before the watcher hears of it, since hosts reach the icon's
  // objects through it.
  g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  if (!owned) throw std::runtime_error("the tray icon's bus name could not be taken: " + error_text(error));
  g_autoptr(GVariant) registered = g_dbus_connection_call_sync(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
      "RegisterStatusNotifierItem", g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      &error);
  if (!registered) throw std::runtime_error("the status-notifier host refused the tray icon: " + error_text(error));
  // Returned so that the tray can register the same name with a later watcher.
  return name;
}

}  // namespace

// Removes the folder with the image in it. Panels load the icon by path, so this object should
// outlive the trays that use it.
TrayImageFolder::~TrayImageFolder() {
  if (dir_) std::filesystem::remove_all(*dir_);
}

std::string TrayImageFolder::write(const TrayIconSpec& spec, const std::vector<std::uint8_t>& fallback_rgba) {
  // The folder is created on the first write and reused, so a later image replaces the earlier one
  // under the same name.
  if (!dir_) {
    g_autofree gchar* dir = g_dir_make_tmp("zuvo-tray-XXXXXX", nullptr);
    if (!dir) throw std::runtime_error("no folder for the tray image could be created");
    dir_ = dir;
  }
  const auto file = std::filesystem::path(*dir_) / "zuvo-tray.png";
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  // A trial decode whose result is thrown away. Closing the loader is part of the test, because a
  // truncated image may be reported only then.
  const bool decodes = loader &&
                       gdk_pixbuf_loader_write(loader, spec.template_png.data(), spec.template_png.size(), nullptr) &&
                       gdk_pixbuf_loader_close(loader, nullptr) && gdk_pixbuf_loader_get_pixbuf(loader);
  if (decodes) {
    // The original bytes are written, not a new encoding. The stream is a temporary, so the file
    // is flushed and closed when the statement ends.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(spec.template_png.data()), std::streamsize(spec.template_png.size()));
  } else if (fallback_rgba.size() == 128 * 128 * 4) {
    // The pixbuf borrows the caller's pixels without copying or freeing them. The size test guards
    // this: 128 rows of 512 bytes need exactly 65536 bytes.
    g_autoptr(GdkPixbuf) icon = gdk_pixbuf_new_from_data(fallback_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, 128, 128,
                                                         128 * 4, nullptr, nullptr);
    gdk_pixbuf_save(icon, file.c_str(), "png", nullptr, nullptr);
  }
  // If neither image is usable, no file is written and the folder is returned all the same.
  return *dir_;
}

std::shared_ptr<TrayIcon> make_tray(const TrayIconSpec& spec, std::unique_ptr<NativeMenu> menu, TrayImageFolder& images,
                                    const std::vector<std::uint8_t>& fallback_rgba, std::function<void()> on_activate) {
  // Comes first, so that without a host the function throws before anything is written to disk.
  auto bus = tray_bus();
  // A null menu fails this test too.
  if (!dynamic_cast<GtkMenuModel*>(menu.get())) throw std::runtime_error("the tray menu was not built by this backend");
  auto tray = std::make_shared<SniTray>(bus.get(), spec, images.write(spec, fallback_rgba), std::move(menu),
                                        std::move(on_activate));
  // Both objects are already exported here. If registration throws, the tray is destroyed and
  // withdraws them again.
  tray->follow_watcher(register_with_watcher(bus.get(), spec.id));
  return tray;
}

}  // namespace zuvo::webshell::gtk
