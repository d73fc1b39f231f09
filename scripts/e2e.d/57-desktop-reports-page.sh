#!/usr/bin/env bash
# The Reports page in the desktop app against the simulated factory, under its own Xvfb: a report
# previewed in the system web view, saved through the native Save As and offered to print.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../.."
shell_bin="$PWD/build/src/main/zuvo-vizedov-arozov"
source scripts/lib/desktop_session.sh
desktop_session

node web/e2e/desktop/reportsPage.mjs "$shell_bin" "$work"
