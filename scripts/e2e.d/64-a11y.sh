#!/usr/bin/env bash
# e2e: about 120 s
# axe-core on every screen of the rail, the machine page and the rail's dialogs: the built front
# end in Chromium against the local cloud and its simulator, in the light theme and the dark one.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/a11y/**/*.test.mjs"
