#!/usr/bin/env bash
# The front end's cloud client (settings, sign-in, functions, live listener recovery) in Chromium.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test "e2e/webcloud/**/*.test.mjs"
