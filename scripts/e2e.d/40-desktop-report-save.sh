#!/usr/bin/env bash
# The desktop shell under its own Xvfb saves a real PDF through the bridge into a
# temporary folder (web/e2e/desktop-report-save.mjs).
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../.."
shell_bin=${ZUVO_SHELL_BINARY:-build/src/main/zuvo-vizedov-arozov}

if [ "${ZUVO_E2E_INNER:-}" != 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  ZUVO_E2E_INNER=1 ZUVO_E2E_WORK="$work" timeout 240 xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"
  exit
fi

work=$ZUVO_E2E_WORK
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" \
  XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" NO_AT_BRIDGE=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
node web/e2e/desktop-report-save.mjs "$(realpath "$shell_bin")" "$work"
