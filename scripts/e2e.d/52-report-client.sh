#!/usr/bin/env bash
# The report client (a shift's PDF and its Excel copy, a forced job, stop and resume) in Chromium against the local cloud.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test e2e/reportclient/*.test.mjs
