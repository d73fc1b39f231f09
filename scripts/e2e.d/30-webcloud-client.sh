#!/usr/bin/env bash
# The front end's cloud client (settings, sign-in, functions, live listener recovery) in Chromium.
set -euo pipefail
cd "$(dirname "$0")/../../web"
exec node --test e2e/webcloud/
