#!/usr/bin/env bash
# e2e: about 40 s
# The day stories in Chromium against the local cloud and its simulator.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/stories/**/*.test.mjs"
