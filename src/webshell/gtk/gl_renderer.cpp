#include "gl_renderer.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include "gobject_ptr.h"

namespace zuvo::webshell::gtk {

// A throw-away context on the root window: the web process draws through the same
// driver, and asking costs a few milliseconds once at start.
std::string display_gl_renderer() {
  GdkWindow* root = gdk_screen_get_root_window(gdk_screen_get_default());
  if (!root) return {};
  GError* error = nullptr;
  auto context = GPtr<GdkGLContext>::adopt(gdk_window_create_gl_context(root, &error));
  if (!context || !gdk_gl_context_realize(context.get(), &error)) {
    g_clear_error(&error);
    return {};
  }
  gdk_gl_context_make_current(context.get());
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string renderer = name ? name : "";
  gdk_gl_context_clear_current();
  return renderer;
}

}  // namespace zuvo::webshell::gtk
