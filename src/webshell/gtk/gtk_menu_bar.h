// The main window's menu bar, hidden until Alt is pressed.
#pragma once

#include <vector>

#include "gtk_window.h"

namespace zuvo::webshell::gtk {

// Throws std::runtime_error for an accelerator GTK cannot take.
void check_menu_bar(const std::vector<SubmenuSpec>& submenus);

// Custom items go to the window owner's host; `about` must outlive the window.
void install_menu_bar(GtkShellWindow& window, const std::vector<SubmenuSpec>& submenus, const AboutInfo& about);

}  // namespace zuvo::webshell::gtk
