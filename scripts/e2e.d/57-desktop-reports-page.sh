#!/usr/bin/env bash
# e2e: about 60 s
# Saves through the native Save As in the desktop app against the simulated factory, under its own
# Xvfb: the fleet snapshot and the speed chart's CSV and PNG, read back from the disk; then a report
# previewed in the system web view, saved and offered to print.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../.."
shell_bin="$PWD/build/src/main/zuvo-vizedov-arozov"
source scripts/lib/desktop_session.sh
DESKTOP_SESSION_TIMEOUT_S=360 desktop_session

node web/e2e/desktop/reportsPage.mjs "$shell_bin" "$work"
