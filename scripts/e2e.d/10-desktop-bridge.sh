#!/usr/bin/env bash
# The desktop app's bridge driven through WebKitWebDriver under its own Xvfb, with
# no session bus and so no tray.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../.."
shell_bin="$PWD/build/src/main/zuvo-vizedov-arozov"
source scripts/lib/desktop_session.sh
desktop_session

source scripts/lib/webdriver.sh
start_webdriver "$work/driver.log"
trap 'kill $driver 2>/dev/null || true' EXIT
if ! node web/e2e/desktop/bridge.mjs "$driver_url" "$shell_bin"; then
  echo "--- driver log" >&2; tail -40 "$work/driver.log" >&2
  exit 1
fi
