#!/usr/bin/env bash
# e2e: about 90 s
# The TV wall: the built front end in Chromium against a local cloud running a factory file.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/tv/*.test.mjs"
