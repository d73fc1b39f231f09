#!/usr/bin/env bash
# e2e: about 25 s
# The set-up wizard of a new factory in Chromium against the local cloud's own browser build:
# a new owner claims a spare gateway, joins its simulated WiFi, names the panels, saves the
# shifts and opens the workspace; a reload on the way resumes at the same step.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/onboarding/**/*.test.mjs"
