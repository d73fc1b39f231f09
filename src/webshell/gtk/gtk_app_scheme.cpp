/*
 * Serves the page's own files to WebKit under a private scheme. register_app_scheme() installs a
 * callback on the web context; for each request serve() cuts the path out of the address, asks the
 * AppProtocol for the asset, and finishes the request with either a response or a not-found error.
 * The address helpers use the same scheme name, so configured pages and later checks agree with
 * what is registered.
 */
#include "gtk_app_scheme.h"

#include <libsoup/soup.h>

#include <algorithm>

namespace zuvo::webshell::gtk {
namespace {

constexpr std::string_view kScheme = "zuvo";
constexpr std::string_view kOrigin = "zuvo://localhost";

void serve(WebKitURISchemeRequest* request, const AppProtocol& protocol) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  // zuvo://localhost/<path>?query#fragment: the raw, still percent-encoded path.
  std::string path = uri.substr(std::min(uri.size(), uri.find('/', kScheme.size() + 3)));
  path = path.substr(0, path.find_first_of("?#"));
  AssetResponse r = protocol.serve(path);
  if (!r.found) {
    g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s was not found", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  // g_bytes_new copies the body, which matters because the stream may be read after r is gone.
  g_autoptr(GBytes) bytes = g_bytes_new(r.body.data(), r.body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, gint64(r.body.size()));
  webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  soup_message_headers_append(headers, "Content-Type", r.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

bool is_app_address(std::string_view uri) { return uri.starts_with(kScheme) && uri.substr(kScheme.size()).starts_with("://"); }

std::string app_address(const std::string& configured) {
  return configured.find("://") != std::string::npos ? configured : std::string(kOrigin) + "/" + configured;
}

// The protocol is passed by address with no destroy callback, so it must outlive the context's use
// of the scheme.
void register_app_scheme(WebKitWebContext* context, const AppProtocol& protocol) {
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      +[](WebKitURISchemeRequest* request, gpointer protocol) {
        serve(request, *static_cast<const AppProtocol*>(protocol));
      },
      const_cast<AppProtocol*>(&protocol), nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  // Without this WebKit would treat the pages as an insecure origin and withhold features reserved
  // for secure ones.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace zuvo::webshell::gtk
