// The name of the GL driver that draws on this display, as the driver gives it.
#pragma once

#include <string>

namespace zuvo::webshell::gtk {

// Empty when the display offers no GL at all.
std::string display_gl_renderer();

}  // namespace zuvo::webshell::gtk
