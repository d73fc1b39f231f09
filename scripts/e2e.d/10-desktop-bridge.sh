#!/usr/bin/env bash
# The desktop app's bridge driven through WebKitWebDriver under its own Xvfb, with
# no session bus and so no tray.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../.."
shell_bin="$PWD/build/src/main/zuvo-vizedov-arozov"
source scripts/lib/desktop_session.sh
desktop_session

node web/e2e/desktop/bridge.mjs "$shell_bin"
