#!/usr/bin/env bash
# e2e: about 60 s
# The desktop app against the simulated factory, under its own Xvfb and session bus with the
# fake notification server: a forced fault pops up once, and a wiring fault sounds the chime;
# Settings › Notifications reads ON and its test alert reaches the server; a speed-sensor incident
# and a panel waiting to be set up pop up once each, reloads and all. Settings names this computer
# and its start-at-login switch writes and removes the autostart entry; Ctrl+L locks and unlocks.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../.."
shell_bin="$PWD/build/src/main/zuvo-vizedov-arozov"
server_bin="$PWD/build/src/plugins/notification/zuvo-fake-notification-server"

source scripts/lib/desktop_session.sh
DESKTOP_SESSION_TIMEOUT_S=420 desktop_session --bus

"$server_bin" "$work/notifications.txt" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
node web/e2e/desktop/floorAlerts.mjs "$shell_bin" "$work"
