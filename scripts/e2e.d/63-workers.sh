#!/usr/bin/env bash
# e2e: about 45 s
# The Workers screen through the local cloud's simulated floor: the cards, a forced sign-out,
# the worker forms, a worker's five weeks and one day of them.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/workers/**/*.test.mjs"
