#!/usr/bin/env bash
# e2e: about 70 s
# The fleet hooks and clients (settings, live fleet, registry, history) in Chromium against the simulated factory.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/fleet/**/*.test.mjs"
