// The page's file-system commands ("plugin:fs|…"): writing a text or bytes to a
// file the user picked in a save dialog. No other path can be written or read.
#pragma once

#include "webshell/commands.h"
#include "webshell/services.h"

namespace zuvo::fs {

webshell::CommandSet make_fs_commands(webshell::FileScope& scope);

}  // namespace zuvo::fs
