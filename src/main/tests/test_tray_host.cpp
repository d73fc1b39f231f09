// A status-notifier host for the desktop suites on their own session bus: it owns
// org.kde.StatusNotifierWatcher so the shell's tray icon registers with it, and
// then does what a panel does with the icon, one command per line on standard
// input, one JSON line per command on standard output:
//   item         the icon's properties (title, label, status, icon, menu path), the
//                tooltip as {"title", "text"} (its main line and the line below)
//   activate     a left click on the icon
//   menu         the icon's menu as the panel would draw it, top-level rows in order
//   click ID     a click on the menu row with that dbusmenu id
// It prints {"event":"ready"} once it owns the name and {"event":"registered"}
// when an icon registers.
#include <gio/gio.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// The interface description GDBus needs to export the watcher. main registers the first interface
// in it, so a further one would need its own registration.
const char* const kWatcher = R"(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>)";

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// Set once in main before the loop starts; the D-Bus calls to the icon go through it.
GDBusConnection* bus = nullptr;
// An empty item_name means that no icon has registered yet. A later registration replaces both
// values, so commands go to the newest icon.
std::string item_name, item_path;  // where the registered icon lives

// dump() without an indent keeps the object on one line, and endl flushes, so a reader on a pipe
// gets each answer at once.
void print(const nlohmann::json& line) {
  std::cout << line.dump() << std::endl;
}

// Takes over the error: the message is copied before the GError is freed. A null error gives
// "unknown error".
std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Converts a D-Bus value to JSON without taking a reference. Strings, paths, booleans and 32-bit
// integers keep their type; everything else becomes GVariant's text form, so an array of two
// strings turns into the text "['a', 'b']".
nlohmann::json plain(GVariant* v) {
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH))
    return g_variant_get_string(v, nullptr);
  // gboolean is an int, so the comparison is what makes this a JSON true or false instead of 1 or
  // 0.
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) return g_variant_get_boolean(v) != FALSE;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(v);
  gchar* text = g_variant_print(v, FALSE);
  nlohmann::json out = text;
  g_free(text);
  return out;
}

