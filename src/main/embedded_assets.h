// The front end compiled into the program (generated from web/dist at build time).
#pragma once

#include <span>

#include "webshell/asset_table.h"

namespace zuvo {

webshell::AssetTable embedded_asset_table();
std::span<const webshell::PageHashes> embedded_page_hashes();

}  // namespace zuvo
