#!/usr/bin/env bash
# e2e: about 75 s
# Floor alerts in Chromium against the local cloud's simulator: the fault toast, its log, the chime.
# The Faults & Alerts screen and Settings › Notifications: a put-away kept, a list switch, an account switch.
# With the page's and the cloud's clocks moved on together: a machine stopped too long raises the
# Alerts badge, and a silenced gateway reads unreachable in Settings.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/alerts/**/*.test.mjs"
