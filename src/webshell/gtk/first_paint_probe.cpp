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

// The frame's time, then the page's own steps before it: the web process asks for
// the page, the page has arrived, the first bundle has run.
constexpr const char* kScript =
    "(() => { const m = performance.getEntriesByName('zuvo-first-paint')[0];"
    " if (!m) return ''; const n = performance.getEntriesByType('navigation')[0];"
    " const at = (t) => (performance.timeOrigin + t).toFixed(1);"
    " return [m.startTime].concat(n ? [n.fetchStart, n.responseEnd, n.domContentLoadedEventStart] : [])"
    ".map(at).join(' '); })()";
constexpr const char* kPageSteps[] = {"page-requested", "page-arrived", "bundle-run"};

void answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->asking = false;
  g_autoptr(JSCValue) v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  g_autofree gchar* text = v ? jsc_value_to_string(v) : nullptr;
  double at[4] = {};
  const int read = text ? std::sscanf(text, "%lf %lf %lf %lf", &at[0], &at[1], &at[2], &at[3]) : 0;
  if (read < 1) return;
  probe->reported = true;
  for (int i = 1; i < read; ++i) std::printf("ZUVO_SHELL_STEP %s %.1f\n", kPageSteps[i - 1], at[i]);
  std::printf("ZUVO_SHELL_PAGE_READY %.1f\n", at[0]);
  std::fflush(stdout);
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
