#!/usr/bin/env bash
# The document store against the real SDK in headless Chromium (both transports).
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
node --test --test-concurrency=1 e2e/docstore/docstore.test.mjs
