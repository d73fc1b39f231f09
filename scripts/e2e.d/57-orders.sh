#!/usr/bin/env bash
# e2e: about 80 s
# Orders through the local cloud: ordersCRUD as the page calls it, the figures the engine writes
# while the simulator's clock runs sped up, the demo's orders.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/orders/**/*.test.mjs"
