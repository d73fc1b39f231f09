#!/usr/bin/env bash
# The dashboard the local cloud serves to a browser (--web-root), opened in Chromium.
set -euo pipefail
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/browser/**/*.test.mjs"
