#!/usr/bin/env bash
# The shell's tray, menus, close-to-tray, second launch and launch at login in the
# real app, under its own Xvfb and session bus with a status-notifier host, driven
# through WebKitWebDriver, the host's view of the tray and real key presses.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../.."
shell_bin="$PWD/build/src/main/zuvo-vizedov-arozov"
host_bin="$PWD/build/src/main/zuvo-test-tray-host"
source scripts/lib/desktop_session.sh
desktop_session --bus

node web/e2e/desktop/shell.mjs "$shell_bin" "$host_bin"
