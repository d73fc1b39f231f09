// The zuvo:// scheme that serves the embedded front end to the web view.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "webshell/app_protocol.h"

namespace zuvo::webshell::gtk {

bool is_app_address(std::string_view uri);
// A configured window address: absolute as given, else a path of the embedded front end.
std::string app_address(const std::string& configured);

// `protocol` answers every request and must outlive `context`.
void register_app_scheme(WebKitWebContext* context, const AppProtocol& protocol);

}  // namespace zuvo::webshell::gtk
