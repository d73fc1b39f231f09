#!/usr/bin/env bash
# The desktop app signs in against a local cloud on a free port, under its own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."
shell_bin="$PWD/build/src/main/zuvo-vizedov-arozov"
source scripts/lib/desktop_session.sh
desktop_session

node web/e2e/desktop/signin.mjs "$shell_bin"
