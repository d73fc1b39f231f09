#!/usr/bin/env bash
# The dashboard the local cloud serves to a browser (--web-root), opened in Chromium.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/browser/**/*.test.mjs"
