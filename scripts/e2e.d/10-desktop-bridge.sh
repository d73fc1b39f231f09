#!/usr/bin/env bash
# The desktop app's bridge driven through WebKitWebDriver under its own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."
shell_bin="$PWD/build/src/main/zuvo-vizedov-arozov"

if [ "${ZUVO_E2E_INNER:-}" != 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export ZUVO_E2E_INNER=1 ZUVO_E2E_WORK="$work"
  exec timeout 240 xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
fi

work=$ZUVO_E2E_WORK
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" \
  XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" NO_AT_BRIDGE=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

source scripts/lib/webdriver.sh
start_webdriver "$work/driver.log"
trap 'kill $driver 2>/dev/null || true' EXIT
if ! node web/e2e/desktop/bridge.mjs "$driver_url" "$shell_bin"; then
  echo "--- driver log" >&2; tail -40 "$work/driver.log" >&2
  exit 1
fi
