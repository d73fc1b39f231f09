#!/usr/bin/env bash
# e2e: about 60 s
# Every screen of the rail and the machine page at 390 x 844 and at 1480 x 960: the built front
# end in Chromium against the local cloud and its simulator; nothing may stick out sideways, and
# in the dark theme no control shows a white face.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/layout/**/*.test.mjs"
