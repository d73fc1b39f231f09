/*
 * Supplies two images: PNG bytes embedded at assembly time and an icon drawn pixel by pixel. Both
 * functions return a fresh vector that the caller owns.
 */
#include "resources.h"

#include <cmath>

// The end label directly follows the data, so the two symbols delimit the image without a stored
// length.
asm(".section .rodata\n.balign 16\n.globl zuvo_tray_icon_png\n.hidden zuvo_tray_icon_png\nzuvo_tray_icon_png:\n"
    ".incbin \"" ZUVO_TRAY_ICON_PATH "\"\nzuvo_tray_icon_png_end:\n.globl zuvo_tray_icon_png_end\n"
    ".hidden zuvo_tray_icon_png_end\n.previous\n");
extern "C" const unsigned char zuvo_tray_icon_png[];
extern "C" const unsigned char zuvo_tray_icon_png_end[];

namespace zuvo::shell {

std::vector<unsigned char> tray_icon_png() { return {zuvo_tray_icon_png, zuvo_tray_icon_png_end}; }

// The application icon: a rounded tile in the window's dark colour with a teal ring.
std::vector<std::uint8_t> default_window_icon_rgba() {
  constexpr int n = 128;
  std::vector<std::uint8_t> px(n * n * 4, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Distance beyond a central square of half-width 40; limiting it to 22 rounds the corners.
      // In the middle rows x = 2 gives 21.5, inside, and x = 1 gives 22.5, outside.
      const double dx = std::max(0.0, std::abs(x - 63.5) - 40.0), dy = std::max(0.0, std::abs(y - 63.5) - 40.0);
      const bool inside = dx * dx + dy * dy <= 22.0 * 22.0;
      const double r = std::hypot(x - 63.5, y - 63.5);
      const bool ring = r >= 26 && r <= 38;
      std::uint8_t* p = &px[std::size_t(y * n + x) * 4];
      if (!inside) continue;
      p[0] = ring ? 0x3b : 0x19;
      p[1] = ring ? 0xc9 : 0x1d;
      p[2] = ring ? 0xb0 : 0x22;
      p[3] = 0xff;
    }
  return px;
}

}  // namespace zuvo::shell
