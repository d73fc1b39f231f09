// A stand-in for the desktop's notification server on a test session bus: it
// owns org.freedesktop.Notifications and appends "title<TAB>body" lines to the
// file named on its command line for every notification it is given.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

// The argument types here must agree with the format strings in on_call(): Notify is unpacked as
// eight inputs and answered with one unsigned number, and a mismatch would make GLib reject the
// message.
const char* const kInterface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
  <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
</interface></node>)";

std::string log_path;
// Counting starts at 1 because zero is not a valid notification id.
guint32 next_id = 1;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
  const std::string m = method;
  if (m == "GetCapabilities") {
    // The list ends with a null pointer because the "^as" format reads up to it.
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (m == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "zuvo-test", "zuvo", "1", "1.2"));
  } else if (m == "Notify") {
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    // The "&" formats lend pointers into the message, so the strings are not freed and hold only
    // while it lives. The null targets skip the actions, hints and timeout.
    g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr, nullptr, nullptr);
    // The file is opened and closed for each notification, so the line is written before the reply
    // goes out and a waiting test can read it at once. If the file cannot be opened, the call is
    // still answered.
    if (FILE* f = std::fopen(log_path.c_str(), "a")) {
      std::fprintf(f, "%s\t%s\n", summary, body);
      std::fclose(f);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", next_id++));
  } else {
    // An empty reply suits CloseNotification, which returns nothing. Without one the caller would
    // wait until its timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means a wrong command line; 3, further down, means that the bus or the name could
  // not be had.
  if (argc != 2) return 2;
  log_path = argv[1];
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  // Static storage lets the lambda below use it without a capture, which a plain function pointer
  // could not carry.
  static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
  // The first callback runs once the bus is connected but before the name is requested, so a
  // client that sees the name finds the object already registered. The parsed interface
  // description reaches it as user data.
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection* bus, const gchar*, gpointer data) {
        g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                          static_cast<GDBusNodeInfo*>(data)->interfaces[0], &vtable, nullptr, nullptr,
                                          nullptr);
      },
      nullptr, +[](GDBusConnection*, const gchar*, gpointer) { std::exit(3); }, info, nullptr);
  // The loop has no stop condition, so the process serves calls until it is killed or loses the
  // name.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
