/*
 * Carries messages from page script to the backend host and the answers back. A message to the
 * "zuvo" handler becomes an IpcRequest marked with its window's label and locality, and the host
 * receives it with a callback. That callback wraps the result in a JSON text envelope, with "ok"
 * and either "value" or "error", and returns it to the page.
 */
#include <nlohmann/json.hpp>

#include "gtk_window.h"

namespace zuvo::webshell::gtk {
namespace {

constexpr const char* kHandler = "zuvo";

std::string text_property(JSCValue* message, const char* name) {
  g_autoptr(JSCValue) v = jsc_value_object_get_property(message, name);
  // A missing property comes back as undefined, which is no string, so it reads as empty.
  if (!v || !jsc_value_is_string(v)) return {};
  g_autofree gchar* s = jsc_value_to_string(v);
  return s;
}

// The page sends binary payloads as base64 text.
std::shared_ptr<const Bytes> bytes_property(JSCValue* message, const char* name) {
  g_autoptr(JSCValue) v = jsc_value_object_get_property(message, name);
  // Null means that no payload was sent, as distinct from a payload of zero bytes.
  if (!v || !jsc_value_is_string(v)) return nullptr;
  g_autofree gchar* text = jsc_value_to_string(v);
  gsize length = 0;
  g_autofree guchar* data = g_base64_decode(text, &length);
  return std::make_shared<const Bytes>(data, data + length);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<GtkShellWindow*>(data);
  IpcRequest request;
  // Label and locality come from the window and not from the message, so script cannot set them.
  request.window = window->label();
  request.local = window->shows_local_content();
  if (jsc_value_is_object(message)) {
    request.command = text_property(message, "command");
    request.args_json = text_property(message, "args");
    request.bytes = bytes_property(message, "bytes");
  }
  // The host may answer after this handler has returned, so reply and context are both kept alive
  // until then.
  webkit_script_message_reply_ref(reply);
  JSCContext* context = jsc_value_get_context(message);
  g_object_ref(context);
  // Must run exactly once, because it gives up both references.
  auto answer = [reply, context](CommandReply r) {
    nlohmann::json envelope = r.ok() ? nlohmann::json{{"ok", true}, {"value", r.json()}}
                                     : nlohmann::json{{"ok", false}, {"error", r.sentence()}};
    // Invalid UTF-8 is replaced, where the default setting would throw.
    g_autoptr(JSCValue) value =
        jsc_value_new_string(context, envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    webkit_script_message_reply_return_value(reply, value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  };
  BackendHost* host = window->owner().host();
  if (!host) {
    answer(CommandReply::error("The shell is not ready yet."));
    return TRUE;
  }
  host->on_ipc(std::move(request), std::move(answer));
  return TRUE;
}

}  // namespace

void connect_script_bridge(WebKitUserContentManager* content, GtkShellWindow& window) {
  // Connected before the handler is registered, so that no message can arrive unheard. The window
  // is passed as a bare pointer and must outlive the connection.
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kHandler).c_str(),
                   G_CALLBACK(on_script_message), &window);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, nullptr);
}

}  // namespace zuvo::webshell::gtk
