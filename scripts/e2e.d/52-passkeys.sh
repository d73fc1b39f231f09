#!/usr/bin/env bash
# e2e: about 45 s
# Passkeys over real WebAuthn in Chromium with the virtual authenticator: made on
# /passkey.html, used on the sign-in screen, and the browser hand-off (with its code).
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../../web"
exec node --test --test-concurrency=1 "e2e/passkeys/**/*.test.mjs"
