#!/usr/bin/env bash
# The desktop app under its own Xvfb outlives its page's web process: a kill is answered by a
# reload, a second within a minute by a sentence and a Reload button instead of a loop.
set -euo pipefail
source "$(dirname "$0")/../lib/node_path.sh"
cd "$(dirname "$0")/../.."
shell_bin="$PWD/build/src/main/zuvo-vizedov-arozov"
source scripts/lib/desktop_session.sh
desktop_session

node web/e2e/desktop/pageRecovery.mjs "$shell_bin"
