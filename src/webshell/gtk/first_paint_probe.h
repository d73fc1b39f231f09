#pragma once
// One line on standard output, "ZUVO_SHELL_PAGE_READY <ms>", once the page has
// marked its first painted frame (performance mark "zuvo-first-paint"); <ms> is
// the wall-clock time of that frame in milliseconds since the epoch, taken in
// the page, so how often this asks does not change what it reports. Just before
// it, the page's own steps as "ZUVO_SHELL_STEP <step> <ms>" lines. Used by the
// desktop smoke test and the start-up benchmark.
#include <webkit2/webkit2.h>

namespace zuvo::webshell::gtk {

void report_first_paint(WebKitWebView* view);

}  // namespace zuvo::webshell::gtk
