#!/usr/bin/env bash
# e2e: about 35 s
# The desktop app signs in with a passkey through the system browser: the opener hands
# /passkey.html to a recording browser, Chromium with the virtual authenticator does the
# ceremony there, and the app reaches the workspace (also through the page's 6-digit code).
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../.."
shell_bin="$PWD/build/src/main/zuvo-vizedov-arozov"
source scripts/lib/desktop_session.sh
desktop_session --bus
# The system browser is a recorder: the addresses the app hands it land in a file.
source scripts/lib/recording_browser.sh
recording_browser http https

node web/e2e/desktop/passkeys.mjs "$shell_bin" "$work"
