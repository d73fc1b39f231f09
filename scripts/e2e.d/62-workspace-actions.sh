#!/usr/bin/env bash
# The workspace's palette, About, Fleet Register and machine actions: the built front end in
# Chromium against the local cloud and its simulator.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/workspace/**/*.test.mjs"
