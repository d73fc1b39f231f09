#!/usr/bin/env bash
# Signing in and out through the built front end in Chromium against a fresh local cloud.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/signin/**/*.test.mjs"
