#!/usr/bin/env bash
# e2e: about 60 s
# The local cloud killed mid-burst and restarted: writes kept, listeners resumed (Chromium).
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
node --test --test-concurrency=1 "e2e/restart/**/*.test.mjs"
