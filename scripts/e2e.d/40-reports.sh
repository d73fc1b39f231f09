#!/usr/bin/env bash
# The real local cloud's reports: every catalogue type as a PDF, and one job with its Excel copy.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 e2e/reports/*.test.mjs
