#!/usr/bin/env bash
# e2e: about 35 s
# The Reports page in Chromium against the local cloud: a report previewed and downloaded, a saved set-up, a queued job.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test e2e/reportspage/*.test.mjs
