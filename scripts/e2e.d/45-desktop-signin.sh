#!/usr/bin/env bash
# e2e: about 50 s
# The desktop app signs in against a local cloud on a free port, under its own Xvfb, and
# watches the Live floor follow the simulator.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../.."
shell_bin="$PWD/build/src/main/zuvo-vizedov-arozov"
source scripts/lib/desktop_session.sh
desktop_session

node web/e2e/desktop/signin.mjs "$shell_bin"
