#!/usr/bin/env bash
# The desktop shell under its own Xvfb saves a real PDF through the bridge into a
# temporary folder (web/e2e/desktop-report-save.mjs).
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../.."
shell_bin=${ZUVO_SHELL_BINARY:-build/src/main/zuvo-vizedov-arozov}
source scripts/lib/desktop_session.sh
desktop_session

node web/e2e/desktop-report-save.mjs "$(realpath "$shell_bin")" "$work"
