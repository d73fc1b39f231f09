// The Linux backend: GTK 3 windows with a WebKitGTK 4.1 web view, the app
// protocol, the script-message bridge, the status-notifier tray, menus and dialogs.
#pragma once

#include <memory>

#include "webshell/backend.h"

namespace zuvo::webshell::gtk {

struct GtkBackendOptions {
  bool automation = false;   // allow WebKitWebDriver to drive the page (started by the driver)
  bool report_page_ready = false;  // print ZUVO_SHELL_PAGE_READY <ms> at the first painted frame
};

// Must be created on the thread that will run the event loop.
std::unique_ptr<Backend> make_gtk_backend(GtkBackendOptions options);

}  // namespace zuvo::webshell::gtk
