#!/usr/bin/env bash
# The local cloud's protocols against the real Firebase JS SDK (Node and Chromium).
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=2 "e2e/protocol/**/*.test.mjs"