void on_watcher_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                     GVariant* params, GDBusMethodInvocation* invocation, gpointer) {
  if (std::string(method) == "RegisterStatusNotifierItem") {
    const gchar* service = nullptr;
    // "&s" lends a pointer into params, so it must not be freed. The assignments below copy what
    // has to outlive this call.
    g_variant_get(params, "(&s)", &service);
    // Items register either their object path (the bus name is the sender) or a bus name.
    const bool is_path = service[0] == '/';
    // A path "/icon" sent by ":1.42" is stored as ":1.42" and "/icon"; a name "org.example.Icon"
    // is stored with the path "/StatusNotifierItem".
    item_name = is_path ? sender : service;
    item_path = is_path ? service : "/StatusNotifierItem";
    // The null destination broadcasts the signal. Its argument is name and path joined, such as
    // ":1.42/icon", the same form the items property uses.
    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", (item_name + item_path).c_str()), nullptr);
    print({{"event", "registered"}});
  }
  // Every method gets an empty reply, host registration included; a caller left without one would
  // wait for its timeout.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Answers two properties by name and treats any other as the list of items, which holds one entry
// or none.
GVariant* on_watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                              gpointer) {
  const std::string p = name;
  if (p == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (p == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder items;
  // The explicit type lets the builder finish an empty list, whose element type could not be
  // worked out from its contents.
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  if (!item_name.empty()) g_variant_builder_add(&items, "s", (item_name + item_path).c_str());
  return g_variant_builder_end(&items);
}

// Calls the registered icon and blocks for at most five seconds. A floating args value is consumed
// by the call. The result belongs to the caller, who must unref it; on failure it is null and
// error holds the message. A reply of another type than the one named also counts as a failure.
GVariant* call(const std::string& path, const char* interface, const char* method, GVariant* args, const char* reply,
               std::string& error) {
  GError* e = nullptr;
  GVariant* out = g_dbus_connection_call_sync(bus, item_name.c_str(), path.c_str(), interface, method, args,
                                              G_VARIANT_TYPE(reply), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
  if (!out) error = take_error(e);
  return out;
}

nlohmann::json item_properties() {
  std::string error;
  GVariant* all = call(item_path, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", kItemInterface),
                       "(a{sv})", error);
  if (!all) return {{"error", error}};
  nlohmann::json out = nlohmann::json::object();
  // The "a{sv}" format allocates this iterator, hence the free after the loop.
  GVariantIter* iter = nullptr;
  g_variant_get(all, "(a{sv})", &iter);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The loop function releases the previous value at each step, so the body must neither unref
  // value nor keep it.
  while (g_variant_iter_loop(iter, "{&sv}", &key, &value)) {
    if (std::string(key) == "ToolTip" && g_variant_is_of_type(value, G_VARIANT_TYPE("(sa(iiay)ss)"))) {
      const gchar *title = nullptr, *text = nullptr;
      // Reads the last two of the four tooltip fields; the null pointers skip the icon name and
      // the pixmaps.
      g_variant_get(value, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, &text);
      out[key] = {{"title", title}, {"text", text}};
    } else {
      out[key] = plain(value);
    }
  }
  g_variant_iter_free(iter);
  g_variant_unref(all);
  return out;
}

// Asks the icon again on each use, so a changed menu path is picked up. A failed query returns an
// object with just "error", which ends up as the empty path here.
std::string menu_path() {
  const auto props = item_properties();
  return props.contains("Menu") && props["Menu"].is_string() ? props["Menu"].get<std::string>() : "";
}

nlohmann::json menu_rows() {
  const std::string path = menu_path();
  if (path.empty()) return {{"error", "the icon has no menu"}};
  std::string error;
  // Parent 0 is the root, depth -1 asks for the whole tree, and the empty name list asks for all
  // properties.
  GVariant* layout = call(path, kMenuInterface, "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                          "(u(ia{sv}av))", error);
  if (!layout) return {{"error", error}};
  // Child 0 of the reply is the layout revision, so the root is child 1. Within the root, the id
  // and properties come first and the children are at index 2.
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  nlohmann::json rows = nlohmann::json::array();
  for (gsize i = 0, n = g_variant_n_children(children); i < n; ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Each child arrives wrapped in a variant and has to be unboxed before its id and properties
    // can be read.
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    g_variant_get_child(child, 1, "@a{sv}", &props);
    // dbusmenu leaves out properties at their defaults.
    nlohmann::json row{{"id", id}, {"label", ""}, {"enabled", true}, {"visible", true}, {"type", "standard"}};
    GVariantIter iter;
    g_variant_iter_init(&iter, props);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_loop(&iter, "{&sv}", &key, &value)) row[key] = plain(value);
    // Runs after the sent properties have overwritten the defaults, so a row is left out when the
    // icon says visible is false and kept when it says nothing.
    if (row["visible"] == true) rows.push_back(row);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  // Every child getter above returned a new reference, so each one needs its own unref, also when
  // the list is empty.
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);
  return {{"rows", rows}};
}

// Sends the event a panel sends for a chosen row. The "clicked" answer means that the icon replied
// to the call, not that the row's action has finished.
nlohmann::json click(gint32 id) {
  const std::string path = menu_path();
  if (path.empty()) return {{"error", "the icon has no menu"}};
  std::string error;
  // The timestamp is microseconds divided by 1000, cut to the 32 bits the protocol has room for,
  // so it wraps around about every 50 days.
  GVariant* r = call(path, kMenuInterface, "Event",
                     g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), guint32(g_get_real_time() / 1000)),
                     "()", error);
  if (!r) return {{"error", error}};
  g_variant_unref(r);
  return {{"clicked", id}};
}

nlohmann::json activate() {
  std::string error;
  // The two zeros are the screen position of the click.
  GVariant* r = call(item_path, kItemInterface, "Activate", g_variant_new("(ii)", 0, 0), "()", error);
  if (!r) return {{"error", error}};
  g_variant_unref(r);
  return {{"activated", true}};
}

// Reads one line per wake-up and prints one answer. Returning TRUE keeps the watch alive for the
// next command.
gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  gsize length = 0;
  // End of input lands here too, so closing the pipe is the way to stop the host, with exit code
  // 0.
  if (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) std::exit(0);
  std::string command(line, length);
  g_free(line);
  while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
  // Tested before the command is looked at, so until an icon registers even an unknown command
  // gets this answer.
  if (item_name.empty()) print({{"error", "no icon has registered"}});
  else if (command == "item") print(item_properties());
  else if (command == "menu") print(menu_rows());
  else if (command == "activate") print(activate());
  else if (command.rfind("click ", 0) == 0) print(click(std::stoi(command.substr(6))));
  else print({{"error", "unknown command: " + command}});
  return TRUE;
}

}  // namespace

// Exports the watcher, claims its name and then serves D-Bus and standard input from one loop.
// Exit codes are 2 without a session bus, 3 when the name is lost or cannot be had, and 0 at the
// end of input.
int main() {
  GError* error = nullptr;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", take_error(error).c_str());
    return 2;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcher, nullptr);
  static const GDBusInterfaceVTable vtable{on_watcher_call, on_watcher_property, nullptr, {}};
  // The object is registered before the name is requested, so an icon that reacts to the name
  // appearing finds the methods in place.
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  g_bus_own_name_on_connection(
      bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer) { print({{"event", "ready"}}); },
      +[](GDBusConnection*, const gchar*, gpointer) { std::exit(3); }, nullptr, nullptr);
  GIOChannel* in = g_io_channel_unix_new(0);
  // G_IO_HUP wakes the handler when the writer closes the pipe; the read then fails and the
  // process ends.
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP), on_stdin, nullptr);
  // Nothing quits this loop; the process leaves through std::exit in the callbacks.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}
