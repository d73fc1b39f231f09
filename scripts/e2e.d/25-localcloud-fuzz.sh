#!/usr/bin/env bash
# The local cloud and its functions against malformed, hostile and slow clients on loopback
# (about 35 s).
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/fuzz/**/*.test.mjs"
