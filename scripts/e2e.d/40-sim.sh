#!/usr/bin/env bash
# The simulated factory through the local cloud's REST reads, documents and functions.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/sim/**/*.test.mjs"
