// Images compiled into the program.
#pragma once

#include <cstdint>
#include <vector>

namespace zuvo::shell {

std::vector<unsigned char> tray_icon_png();              // 36 x 36 monochrome template image
std::vector<std::uint8_t> default_window_icon_rgba();    // 128 x 128 RGBA
}  // namespace zuvo::shell
