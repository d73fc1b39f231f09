// The start-up benchmark's yardstick: a bare WebKitGTK window of the main
// window's size that loads a one-line page and reports its first painted frame
// the way the shell does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webshell/gtk/first_paint_probe.h"
#include "webshell/log.h"

int main(int argc, char** argv) {
  zuvo::webshell::report_startup_step("main");
  gtk_init(&argc, &argv);
  zuvo::webshell::report_startup_step("gtk");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1480, 940);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view,
                            "<!doctype html><p>Zuvo Vizedov Arozov</p><script>"
                            "requestAnimationFrame(() => "
                            "performance.mark('zuvo-first-paint'))</script>",
                            nullptr);
  zuvo::webshell::report_startup_step("load-started");
  zuvo::webshell::gtk::report_first_paint(view);
  gtk_main();
  return 0;
}
