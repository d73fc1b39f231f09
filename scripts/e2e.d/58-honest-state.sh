#!/usr/bin/env bash
# e2e: about 60 s
# The served browser build with the cloud gone and back: no other host asked, the title pill
# follows the cloud, and a long machine name refused past its limit and cut where it is shown.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/honest/**/*.test.mjs"
