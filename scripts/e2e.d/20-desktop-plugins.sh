#!/usr/bin/env bash
# The page's platform command sets in the real shell, driven through
# WebKitWebDriver under its own Xvfb and session bus: window, save dialog and
# file writes, opener and new windows, notifications, launch at login.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../.."
shell_bin="$PWD/build/src/main/zuvo-vizedov-arozov"
server_bin="$PWD/build/src/plugins/notification/zuvo-fake-notification-server"

source scripts/lib/desktop_session.sh
desktop_session --bus
mkdir -p "$work/out"

# The system browser is a recorder: https addresses handed to the desktop land in a file.
source scripts/lib/recording_browser.sh
recording_browser https mailto

"$server_bin" "$work/notifications.txt" &
server=$!
# The save dialog is answered with this path (honoured only under the driver).
export ZUVO_TEST_DIALOG_ANSWER="$work/out/speed.csv"
trap 'kill $server 2>/dev/null || true' EXIT
node web/e2e/desktop/plugins.mjs "$shell_bin" "$work"
