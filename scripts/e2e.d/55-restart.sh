#!/usr/bin/env bash
# The local cloud killed mid-burst and restarted: writes kept, listeners resumed (Chromium).
set -euo pipefail
cd "$(dirname "$0")/../../web"
node --test --test-concurrency=1 e2e/restart/restart.test.mjs
