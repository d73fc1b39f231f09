#include "first_paint_probe.h"

#include <cstdio>

#include "gobject_ptr.h"

namespace zuvo::webshell::gtk {
namespace {

// One question to the page at a time, so nothing is left waiting on the probe
// once it has reported.
struct Probe {
  GPtr<WebKitWebView> view;
  bool asking = false;
  bool reported = false;
};

constexpr const char* kScript =
    "(() => { const m = performance.getEntriesByName('zuvo-first-paint')[0];"
    " return m ? performance.timeOrigin + m.startTime : -1; })()";

void answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->asking = false;
  g_autoptr(JSCValue) v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  const double at = v ? jsc_value_to_double(v) : -1;
  if (at > 0) {
    probe->reported = true;
    std::printf("ZUVO_SHELL_PAGE_READY %.1f\n", at);
    std::fflush(stdout);
  }
}

gboolean ask(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (probe->reported) {
    delete probe;
    return G_SOURCE_REMOVE;
  }
  if (!probe->asking) {
    probe->asking = true;
    webkit_web_view_evaluate_javascript(probe->view.get(), kScript, -1, nullptr, nullptr, nullptr, answered, probe);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void report_first_paint(WebKitWebView* view) { g_timeout_add(50, ask, new Probe{GPtr<WebKitWebView>::ref(view)}); }

}  // namespace zuvo::webshell::gtk
