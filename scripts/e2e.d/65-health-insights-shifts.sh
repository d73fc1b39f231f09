#!/usr/bin/env bash
# e2e: about 60 s
# Machine Health, Insights & OEE and the Shift Board through the local cloud's simulated floor:
# the ranked machines, the shift's OEE parts and stop reasons, the shift plan, crews and feed.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/performance/**/*.test.mjs"
