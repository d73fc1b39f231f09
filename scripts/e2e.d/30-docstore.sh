#!/usr/bin/env bash
# The document store against the real SDK in headless Chromium (both transports).
set -euo pipefail
cd "$(dirname "$0")/../../web"
node --test --test-concurrency=1 e2e/docstore/docstore.test.mjs
